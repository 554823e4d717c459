#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class Overlay;

// The side menu of the dashboard and the module screens: the same destinations as the
// dashboard, the language switch and logout. It is built anew each time it opens.
class Menu : public QWidget {
    Q_OBJECT
public:
    // Opens the menu over `host`'s screen.
    static Overlay* open(QWidget* host);

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit Menu(QWidget* parent = nullptr);
    void SwitchLang(const QString& code);
    // Warns first while saves are pending.
    void logOut();
    static void logOutNow();
    void retranslate();

    struct Entry {
        QLabel* label;
        const char* key;
    };
    QList<Entry> m_entries;
    QLabel* m_title;
};
