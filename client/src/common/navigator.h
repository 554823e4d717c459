#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

// The navigation stack of the main window: push, pop, replace everything.
// Screens removed from the stack are deleted, and with them their dialogs.
class Navigator : public QObject {
    Q_OBJECT
public:
    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);

    void push(QWidget* screen);
    // One step back; the last screen is never popped.
    void pop();
    // Removes every screen and shows `screen` alone.
    void replaceAll(QWidget* screen);

    QWidget* top() const;
    int count() const { return static_cast<int>(m_screens.size()); }
    QList<QWidget*> screens() const;

Q_SIGNALS:
    void changed();

private:
    void show(QWidget* screen);
    void discard(QWidget* screen);

    QStackedWidget* m_stack;
    QList<QPointer<QWidget>> m_screens;
};
