#include "login/login.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/routes.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/lang_row.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/wave_spinner.h"
#include "config/config.h"
#include "login/login_requests.h"

namespace {
// Older than this, the token is renewed before it is used to log in. Well below any idle
// time a school would set on the server; a new token costs the server nothing.
constexpr qint64 kTokenFreshSeconds = 10 * 60;
}  // namespace

Login::Login(QWidget* parent) : Screen("Sorvane", false, parent) {
    setObjectName(QStringLiteral("login"));
    m_pages = new QStackedLayout(content());

    m_spinnerPage = new QWidget(content());
    auto* spinnerBox = new QVBoxLayout(m_spinnerPage);
    spinnerBox->addWidget(new WaveSpinner(30, {}, m_spinnerPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_spinnerPage);

    // The form waits until the spinner has been drawn, or until the token is here:
    // the first picture is the spinner either way.
    m_spinnerPage->installEventFilter(this);

    retranslate();
    redraw();
    ApiToken();
}

bool Login::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_spinnerPage && event->type() == QEvent::Paint && !m_formPage) {
        m_spinnerPage->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &Login::ensureForm, Qt::QueuedConnection);
    }
    return Screen::eventFilter(watched, event);
}

void Login::ensureForm() {
    if (m_formPage) return;
    m_formPage = new QWidget(content());
    buildForm(m_formPage);
    m_pages->addWidget(m_formPage);
    retranslate();
    redraw();
}

void Login::buildForm(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    area->setObjectName(QStringLiteral("loginArea"));
    area->setStyleSheet(
        QStringLiteral("#loginArea { background: %1; }").arg(theme::css(theme::paleBlue)));
    auto* centre = new QHBoxLayout(area);
    centre->setContentsMargins(16, 24, 16, 24);

    m_panel = new QWidget(area);
    m_panel->setObjectName(QStringLiteral("loginPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("#loginPanel { background: white; border-radius: 16px; }"));
    // 450 pixels on Windows; elsewhere the form takes the full width.
    if (config::isWindows()) m_panel->setFixedWidth(450);
    auto* form = new QVBoxLayout(m_panel);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(10);

    auto* langRow = new LangRow(m_panel);
    connect(langRow, &LangRow::chosen, this, &Login::SwitchLang);
    form->addWidget(langRow);

    m_username = new TextField("Username", m_panel);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setValidator(notEmpty("Please enter username"));
    m_password = new TextField("Password", m_panel);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setPassword(true);
    m_password->setValidator(notEmpty("Please enter password"));
    m_form.add(m_username);
    m_form.add(m_password);
    form->addWidget(m_username);
    form->addWidget(m_password);
    connect(m_password->input(), &QLineEdit::returnPressed, this, &Login::submitLogin);

    m_loginButton = new QPushButton(m_panel);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setProperty("role", "primary");
    m_loginButton->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    m_loginButton->setIcon(icons::icon(QStringLiteral("arrow_forward"), 20, theme::white));
    m_loginButton->setMinimumHeight(44);
    connect(m_loginButton, &QPushButton::clicked, this, &Login::submitLogin);
    m_loginSpinner = new WaveSpinner(30, {}, m_panel);
    form->addWidget(m_loginButton);
    form->addWidget(m_loginSpinner, 0, Qt::AlignHCenter);

    m_failedText = new QLabel(m_panel);
    m_failedText->setObjectName(QStringLiteral("loginFailedText"));
    m_failedText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::red)));
    m_failedText->setAlignment(Qt::AlignCenter);
    // The wait after too many attempts is longer than the 450-pixel form.
    m_failedText->setWordWrap(true);
    form->addWidget(m_failedText);

    auto* links = new QHBoxLayout;
    m_signUp = new QPushButton(m_panel);
    m_signUp->setObjectName(QStringLiteral("signUpLink"));
    m_signUp->setProperty("role", "link");
    m_signUp->setCursor(Qt::PointingHandCursor);
    m_examStudent = new QPushButton(m_panel);
    m_examStudent->setObjectName(QStringLiteral("examStudentLink"));
    m_examStudent->setProperty("role", "link");
    m_examStudent->setCursor(Qt::PointingHandCursor);
    links->addWidget(m_signUp);
    links->addStretch();
    links->addWidget(m_examStudent);
    form->addLayout(links);
    connect(m_signUp, &QPushButton::clicked, this,
            [] { services().navigator->push(routes::signUp()); });
    connect(m_examStudent, &QPushButton::clicked, this,
            [] { services().navigator->push(routes::examStudent()); });

    centre->addStretch();
    centre->addWidget(m_panel, config::isWindows() ? 0 : 1, Qt::AlignTop);
    centre->addStretch();
    scroll->setWidget(area);
    outer->addWidget(scroll);
}

