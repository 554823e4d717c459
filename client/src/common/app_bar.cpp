#include "common/app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "common/icons.h"
#include "common/theme.h"
#include "common/translation.h"

namespace {
QToolButton* barButton(const char* name, const char* icon, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(26, 26));
    b->setIcon(icons::icon(QString::fromLatin1(icon), 26, theme::white));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
}  // namespace

AppBar::AppBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#appBar { background: %1; } QLabel { color: white; }"
                                 "QToolButton { border: none; background: transparent; }")
                      .arg(theme::css(theme::blue)));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    m_backButton = barButton("backButton", "arrow_back", this);
    m_menuButton = barButton("menuButton", "menu", this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setFont(theme::font(14, true));
    m_title->setAlignment(Qt::AlignCenter);
    // Keeps the title centred on the window, not on what is left beside the buttons.
    m_balance = new QWidget(this);
    row->addWidget(m_backButton);
    row->addWidget(m_menuButton);
    row->addWidget(m_title, 1);
    row->addWidget(m_balance);
    connect(m_backButton, &QToolButton::clicked, this, &AppBar::backPressed);
    connect(m_menuButton, &QToolButton::clicked, this, &AppBar::menuPressed);
    setLeads(false, false);
    retranslate();
}

void AppBar::retranslate() {
    m_backButton->setAccessibleName(tx("Back"));
    m_menuButton->setAccessibleName(tx("Menu"));
}

void AppBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void AppBar::setTitle(const QString& title) { m_title->setText(title); }
QString AppBar::title() const { return m_title->text(); }

void AppBar::setLeads(bool back, bool menu) {
    m_back = back;
    m_menu = menu;
    m_backButton->setVisible(back);
    m_menuButton->setVisible(menu);
    m_balance->setFixedSize(40 * ((back ? 1 : 0) + (menu ? 1 : 0)), 40);
}
