#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

// A button whose meaning changes once its request has answered (Generate / Remove) must
// not take the second click of a double click as a second press: on a quick server the
// answer arrives in between, and the second click undoes the first.
class SinglePress : public QObject {
public:
    explicit SinglePress(QAbstractButton* button) : QObject(button) {
        button->installEventFilter(this);
    }

    // Presses closer together than the double-click interval count as one.
    static void guard(QAbstractButton* button) { new SinglePress(button); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) return true;
        if (event->type() == QEvent::MouseButtonPress) {
            const quint64 at = static_cast<QMouseEvent*>(event)->timestamp();
            const auto interval =
                static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            if (m_pressed && at >= m_last && at - m_last < interval) return true;
            m_pressed = true;
            m_last = at;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pressed = false;
    quint64 m_last = 0;
};
