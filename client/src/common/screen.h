#pragma once

#include <QWidget>

class AppBar;
class QVBoxLayout;

// A screen of the navigation stack: its title bar above its own content. Texts are
// set in retranslate(), which runs again on every language change.
class Screen : public QWidget {
    Q_OBJECT
public:
    // `titleKey` is the English title; `hasDrawer` puts the side menu on the title bar.
    Screen(const char* titleKey, bool hasDrawer, QWidget* parent = nullptr);

    AppBar* appBar() const { return m_appBar; }
    // Where the screen puts its content.
    QWidget* content() const { return m_content; }
    bool hasDrawer() const { return m_hasDrawer; }
    bool canGoBack() const { return m_canGoBack; }
    // A screen of the student's exam: the teacher's notices are none of its business.
    bool forStudent() const { return m_forStudent; }
    void setForStudent(bool forStudent) { m_forStudent = forStudent; }
    // Set by the navigator: pushed screens go back, screens that replaced the stack do not.
    void setCanGoBack(bool canGoBack);
    void setTitleKey(const char* titleKey);
    void setTitleText(const QString& text);
    // Runs when the screen above this one has gone and this one is on top again: a screen
    // whose list shows what other screens change (counts) loads it again.
    virtual void reappeared() {}
    // The back arrow and the back key: the screen below comes back. A screen with
    // something to lose by leaving asks first.
    virtual void goBack();

public Q_SLOTS:
    void openDrawer();

protected:
    virtual void retranslate() {}
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateLead();
    void retitle();

    AppBar* m_appBar;
    QWidget* m_content;
    const char* m_titleKey;
    QString m_titleText;
    bool m_hasDrawer;
    bool m_canGoBack = false;
    bool m_forStudent = false;
};
