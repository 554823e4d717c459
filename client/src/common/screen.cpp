#include "common/screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "common/app_bar.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/translation.h"

Screen::Screen(const char* titleKey, bool hasDrawer, QWidget* parent)
    : QWidget(parent), m_titleKey(titleKey), m_hasDrawer(hasDrawer) {
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new AppBar(this);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("screenContent"));
    column->addWidget(m_appBar);
    column->addWidget(m_content, 1);
    connect(m_appBar, &AppBar::backPressed, this, [this] { goBack(); });
    connect(m_appBar, &AppBar::menuPressed, this, &Screen::openDrawer);
    updateLead();
    retitle();
}

void Screen::goBack() {
    if (services().navigator) services().navigator->pop();
}

void Screen::setCanGoBack(bool canGoBack) {
    m_canGoBack = canGoBack;
    updateLead();
}

void Screen::setTitleKey(const char* titleKey) {
    m_titleKey = titleKey;
    m_titleText.clear();
    retitle();
}

void Screen::setTitleText(const QString& text) {
    m_titleText = text;
    retitle();
}

void Screen::retitle() {
    m_appBar->setTitle(m_titleText.isEmpty() && m_titleKey ? tx(m_titleKey) : m_titleText);
}

void Screen::updateLead() {
    // A module screen reached from the dashboard goes back; one opened from the menu
    // replaced the stack and has only the menu.
    m_appBar->setLeads(m_canGoBack, m_hasDrawer);
}

void Screen::openDrawer() {
    if (m_hasDrawer && services().openDrawer) services().openDrawer(this);
}

void Screen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retitle();
        retranslate();
    }
    QWidget::changeEvent(event);
}

void Screen::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Back ||
         (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) &&
        m_canGoBack && services().navigator) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}
