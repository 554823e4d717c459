#include "app/my_app.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/translation.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("myApp"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The window's size is the user's; screens do not push their minimum up to it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_navigator = new Navigator(m_stack, this);
    services().navigator = m_navigator;
    services().openDrawer = routes::openDrawer;
    setWindowTitle(tx("Sorvane"));
    resize(1200, 800);
    m_navigator->push(routes::home());
}

MyApp::~MyApp() {
    if (services().navigator == m_navigator) services().navigator = nullptr;
}

void MyApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setWindowTitle(tx("Sorvane"));
    QWidget::changeEvent(event);
}
