#include "home/home.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"

namespace {

QPushButton* makeCard(const routes::Destination& def, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("card") + QString::fromLatin1(def.id));
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(160);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: white; border: 1px solid %1; border-radius: 20px; }"
            "QPushButton:hover { background: %2; }")
            .arg(theme::css(theme::lightBlue), theme::css(theme::paleBlue)));
    auto* column = new QVBoxLayout(card);
    column->addStretch();
    auto* icon =
        icons::label(QString::fromLatin1(def.cardIcon), icons::pixelsOf(60), theme::blue, card);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = new QLabel(card);
    label->setObjectName(QStringLiteral("cardLabel"));
    label->setFont(theme::font(14, true));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(theme::css(theme::blue)));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    column->addStretch();
    return card;
}

}  // namespace

Home::Home(QWidget* parent) : Screen("Home", true, parent) {
    setObjectName(QStringLiteral("home"));
    // A dashboard that the login test is about to replace is not worth its cards; a
    // logged-in teacher gets them at once.
    if (services().prefs && services().prefs->userId()) buildCards();
    // The dashboard is drawn first; the login test follows.
    QTimer::singleShot(0, this, &Home::checkLoginned);
}

void Home::buildCards() {
    if (!m_cards.isEmpty()) return;
    auto* outer = new QVBoxLayout(content());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    int index = 0;
    for (const routes::Destination& def : routes::destinations()) {
        if (!def.cardIcon) continue;
        QPushButton* card = makeCard(def, inner);
        grid->addWidget(card, index / 2, index % 2);
        const auto route = def.open;
        connect(card, &QPushButton::clicked, this,
                [route] { services().navigator->push(route()); });
        m_cards.append({card, def.labelKey});
        ++index;
    }
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    retranslate();
}

void Home::checkLoginned() {
    Prefs* prefs = services().prefs;
    if (services().translation) services().translation->switchLang(QStringLiteral("lo"));
    prefs->setLang(QStringLiteral("Lao"));
    prefs->setLangCode(QStringLiteral("lo"));
    if (!prefs->userId()) {
        services().navigator->replaceAll(routes::login());
        return;
    }
    buildCards();
}

void Home::retranslate() {
    for (const Card& card : m_cards) {
        card.button->findChild<QLabel*>(QStringLiteral("cardLabel"))->setText(tx(card.labelKey));
        card.button->setAccessibleName(tx(card.labelKey));
    }
}
