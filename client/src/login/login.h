#pragma once

#include <QDateTime>
#include <functional>

#include "common/form.h"
#include "common/screen.h"
#include "login/login_requests.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class WaveSpinner;
class LangRow;

// Where a teacher signs in. It fetches an API token when it opens; the token travels
// with every later request.
class Login : public Screen {
    Q_OBJECT
public:
    explicit Login(QWidget* parent = nullptr);

    bool tokenLoading() const { return m_tokenLoading; }
    bool loggingIn() const { return m_loggingIn; }
    bool loginFailed() const { return m_loginFailed; }

protected:
    void retranslate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApiToken();
    void submitLogin();
    void SwitchLang(const QString& code);
    void ensureForm();
    void buildForm(QWidget* page);
    void redraw();
    void loginEnded(const login::LoginFailure& failure);
    // The red line under the button for the last failed login, in the current language.
    QString failedText() const;
    void sendLogin();
    // Fetches a new token into the store, without touching the screen; `done` runs after.
    void renewToken(std::function<void()> done);

    // When this screen's token was stored: the server refuses a token that waited unused
    // for its idle time, and a login screen may be left open overnight.
    QDateTime m_tokenAt;

    bool m_tokenLoading = true;
    bool m_loggingIn = false;
    bool m_loginFailed = false;
    // Why the last login failed: a wrong password, or a server that could not be reached,
    // was busy or asked to wait, each told as what it was.
    login::LoginFailure m_failure;

    QStackedLayout* m_pages;
    QWidget* m_spinnerPage;
    QWidget* m_formPage = nullptr;
    TextField* m_username = nullptr;
    TextField* m_password = nullptr;
    FormGroup m_form;
    QPushButton* m_loginButton = nullptr;
    WaveSpinner* m_loginSpinner = nullptr;
    QLabel* m_failedText = nullptr;
    QPushButton* m_signUp = nullptr;
    QPushButton* m_examStudent = nullptr;
    QWidget* m_panel = nullptr;
};
