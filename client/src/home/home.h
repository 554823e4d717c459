#pragma once

#include <QList>

#include "common/screen.h"

class QPushButton;

// The dashboard: six cards, one per module. Every new dashboard resets the language to
// Lao and sends a user who is not logged in to the login screen.
class Home : public Screen {
    Q_OBJECT
public:
    explicit Home(QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    void checkLoginned();
    void buildCards();

    struct Card {
        QPushButton* button;
        const char* labelKey;
    };
    QList<Card> m_cards;
};
