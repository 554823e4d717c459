#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "common/overlay.h"

class QVBoxLayout;

// The feedback dialogs every screen shares. Messages arrive already translated.
namespace dialogs {

// Closes exactly the loading dialog it was made for, once, when asked or when it goes
// out of scope: capture it in a request's callback and every ending closes it.
class LoadingGuard {
public:
    explicit LoadingGuard(Overlay* overlay) : m_overlay(overlay) {}
    ~LoadingGuard() { close(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;
    void close();
    bool isOpen() const { return !m_overlay.isNull(); }

private:
    QPointer<Overlay> m_overlay;
};
using LoadingHandle = std::shared_ptr<LoadingGuard>;

// A white rounded panel of the given width (0: as wide as its content) with a layout.
QWidget* panel(int width, QVBoxLayout** layout);

// The small circular progress indicator of the loading dialog, for screens to show alone.
QWidget* circularSpinner(QWidget* parent = nullptr);

// A modal spinner with "Loading..."; only the operation holding the handle closes it.
LoadingHandle Loading(QWidget* host);
// A green double check above the message; tapping outside closes it.
Overlay* AlertDone(QWidget* host, const QString& message);
// A red circled exclamation above the message in red; tapping outside closes it.
Overlay* fileError(QWidget* host, const QString& message);
// The network-loss alert: its refresh button and close mark both run `retry` and close it;
// neither the back key nor a tap outside closes it.
Overlay* AlertLoss(QWidget* host, std::function<void()> retry);
// A warning that leaving loses something: `goKey` (its English text) runs `go` and closes
// it; "Cancel", the back key and a tap outside only close it.
Overlay* confirmLoss(QWidget* host, const QString& message, const char* goKey,
                     std::function<void()> go);

}  // namespace dialogs