void Login::redraw() {
    if (!m_tokenLoading) ensureForm();
    if (!m_formPage) return;
    m_pages->setCurrentWidget(m_tokenLoading ? m_spinnerPage : m_formPage);
    m_loginButton->setVisible(!m_loggingIn);
    m_loginSpinner->setVisible(m_loggingIn);
    m_failedText->setVisible(m_loginFailed);
}

void Login::retranslate() {
    if (!m_formPage) return;
    m_loginButton->setText(tx("Login"));
    m_failedText->setText(failedText());
    m_signUp->setText(tx("Sign up for teacher"));
    m_examStudent->setText(tx("Exam for student"));
}

void Login::SwitchLang(const QString& code) {
    if (services().translation) services().translation->switchLang(code);
}

void Login::ApiToken() {
    QPointer<Login> self(this);
    // The token is stored even when this screen has gone meanwhile; only the screen
    // itself is left alone then.
    login::fetchApiToken(QCoreApplication::instance(), [self](bool stored) {
        if (!self) return;
        if (stored) {
            self->m_tokenAt = services().clock->now();
            self->m_tokenLoading = false;
            self->redraw();
            return;
        }
        // Another success status is no token either: the alert offers a retry instead of
        // leaving the spinner forever. A fresh login screen takes this one's place: one
        // pushed above it would have a back arrow to this spinner, whose token request
        // has ended.
        dialogs::AlertLoss(self, [] { services().navigator->replaceAll(routes::login()); });
    });
}

void Login::renewToken(std::function<void()> done) {
    login::fetchApiToken(this, [this, done = std::move(done)](bool stored) {
        if (stored) m_tokenAt = services().clock->now();
        if (done) done();
    });
}

void Login::submitLogin() {
    if (m_loggingIn || !m_formPage) return;
    if (!m_form.validate()) return;
    m_loggingIn = true;
    redraw();
    // An old token would be refused, and the teacher told that the password is wrong.
    if (m_tokenAt.isValid() && m_tokenAt.secsTo(services().clock->now()) >= kTokenFreshSeconds) {
        renewToken([this] { sendLogin(); });
        return;
    }
    sendLogin();
}

void Login::sendLogin() {
    login::submitLogin(this, m_username->text(), m_password->text(),
                       [this](const login::LoginAnswer& answer) {
                           if (answer.loggedIn) {
                               m_loggingIn = false;
                               services().navigator->replaceAll(routes::home());
                               return;
                           }
                           // The next attempt gets a new token.
                           if (answer.tokenRefused) renewToken({});
                           loginEnded(answer.failure);
                       });
}

void Login::loginEnded(const login::LoginFailure& failure) {
    m_loginFailed = true;
    m_failure = failure;
    m_loggingIn = false;
    retranslate();
    redraw();
}

QString Login::failedText() const {
    using Kind = login::LoginFailure::Kind;
    switch (m_failure.kind()) {
        case Kind::Unreachable:
            return tx("Cannot reach the server");
        case Kind::TooManyAttempts: {
            // A date or nothing leaves the server's usual minute.
            const qint64 seconds = m_failure.retryAfterSeconds().value_or(0);
            if (seconds <= 0 || seconds == 60)
                return tx("Too many failed logins, please wait a minute and try again");
            if (seconds < 60)
                return tx("Too many failed logins, please wait %1 seconds and try again")
                    .arg(std::max<qint64>(seconds, 2));
            return tx("Too many failed logins, please wait %1 minutes and try again")
                .arg((seconds + 59) / 60);
        }
        case Kind::ServerFault:
            return m_failure.serverFaultText();
        case Kind::PageExpired:
            return tx("The login page was open too long, please log in again");
        case Kind::WrongPassword:
            break;
    }
    return tx("Username and password incorrect.!");
}
