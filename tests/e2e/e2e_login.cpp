// The login's failure line against the real reference server: a wrong password says so,
// the server's limit on failed logins says how long to wait, and a server that has gone
// says it cannot be reached. Each keeps the console line of a failed login.
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include "app/my_app.h"
#include "common/form.h"
#include "e2e_support.h"
#include "login/login.h"

class E2eLogin : public E2eSuite {
    Q_OBJECT

    // Presses "Login" and waits until the answer has been handled.
    bool attempt(Login* login) {
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        return login->loggingIn() && ui::waitUntil([&] { return !login->loggingIn(); }, 15000);
    }

private Q_SLOTS:
    void eachFailureSaysWhatHappened() {
        QVERIFY(env->startApp());
        QVERIFY(ui::waitUntil(
            [&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }, 15000));
        Login* login = env->top<Login>();
        auto* failed = ui::find<QLabel>(login, "loginFailedText");
        ui::type(ui::find<TextField>(login, "username"), "noy");
        ui::type(ui::find<TextField>(login, "password"), "not the password");

        // Wrong passwords until the server's limit is reached; however the limit is set,
        // it comes within a few dozen attempts.
        int wrong = 0;
        for (; wrong < 40; ++wrong) {
            env->console.clear();
            QVERIFY(attempt(login));
            QCOMPARE(env->console, QStringList{"Wrong Login"});
            if (failed->text() != QStringLiteral("ຊື່ຜູ້ໃຊ້ ຫຼື ລະຫັດຜ່ານບໍ່ຖືກຕ້ອງ")) break;
        }
        QVERIFY2(wrong >= 1, "the first wrong password was not told as one");
        QVERIFY(failed->isVisible());
        QVERIFY2(failed->text().startsWith(QStringLiteral("ເຂົ້າສູ່ລະບົບຜິດຫຼາຍເທື່ອເກີນໄປ")),
                 qPrintable(failed->text()));
        env->translation.switchLang("en");
        static const QRegularExpression wait(QStringLiteral(
            "^Too many failed logins, please wait (\\d+ seconds|\\d+ minutes|a minute) and "
            "try again$"));
        QVERIFY2(wait.match(failed->text()).hasMatch(), qPrintable(failed->text()));

        server.stop();
        env->console.clear();
        QVERIFY(attempt(login));
        QCOMPARE(env->console, QStringList{"Wrong Login"});
        QCOMPARE(failed->text(), QStringLiteral("Cannot reach the server"));
        env->translation.switchLang("lo");
        QCOMPARE(failed->text(), QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້"));
    }
};

SORVANE_TEST_MAIN(E2eLogin)
#include "e2e_login.moc"
