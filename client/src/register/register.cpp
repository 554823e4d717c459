#include "register/register.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/routes.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "register/signup_requests.h"

namespace {
TextField* named(const char* objectName, TextField* f, Validator validator) {
    f->setObjectName(QString::fromLatin1(objectName));
    f->setValidator(std::move(validator));
    return f;
}
}  // namespace

Register::Register(QWidget* parent) : Screen("Sign up for teacher", false, parent) {
    setObjectName(QStringLiteral("register"));
    auto* outer = new QVBoxLayout(content());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    area->setObjectName(QStringLiteral("registerArea"));
    area->setStyleSheet(QStringLiteral("#registerArea { background: white; }"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    m_firstName =
        named("firstName", new TextField("First Name", area), notEmpty("Please enter first name"));
    m_lastName =
        named("lastName", new TextField("Last Name", area), notEmpty("Please enter last name"));
    m_phone = named("phoneNumber", new TextField("Phone Number", area),
                    notEmpty("Please enter phone number"));
    m_email = named("email", new TextField("Email", area), notEmpty("Please enter email"));
    m_username =
        named("username", new TextField("Username", area), notEmpty("Please enter username"));
    m_password =
        named("password", new TextField("Password", area), notEmpty("Please enter Password"));
    m_password->setPassword(true);
    for (TextField* f : {m_firstName, m_lastName, m_phone, m_email, m_username, m_password})
        m_form.add(f);
    // Shown (and checked) only when the server asks for the school's code.
    m_signUpCode = named("signupCode", new TextField("School code", area),
                         notEmpty("Please enter the school's code"));
    m_signUpCode->setPassword(true);
    m_signUpCode->hide();

    m_closedNote = new QLabel(area);
    m_closedNote->setObjectName(QStringLiteral("signUpClosed"));
    m_closedNote->setFont(theme::font(14, true));
    m_closedNote->setWordWrap(true);
    m_closedNote->setAlignment(Qt::AlignCenter);
    m_closedNote->hide();
    column->addWidget(m_closedNote);

    QWidget* general = buildPanel("General Infomation", &m_generalHeading,
                                  {m_firstName, m_lastName, m_phone, m_email}, false);
    QWidget* account = buildPanel("Set Usernam and Password", &m_accountHeading,
                                  {m_username, m_password, m_signUpCode}, true);
    column->addWidget(general);
    column->addWidget(account);

    m_signUp = new QPushButton(area);
    m_signUp->setObjectName(QStringLiteral("signUpButton"));
    m_signUp->setProperty("role", "primary");
    m_signUp->setLayoutDirection(Qt::RightToLeft);
    m_signUp->setIcon(icons::icon(QStringLiteral("arrow_forward"), 20, theme::white));
    m_signUp->setMinimumHeight(44);
    connect(m_signUp, &QPushButton::clicked, this, &Register::submitSignUp);
    // Enter in the password signs up, as it logs in on the login form.
    connect(m_password->input(), &QLineEdit::returnPressed, this, &Register::submitSignUp);
    column->addWidget(m_signUp);
    column->addStretch();
    scroll->setWidget(area);
    outer->addWidget(scroll);
    m_formParts = {general, account, m_signUp};
    retranslate();
    loadSignUpSettings();
}

void Register::loadSignUpSettings() {
    signup::loadSettings(this, [this](signup::Policy policy) {
        if (policy == signup::Policy::Code) {
            m_signUpCode->show();
            m_form.add(m_signUpCode);
        } else if (policy == signup::Policy::Closed) {
            for (QWidget* w : m_formParts) w->hide();
            m_closedNote->show();
        }
    });
}

QWidget* Register::buildPanel(const char* headingKey, QLabel** heading, QList<TextField*> fields,
                              bool shadow) {
    QWidget* panel = theme::card(QStringLiteral("registerPanel"), 8, shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    *heading = theme::heading(QString(), 24, panel);
    (*heading)->setProperty("key", QByteArray(headingKey));
    column->addWidget(*heading);
    column->addWidget(theme::divider(theme::lightBlue, panel));
    for (TextField* f : fields) column->addWidget(f);
    return panel;
}

void Register::retranslate() {
    m_generalHeading->setText(tx("General Infomation"));
    m_accountHeading->setText(tx("Set Usernam and Password"));
    m_signUp->setText(tx("Sign Up"));
    m_closedNote->setText(
        tx("New accounts cannot be made here, please ask the school's administrator for one"));
}

void Register::submitSignUp() {
    if (!m_form.validate()) return;
    signup::Teacher teacher{m_firstName->text(), m_lastName->text(), m_phone->text(),
                            m_email->text(),     m_username->text(), m_password->text(),
                            std::nullopt};
    if (m_signUpCode->isVisibleTo(this)) teacher.signUpCode = m_signUpCode->text();
    signup::submitSignUp(this, teacher, [this] { AlertDone(); });
}

Overlay* Register::AlertDone() {
    QVBoxLayout* layout = nullptr;
    QWidget* body = dialogs::panel(400, &layout);
    layout->addWidget(icons::label(QStringLiteral("done_all"), 50, theme::green), 0,
                      Qt::AlignHCenter);
    auto* text = new QLabel(tx("You have completed registration as a teacher.!"));
    text->setObjectName(QStringLiteral("message"));
    text->setFont(theme::font(13, true));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(theme::divider(theme::red));
    auto* login = new QPushButton(tx("Login"));
    login->setObjectName(QStringLiteral("dialogLoginButton"));
    login->setIcon(icons::icon(QStringLiteral("login"), 20, theme::white));
    login->setMinimumHeight(40);
    login->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 4px; padding: 8px 16px; font-weight: bold; }")
            .arg(theme::css(theme::darkBlue)));
    layout->addWidget(login);
    auto* overlay = new Overlay(this, body);
    overlay->setObjectName(QStringLiteral("registrationDone"));
    overlay->setDismissible(false);
    connect(login, &QPushButton::clicked, this,
            [] { services().navigator->replaceAll(routes::login()); });
    overlay->open();
    return overlay;
}
