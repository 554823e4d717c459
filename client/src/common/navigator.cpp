#include "common/navigator.h"

#include <QStackedWidget>

#include "common/screen.h"

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack) {}

void Navigator::show(QWidget* screen) {
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    if (auto* s = qobject_cast<Screen*>(screen)) s->setCanGoBack(m_screens.size() > 1);
    Q_EMIT changed();
}

void Navigator::discard(QWidget* screen) {
    if (!screen) return;
    m_stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

void Navigator::push(QWidget* screen) {
    m_screens.append(screen);
    show(screen);
}

void Navigator::pop() {
    if (m_screens.size() <= 1) return;
    QPointer<QWidget> leaving = m_screens.takeLast();
    if (QWidget* below = top()) m_stack->setCurrentWidget(below);
    discard(leaving);
    Q_EMIT changed();
    if (auto* s = qobject_cast<Screen*>(top())) s->reappeared();
}

void Navigator::replaceAll(QWidget* screen) {
    const auto old = m_screens;
    m_screens.clear();
    m_screens.append(screen);
    show(screen);
    for (const auto& s : old) discard(s);
}

QWidget* Navigator::top() const { return m_screens.isEmpty() ? nullptr : m_screens.last().data(); }

QList<QWidget*> Navigator::screens() const {
    QList<QWidget*> out;
    for (const auto& s : m_screens) out.append(s.data());
    return out;
}
