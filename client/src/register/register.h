#pragma once

#include "common/form.h"
#include "common/screen.h"

class QLabel;
class QPushButton;
class Overlay;

// Where a new teacher creates an account. It stores nothing and logs nobody in.
class Register : public Screen {
    Q_OBJECT
public:
    explicit Register(QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    void submitSignUp();
    // Asks the server who may sign up: the school's code field, or a note that
    // accounts come from the administrator. An older server, or no answer,
    // leaves the form as it is.
    void loadSignUpSettings();
    // The registration success dialog, which leads to a fresh login screen.
    Overlay* AlertDone();
    QWidget* buildPanel(const char* headingKey, QLabel** heading, QList<TextField*> fields,
                        bool shadow);

    TextField* m_firstName;
    TextField* m_lastName;
    TextField* m_phone;
    TextField* m_email;
    TextField* m_username;
    TextField* m_password;
    TextField* m_signUpCode;
    FormGroup m_form;
    QLabel* m_generalHeading;
    QLabel* m_accountHeading;
    QPushButton* m_signUp;
    QLabel* m_closedNote;
    QList<QWidget*> m_formParts;
};
