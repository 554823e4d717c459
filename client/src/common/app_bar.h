#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The blue title bar over every screen: a centred title, and at the start the back
// arrow (when there is a screen to go back to) and the side menu button (when the
// screen has the menu).
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    void setLeads(bool back, bool menu);
    bool showsBack() const { return m_back; }
    bool showsMenu() const { return m_menu; }

Q_SIGNALS:
    void backPressed();
    void menuPressed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QLabel* m_title;
    QToolButton* m_backButton;
    QToolButton* m_menuButton;
    QWidget* m_balance;
    bool m_back = false;
    bool m_menu = false;
};
