#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTcpServer>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/form.h"
#include "common/notices.h"
#include "config/config.h"
#include "home/home.h"
#include "login/login.h"
#include "register/register.h"
#include "test_env.h"

class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // Starts the app with an empty store and waits for the login form.
    Login* loginScreen() {
        env->startApp();
        if (!ui::waitUntil([&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }))
            return nullptr;
        return env->top<Login>();
    }
    void fill(Login* login, const QString& user, const QString& password) {
        ui::type(ui::find<TextField>(login, "username"), user);
        ui::type(ui::find<TextField>(login, "password"), password);
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/apitoken", ScriptedReply::text("tok-1"));
    }
    void cleanup() { env.reset(); }

    void theTokenIsFetchedAndStoredBeforeTheFormShows() {
        env->server.once("api/apitoken", ScriptedReply::text("tok-slow").heldBack());
        env->startApp();
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; }));
        Login* login = env->top<Login>();
        QVERIFY(env->server.waitFor("api/apitoken"));
        QVERIFY(env->settle());
        QVERIFY(login->tokenLoading());
        // The form is built once the spinner has been drawn; either way it is not shown.
        auto* panel = login->findChild<QWidget*>(QStringLiteral("loginPanel"));
        QVERIFY(!panel || !panel->isVisible());
        QVERIFY(env->server.releaseOne("api/apitoken"));
        QVERIFY(ui::waitUntil([&] { return !login->tokenLoading(); }));
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>("tok-slow"));
        QVERIFY(ui::find<QWidget>(login, "loginPanel")->isVisible());
        const RecordedRequest r = env->server.last("api/apitoken");
        QCOMPARE(r.method, QByteArray("GET"));
        QVERIFY(r.parts.isEmpty());
    }

    void aFailedTokenShowsTheNetworkAlertAndRetries_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("text/plain") << QByteArray("oops");
        QTest::newRow("other success status") << 204 << QByteArray("text/plain") << QByteArray();
        QTest::newRow("json object instead of text")
            << 200 << QByteArray("application/json") << QByteArray("{\"a\":1}");
        QTest::newRow("empty body") << 200 << QByteArray("text/plain") << QByteArray();
    }
    void aFailedTokenShowsTheNetworkAlertAndRetries() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        ScriptedReply bad;
        bad.status = status;
        bad.contentType = contentType;
        bad.body = body;
        env->server.once("api/apitoken", bad);
        env->server.once("api/apitoken", ScriptedReply::text("tok-2").after(150));
        env->startApp();
        QVERIFY(ui::waitUntil(
            [&] { return env->top<Login>() && ui::overlay(env->top<Login>(), "alertLoss"); }));
        Login* first = env->top<Login>();
        QCOMPARE(env->console.first(), QStringLiteral("Errors api token"));
        QVERIFY2(env->console.size() == 1, qPrintable(env->console.join('|')));
        QVERIFY(first->tokenLoading());
        QCOMPARE(env->prefs->apiToken(), std::nullopt);
        Overlay* alert = ui::overlay(first, "alertLoss");
        QVERIFY(ui::waitUntil(
            [&] { return ui::find<QAbstractButton>(alert, "refreshButton")->isVisible(); }));
        ui::click(ui::find<QAbstractButton>(alert, "refreshButton"));
        // A fresh login screen takes the old one's place and shows the spinner until its
        // token arrives; there is no back arrow to the old spinner.
        QCOMPARE(env->nav()->count(), 1);
        QPointer<Login> old(first);
        Login* second = env->top<Login>();
        QVERIFY(second != first);
        QVERIFY(!second->appBar()->showsBack());
        QVERIFY(second->tokenLoading());
        QVERIFY(ui::waitUntil([&] { return !second->tokenLoading(); }));
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>("tok-2"));
        QVERIFY(ui::waitUntil([&] { return old.isNull(); }));
    }

    void validatorsRefuseOnlyEmptyInputs() {
        Login* login = loginScreen();
        QVERIFY(login);
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QCOMPARE(ui::find<TextField>(login, "username")->errorText(),
                 QStringLiteral("ກະລຸນາປ້ອນຊື່ຜູ້ໃຊ້"));
        QCOMPARE(ui::find<TextField>(login, "password")->errorText(),
                 QStringLiteral("ກະລຸນາປ້ອນລະຫັດຜ່ານ"));
        env->translation.switchLang("en");
        QCOMPARE(ui::find<TextField>(login, "username")->errorText(),
                 QStringLiteral("Please enter username"));
        ui::type(ui::find<TextField>(login, "password"), "secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QCOMPARE(ui::find<TextField>(login, "username")->errorText(),
                 QStringLiteral("Please enter username"));
        QCOMPARE(ui::find<TextField>(login, "password")->errorText(), QString());
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/login"), 0);
        ui::type(ui::find<TextField>(login, "username"), " ");  // a single space passes
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(env->server.waitFor("api/login"));
    }

    void aSuccessfulLoginStoresTheTeacherAndOpensTheDashboard() {
        Login* login = loginScreen();
        QVERIFY(login);
        env->translation.switchLang("en");  // the dashboard will reset it
        const Json teacher = Json::parse(R"({"id": 12, "first_name": "Noy", "username": "noy"})");
        env->server.once("api/login", ScriptedReply::json(teacher).after(100));
        fill(login, "noy", "pa ss");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(login->loggingIn());
        QVERIFY(ui::find<QWidget>(login, "waveSpinner") != nullptr);
        QVERIFY(!ui::find<QAbstractButton>(login, "loginButton")->isVisible());
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        const RecordedRequest r = env->server.last("api/login");
        QCOMPARE(r.names(), (QStringList{"tokenID", "username", "password"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-1"));
        QCOMPARE(r.value("password"), QStringLiteral("pa ss"));
        QCOMPARE(env->prefs->userId(), std::optional<qint64>(12));
        QCOMPARE(Json::parse(env->prefs->user().value_or("null").toStdString()), teacher);
        QCOMPARE(env->nav()->count(), 1);
        QVERIFY(ui::waitUntil([&] { return env->translation.current() == "lo"; }));
        QVERIFY(env->settle());
        QVERIFY(env->top<Home>());  // it sees user_id and stays
    }

    void failedLogins_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong Login"};
        QTest::newRow("one key") << 200 << QByteArray(R"({"id": 4})") << QStringList();
        QTest::newRow("id as text")
            << 200 << QByteArray(R"({"id": "4", "username": "noy"})") << wrong;
        QTest::newRow("no id") << 200 << QByteArray(R"({"name": "x", "username": "noy"})") << wrong;
        QTest::newRow("other success")
            << 201 << QByteArray(R"({"id": 4, "username": "noy"})") << QStringList();
        QTest::newRow("other success, unreadable")
            << 201 << QByteArray("{not json") << QStringList();
        QTest::newRow("refused") << 401 << QByteArray(R"({"error": "wrong password"})") << wrong;
        QTest::newRow("no body") << 200 << QByteArray() << wrong;
        QTest::newRow("a list") << 200 << QByteArray("[1, 2]") << wrong;
    }
    void failedLogins() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, console);
        Login* login = loginScreen();
        QVERIFY(login);
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        env->server.once("api/login", reply);
        fill(login, "noy", "bad");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return login->loginFailed() && !login->loggingIn(); }));
        QCOMPARE(env->console, console);
        QCOMPARE(env->prefs->userId(), std::nullopt);
        QLabel* failed = ui::find<QLabel>(login, "loginFailedText");
        QVERIFY(failed->isVisible());
        QCOMPARE(failed->text(), QStringLiteral("ຊື່ຜູ້ໃຊ້ ຫຼື ລະຫັດຜ່ານບໍ່ຖືກຕ້ອງ"));
        // The text stays during the next attempt.
        env->server.once("api/login", ScriptedReply::json(Json{{"id", 1}}).after(100));
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(login->loggingIn());
        QVERIFY(failed->isVisible());
    }

    // Only a refused user name or password says so; a server that asks to wait, fails or
    // is busy is told as what it is, in both languages, with the same console line.
    void eachFailedLoginSaysWhatHappened_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("lao");
        const auto refused = [](const char* code, int status) {
            return ScriptedReply::json(Json{{"error", "English words."}, {"code", code}}, status);
        };
        QTest::newRow("wrong password")
            << refused("wrong_login", 401) << "Incorrect username or password"
            << "ຊື່ຜູ້ໃຊ້ ຫຼື ລະຫັດຜ່ານບໍ່ຖືກຕ້ອງ";
        QTest::newRow("too many, 42 s")
            << ScriptedReply(refused("too_many_attempts", 429)).withHeader("Retry-After", "42")
            << "Too many failed logins, please wait 42 seconds and try again"
            << "ເຂົ້າສູ່ລະບົບຜິດຫຼາຍເທື່ອເກີນໄປ, ກະລຸນາລໍຖ້າ 42 ວິນາທີ ແລ້ວລອງໃໝ່";
        QTest::newRow("too many, 150 s")
            << ScriptedReply(refused("too_many_attempts", 429)).withHeader("Retry-After", "150")
            << "Too many failed logins, please wait 3 minutes and try again"
            << "ເຂົ້າສູ່ລະບົບຜິດຫຼາຍເທື່ອເກີນໄປ, ກະລຸນາລໍຖ້າ 3 ນາທີ ແລ້ວລອງໃໝ່";
        QTest::newRow("too many, no wait given")
            << refused("too_many_attempts", 429)
            << "Too many failed logins, please wait a minute and try again"
            << "ເຂົ້າສູ່ລະບົບຜິດຫຼາຍເທື່ອເກີນໄປ, ກະລຸນາລໍຖ້າໜຶ່ງນາທີແລ້ວລອງໃໝ່";
        QTest::newRow("server fault") << refused("server_error", 500) << "The server had a problem"
                                      << "ເຊີບເວີມີບັນຫາ";
        QTest::newRow("proxy error page")
            << ScriptedReply::text("<html>Bad Gateway</html>", 502) << "The server had a problem"
            << "ເຊີບເວີມີບັນຫາ";
        QTest::newRow("busy") << ScriptedReply(refused("busy", 503)).withHeader("Retry-After", "1")
                              << "The server is busy, please try again"
                              << "ເຊີບເວີກຳລັງຫຍຸ້ງ, ກະລຸນາລອງໃໝ່";
        QTest::newRow("login screen too old")
            << refused("login_screen_expired", 401)
            << "The login page was open too long, please log in again"
            << "ໜ້າເຂົ້າສູ່ລະບົບເປີດໄວ້ດົນເກີນໄປ, ກະລຸນາເຂົ້າສູ່ລະບົບອີກຄັ້ງ";
    }
    void eachFailedLoginSaysWhatHappened() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, english);
        QFETCH(QString, lao);
        Login* login = loginScreen();
        QVERIFY(login);
        env->server.once("api/login", reply);
        fill(login, "noy", "secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return login->loginFailed() && !login->loggingIn(); }));
        QCOMPARE(env->console, QStringList{"Wrong Login"});
        QLabel* failed = ui::find<QLabel>(login, "loginFailedText");
        QVERIFY(failed->isVisible());
        QCOMPARE(failed->text(), lao);
        env->translation.switchLang("en");
        QCOMPARE(failed->text(), english);
        // The line under the button says it; no notice repeats it.
        QCOMPARE(env->app()->notices()->currentText(), QString());
    }

    void aTokenLeftWaitingIsRenewedBeforeTheLogin_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("tokens");
        QTest::newRow("fresh") << 9 << "tok-old" << 1;
        QTest::newRow("left open") << 11 << "tok-new" << 2;
        QTest::newRow("overnight") << 14 * 60 << "tok-new" << 2;
    }
    void aTokenLeftWaitingIsRenewedBeforeTheLogin() {
        QFETCH(int, minutes);
        QFETCH(QString, sent);
        QFETCH(int, tokens);
        const QDateTime opened(QDate(2026, 3, 2), QTime(17, 0));
        env->clock.set(opened);
        env->server.once("api/apitoken", ScriptedReply::text("tok-old"));
        Login* login = loginScreen();
        QVERIFY(login);
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>("tok-old"));
        env->clock.set(opened.addSecs(minutes * 60));
        env->server.once("api/apitoken", ScriptedReply::text("tok-new").after(50));
        env->server.once("api/login", ScriptedReply::json(Json{{"id", 3}, {"username", "noy"}}));
        fill(login, "noy", "secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        QCOMPARE(env->server.last("api/login").value("tokenID"), sent);
        QCOMPARE(env->server.countFor("api/apitoken"), tokens);
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>(sent));
    }

    void aRefusedLoginGetsANewTokenForTheNextAttempt() {
        env->server.once("api/apitoken", ScriptedReply::text("tok-expired"));
        Login* login = loginScreen();
        QVERIFY(login);
        env->server.once("api/login", ScriptedReply::json(
                                          Json{{"error", "The login screen has expired."}}, 401));
        fill(login, "noy", "secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return login->loginFailed() && !login->loggingIn(); }));
        QCOMPARE(env->server.last("api/login").value("tokenID"), QStringLiteral("tok-expired"));
        QVERIFY(env->server.waitFor("api/apitoken", 2));
        QVERIFY(ui::waitUntil([&] { return env->prefs->apiToken() == "tok-1"; }));
        // The password is not sent again by itself.
        QCOMPARE(env->server.countFor("api/login"), 1);
        env->server.once("api/login", ScriptedReply::json(Json{{"id", 3}, {"username", "noy"}}));
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        QCOMPARE(env->server.last("api/login").value("tokenID"), QStringLiteral("tok-1"));
    }

    void aLoginWithoutAnyConnectionFails() {
        Login* login = loginScreen();
        QVERIFY(login);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();  // nothing listens there any more: the connection is refused
        config::setServerAddress("http://127.0.0.1:" + QString::number(port));
        fill(login, "noy", "secret");
        ui::click(ui::find<QAbstractButton>(login, "loginButton"));
        QVERIFY(ui::waitUntil([&] { return login->loginFailed() && !login->loggingIn(); }));
        QCOMPARE(env->console, QStringList{"Wrong Login"});
        QCOMPARE(env->prefs->userId(), std::nullopt);
        // Not the wrong-password line: nothing was checked.
        QLabel* failed = ui::find<QLabel>(login, "loginFailedText");
        QCOMPARE(failed->text(), QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້"));
        env->translation.switchLang("en");
        QCOMPARE(failed->text(), QStringLiteral("Cannot reach the server"));
        QCOMPARE(env->app()->notices()->currentText(), QString());
    }

    void linksPushTheirScreensAndBackReturnsHere() {
        Login* login = loginScreen();
        QVERIFY(login);
        ui::click(ui::find<QAbstractButton>(login, "signUpLink"));
        QVERIFY(env->top<Register>());
        QVERIFY(env->top<Register>()->appBar()->showsBack());
        ui::click(ui::find<QAbstractButton>(env->top<Register>()->appBar(), "backButton"));
        QCOMPARE(env->top<Login>(), login);
        QCOMPARE(env->prefs->apiToken(), std::optional<QString>("tok-1"));
        ui::click(ui::find<QAbstractButton>(login, "examStudentLink"));
        auto* exam = qobject_cast<Screen*>(env->nav()->top());
        QVERIFY(exam && exam != login);
        QCOMPARE(exam->appBar()->title(), QStringLiteral("ຫ້ອງສອບເສັງ"));
        ui::click(ui::find<QAbstractButton>(exam->appBar(), "backButton"));
        QCOMPARE(env->top<Login>(), login);
    }

    void theLanguageRowSwitchesAtOnce() {
        Login* login = loginScreen();
        QVERIFY(login);
        ui::click(ui::find<QAbstractButton>(login, "langEnglish"));
        QCOMPARE(ui::find<QAbstractButton>(login, "loginButton")->text(), QStringLiteral("Login"));
        QCOMPARE(env->prefs->langCode(),
                 std::optional<QString>("lo"));  // the login screen stores nothing
        ui::click(ui::find<QAbstractButton>(login, "langLao"));
        QCOMPARE(ui::find<QAbstractButton>(login, "loginButton")->text(),
                 QStringLiteral("ເຂົ້າສູ່ລະບົບ"));
    }
};

SORVANE_TEST_MAIN(TestLogin)
#include "test_login.moc"
