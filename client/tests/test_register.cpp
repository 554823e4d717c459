#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/form.h"
#include "common/notices.h"
#include "common/translation.h"
#include "login/login.h"
#include "register/register.h"
#include "test_env.h"

class TestRegister : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    const QStringList fieldNames{"firstName", "lastName", "phoneNumber",
                                 "email",     "username", "password"};

    Register* openRegister() {
        env->startApp();
        if (!ui::waitUntil([&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }))
            return nullptr;
        QTest::mouseClick(ui::find<QAbstractButton>(env->top<Login>(), "signUpLink"),
                          Qt::LeftButton);
        return env->top<Register>();
    }
    void fillAll(Register* r) {
        const QStringList values{"Noy",          "Sisavath", "020 5555 1234",
                                 "not-an-email", "noy",      "secret"};
        for (int i = 0; i < fieldNames.size(); ++i)
            ui::type(ui::find<TextField>(r, fieldNames[i]), values[i]);
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/apitoken", ScriptedReply::text("tok-reg"));
    }
    void cleanup() { env.reset(); }

    void everyEmptyInputIsRefusedAtOnce() {
        Register* r = openRegister();
        QVERIFY(r);
        env->translation.switchLang("en");
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QStringList messages;
        for (const QString& name : fieldNames)
            messages << ui::find<TextField>(r, name)->errorText();
        QCOMPARE(messages, (QStringList{"Please enter first name", "Please enter last name",
                                        "Please enter phone number", "Please enter email",
                                        "Please enter username", "Please enter password"}));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/submitsignup"), 0);
    }

    void aRegistrationSendsTheFormAsTypedAndLeadsToAFreshLogin() {
        Register* r = openRegister();
        QVERIFY(r);
        env->server.once("api/submitsignup",
                         ScriptedReply::json(Json{{"id", 5}, {"username", "noy"}}));
        fillAll(r);
        // Enter in the password does what the button does.
        QTest::keyClick(ui::find<TextField>(r, "password")->input(), Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return ui::overlay(r, "registrationDone") != nullptr; }));
        const RecordedRequest sent = env->server.last("api/submitsignup");
        QCOMPARE(sent.names(), (QStringList{"tokenID", "first_name", "last_name", "phone_number",
                                            "email", "username", "password"}));
        QCOMPARE(sent.value("tokenID"), QStringLiteral("tok-reg"));
        QCOMPARE(sent.value("email"), QStringLiteral("not-an-email"));
        QCOMPARE(sent.value("phone_number"), QStringLiteral("020 5555 1234"));
        QCOMPARE(env->prefs->userId(), std::nullopt);  // registering logs nobody in

        Overlay* done = ui::overlay(r, "registrationDone");
        QVERIFY(ui::visibleTexts(done).contains(QStringLiteral("ທ່ານລົງທະບຽນເປັນຄູສຳເລັດແລ້ວ")));
        ui::tapOutside(done);
        QVERIFY(env->settle());
        QVERIFY(ui::overlay(r, "registrationDone"));  // only its button leaves
        const int tokensBefore = env->server.countFor("api/apitoken");
        QPointer<Register> gone(r);
        ui::click(ui::find<QAbstractButton>(done, "dialogLoginButton"));
        QVERIFY(ui::waitUntil([&] { return gone.isNull(); }));
        QCOMPARE(env->nav()->count(), 1);
        QVERIFY(env->top<Login>());
        QVERIFY(env->server.waitFor("api/apitoken", tokensBefore + 1));
    }

    void refusalsOnlyReachTheConsole_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const Json taken{{"error", "taken"}};
        QTest::newRow("name taken")
            << ScriptedReply::json(taken, 409) << QStringList{"Wrong submit first use"};
        QTest::newRow("server error")
            << ScriptedReply::json(taken, 500) << QStringList{"Wrong submit first use"};
        QTest::newRow("other success") << ScriptedReply::json(taken, 201) << QStringList();
        QTest::newRow("200 without a body") << ScriptedReply::empty(200) << QStringList();
    }
    void refusalsOnlyReachTheConsole() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        Register* r = openRegister();
        QVERIFY(r);
        env->server.on("api/submitsignup", reply);
        fillAll(r);
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QVERIFY(env->server.waitFor("api/submitsignup"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QVERIFY(ui::overlays(r).isEmpty());
        QCOMPARE(env->top<Register>(), r);
        // Each press sends again: there is no guard.
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QVERIFY(env->server.waitFor("api/submitsignup", 2));
    }

    // What the server's sign-up policy makes of the form.
    void aServerThatAsksForTheSchoolsCodeGetsItAfterThePassword() {
        env->server.on("api/signupsettings", ScriptedReply::json(Json{{"signup", "code"}}));
        Register* r = openRegister();
        QVERIFY(r);
        auto* code = ui::find<TextField>(r, "signupCode");
        QVERIFY(ui::waitUntil([&] { return code->isVisibleTo(r); }));
        env->server.on("api/submitsignup",
                       ScriptedReply::json(Json{{"id", 5}, {"username", "noy"}}));
        fillAll(r);
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QCOMPARE(code->errorText(), tx("Please enter the school's code"));
        ui::type(code, "school-42");
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QVERIFY(env->server.waitFor("api/submitsignup"));
        QCOMPARE(env->server.countFor("api/submitsignup"), 1);  // the first press was refused
        const RecordedRequest sent = env->server.last("api/submitsignup");
        QCOMPARE(sent.names(), (QStringList{"tokenID", "first_name", "last_name", "phone_number",
                                            "email", "username", "password", "signup_code"}));
        QCOMPARE(sent.value("signup_code"), QStringLiteral("school-42"));
    }

    void aClosedServerShowsWhoMakesAccountsInsteadOfTheForm() {
        env->server.on("api/signupsettings", ScriptedReply::json(Json{{"signup", "closed"}}));
        Register* r = openRegister();
        QVERIFY(r);
        auto* note = ui::find<QLabel>(r, "signUpClosed");
        QVERIFY(ui::waitUntil([&] { return note->isVisibleTo(r); }));
        QCOMPARE(note->text(), QStringLiteral("ບໍ່ສາມາດສ້າງບັນຊີໃໝ່ຢູ່ນີ້ໄດ້, "
                                              "ກະລຸນາຂໍບັນຊີຈາກຜູ້ດູແລລະບົບຂອງໂຮງຮຽນ"));
        QVERIFY(!ui::find<QAbstractButton>(r, "signUpButton")->isVisibleTo(r));
        QVERIFY(!ui::find<TextField>(r, "username")->isVisibleTo(r));
        env->translation.switchLang("en");
        QCOMPARE(note->text(), QStringLiteral("New accounts cannot be made here, please ask the "
                                              "school's administrator for one"));
    }

    // An older server answers 404; no answer at all is the same: the form as it always was,
    // and no notice for a question the teacher did not ask.
    void withoutAPolicyTheFormStaysOpen_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("older server") << ScriptedReply::json(Json{{"error", "unknown"}}, 404);
        QTest::newRow("open") << ScriptedReply::json(Json{{"signup", "open"}});
        // A policy the client cannot read is no reason to lose the form, or the window.
        QTest::newRow("a policy that is not a text") << ScriptedReply::json(Json{{"signup", 5}});
        QTest::newRow("a policy not known here") << ScriptedReply::json(Json{{"signup", "invite"}});
        QTest::newRow("no policy") << ScriptedReply::json(Json{{"version", 3}});
    }
    void withoutAPolicyTheFormStaysOpen() {
        QFETCH(ScriptedReply, reply);
        env->server.on("api/signupsettings", reply);
        Register* r = openRegister();
        QVERIFY(r);
        QVERIFY(env->server.waitFor("api/signupsettings"));
        env->server.on("api/submitsignup",
                       ScriptedReply::json(Json{{"id", 5}, {"username", "noy"}}));
        fillAll(r);
        ui::click(ui::find<QAbstractButton>(r, "signUpButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(r, "registrationDone") != nullptr; }));
        QVERIFY(!ui::find<TextField>(r, "signupCode")->isVisibleTo(r));
        QVERIFY(!env->server.last("api/submitsignup").names().contains("signup_code"));
        QVERIFY(!ui::find<QLabel>(r, "signUpClosed")->isVisibleTo(r));
        QCOMPARE(env->app()->notices()->currentText(), QString());
    }
};

SORVANE_TEST_MAIN(TestRegister)
#include "test_register.moc"
