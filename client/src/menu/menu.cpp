#include "menu/menu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "app/routes.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/keyed_sender.h"
#include "common/lang_row.h"
#include "common/navigator.h"
#include "common/overlay.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "login/login_requests.h"

namespace {

void replaceWith(QWidget* screen) { services().navigator->replaceAll(screen); }

}  // namespace

Overlay* Menu::open(QWidget* host) {
    auto* menu = new Menu;
    auto* overlay = new Overlay(host, menu, Overlay::Placement::Start);
    overlay->setObjectName(QStringLiteral("drawer"));
    overlay->setSlideIn(200);
    overlay->open();
    return overlay;
}

Menu::Menu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menu"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#menu { background: white; }"));
    setFixedWidth(304);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget(list);
    header->setObjectName(QStringLiteral("menuHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("#menuHeader { background: %1; }").arg(theme::css(theme::blue)));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 24, 16, 16);
    auto* logo = new QLabel(header);
    logo->setPixmap(circularPixmap(QStringLiteral(":/assets/images/logo.png"), 40));
    logo->setFixedSize(84, 84);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: white; border-radius: 42px;"));
    headerColumn->addWidget(logo, 0, Qt::AlignHCenter);
    m_title = new QLabel(header);
    m_title->setFont(theme::font(22, true));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_title->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(m_title);
    column->addWidget(header);

    struct EntryDef {
        QString name;
        const char* key;
        const char* icon;
        std::function<void(Menu*)> action;
    };
    QList<EntryDef> entries;
    for (const routes::Destination& d : routes::destinations()) {
        if (!d.menuIcon) continue;
        const auto route = d.open;
        entries.append({QStringLiteral("menu") + QString::fromLatin1(d.id), d.labelKey, d.menuIcon,
                        [route](Menu*) { replaceWith(route()); }});
    }
    entries.append({QStringLiteral("menuAbout"), "About App", "help_outline", [](Menu*) {}});
    entries.append(
        {QStringLiteral("menuLogout"), "Logout", "exit_to_app", [](Menu* m) { m->logOut(); }});
    for (const EntryDef& def : entries) {
        auto* entry = new QPushButton(list);
        entry->setObjectName(def.name);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFlat(true);
        entry->setMinimumHeight(52);
        entry->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                            "QPushButton:hover { background: %1; }")
                                 .arg(theme::css(theme::paleBlue)));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(16, 4, 12, 4);
        auto* icon = icons::label(QString::fromLatin1(def.icon), 26, theme::blueGrey, entry);
        auto* label = new QLabel(entry);
        label->setFont(theme::font(18, true));
        auto* next = icons::label(QStringLiteral("navigate_next"), 24, theme::blueGrey, entry);
        for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(next)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        row->addSpacing(12);
        row->addWidget(label, 1);
        row->addWidget(next);
        column->addWidget(entry);
        m_entries.append({label, def.key});
        auto action = def.action;
        connect(entry, &QPushButton::clicked, this, [this, action] { action(this); });
    }
    column->addSpacing(8);
    column->addWidget(theme::divider(theme::lightGrey, list));
    column->addSpacing(8);
    auto* langRow = new LangRow(list);
    connect(langRow, &LangRow::chosen, this, &Menu::SwitchLang);
    column->addWidget(langRow);
    column->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
    retranslate();
}

void Menu::SwitchLang(const QString& code) {
    if (services().translation) services().translation->switchLang(code);
    Prefs* prefs = services().prefs;
    prefs->setLang(code);
    prefs->setLangCode(code);
}

void Menu::logOut() {
    // Saves still on their way would be sent under a token that is no longer valid.
    const int pending = (services().scoreSaves ? services().scoreSaves->pendingCount() : 0) +
                        (services().markSaves ? services().markSaves->pendingCount() : 0);
    QWidget* host = services().navigator ? services().navigator->top() : nullptr;
    if (pending > 0 && host) {
        dialogs::confirmLoss(host,
                             tx("Some changes are not saved yet") + QStringLiteral(" (") +
                                 QString::number(pending) + ')',
                             "Log out anyway", [] { logOutNow(); });
        return;
    }
    logOutNow();
}

void Menu::logOutNow() {
    // The token is forgotten here whatever the server answers.
    login::logout();
    services().prefs->clear();
    replaceWith(routes::home());
}

void Menu::retranslate() {
    m_title->setText(tx("Sorvane"));
    for (const Entry& e : m_entries) {
        e.label->setText(tx(e.key));
        // The entry draws its text in a label: the button itself carries the name.
        if (auto* entry = qobject_cast<QWidget*>(e.label->parent()))
            entry->setAccessibleName(tx(e.key));
    }
}

void Menu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
