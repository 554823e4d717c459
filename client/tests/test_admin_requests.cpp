#include <QTemporaryDir>
#include <QtTest>

#include "classroom/requests.h"
#include "common/prefs.h"
#include "login/login_requests.h"
#include "register/signup_requests.h"
#include "student/requests.h"
#include "subject/requests.h"
#include "test_env.h"

Q_DECLARE_METATYPE(login::LoginFailure::Kind)
Q_DECLARE_METATYPE(student::ImportAnswer::Outcome)
Q_DECLARE_METATYPE(std::optional<signup::Policy>)
Q_DECLARE_METATYPE(std::optional<qint64>)

// The area layer of the login, sign-up, class room, student and subject screens, without
// the screens: what each answer means, and what a record that cannot be used gives.
class TestAdminRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QObject> context;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        context = std::make_unique<QObject>();
    }
    void cleanup() {
        context.reset();
        env.reset();
    }

    void aTokenIsStoredOnlyFromATextAnswerOf200_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("stored");
        QTest::newRow("text") << ScriptedReply::text("tok-new") << true;
        QTest::newRow("a JSON text") << ScriptedReply::json(Json("tok-new")) << true;
        QTest::newRow("a JSON object") << ScriptedReply::json(Json{{"token", "tok-new"}}) << false;
        QTest::newRow("a JSON list") << ScriptedReply::json(Json::array({"tok-new"})) << false;
        QTest::newRow("another success status") << ScriptedReply::text("tok-new", 201) << false;
        QTest::newRow("no body") << ScriptedReply::empty(200) << false;
        QTest::newRow("server error") << ScriptedReply::text("tok-new", 500) << false;
        QTest::newRow("no connection") << ScriptedReply::networkFailure() << false;
    }
    void aTokenIsStoredOnlyFromATextAnswerOf200() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, stored);
        env->prefs->setApiToken(QStringLiteral("tok-old"));
        env->server.on("api/apitoken", reply);
        std::optional<bool> said;
        login::fetchApiToken(context.get(), [&](bool ok) { said = ok; });
        QVERIFY(ui::waitUntil([&] { return said.has_value(); }));
        QCOMPARE(*said, stored);
        QCOMPARE(env->prefs->apiToken().value_or(QString()),
                 QString::fromLatin1(stored ? "tok-new" : "tok-old"));
        QCOMPARE(env->console, stored ? QStringList() : QStringList{"Errors api token"});
        QCOMPARE(env->server.last("api/apitoken").method, QByteArray("GET"));
    }

    void aTokenAnsweredAfterItsCallerHasGoneIsDropped() {
        env->prefs->setApiToken(QStringLiteral("tok-old"));
        env->server.on("api/apitoken", ScriptedReply::text("tok-late").heldBack());
        bool ran = false;
        login::fetchApiToken(context.get(), [&](bool) { ran = true; });
        QVERIFY(env->server.waitFor("api/apitoken"));
        context.reset();
        QVERIFY(env->server.releaseOne("api/apitoken"));
        QVERIFY(env->settle());
        QVERIFY(!ran);
        QCOMPARE(env->prefs->apiToken().value_or(QString()), QStringLiteral("tok-old"));
    }

    void loginAnswers_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("tokenRefused");
        QTest::addColumn<login::LoginFailure::Kind>("kind");
        QTest::addColumn<std::optional<qint64>>("retryAfter");
        QTest::addColumn<QStringList>("console");
        using K = login::LoginFailure::Kind;
        const QStringList wrong{"Wrong Login"};
        const std::optional<qint64> none;
        QTest::newRow("a teacher") << ScriptedReply::json(Json{{"id", 9}, {"first_name", "Noy"}})
                                   << true << false << K::WrongPassword << none << QStringList();
        QTest::newRow("an id in a text")
            << ScriptedReply::json(Json{{"id", "9"}, {"first_name", "Noy"}}) << false << false
            << K::WrongPassword << none << wrong;
        QTest::newRow("no id") << ScriptedReply::json(Json{{"user", 9}, {"first_name", "Noy"}})
                               << false << false << K::WrongPassword << none << wrong;
        QTest::newRow("one key only") << ScriptedReply::json(Json{{"id", 9}}) << false << false
                                      << K::WrongPassword << none << QStringList();
        QTest::newRow("another success status")
            << ScriptedReply::json(Json{{"id", 9}, {"first_name", "Noy"}}, 201) << false << false
            << K::WrongPassword << none << QStringList();
        QTest::newRow("no body") << ScriptedReply::empty(200) << false << false << K::WrongPassword
                                 << none << wrong;
        QTest::newRow("wrong password")
            << ScriptedReply::json(Json{{"error", "wrong"}, {"code", "login_refused"}}, 401)
            << false << true << K::WrongPassword << none << wrong;
        QTest::newRow("page open too long")
            << ScriptedReply::json(Json{{"error", "old"}, {"code", "login_screen_expired"}}, 401)
            << false << true << K::PageExpired << none << wrong;
        QTest::newRow("too many, with seconds")
            << ScriptedReply::json(Json{{"error", "wait"}}, 429).withHeader("Retry-After", " 30 ")
            << false << false << K::TooManyAttempts << std::optional<qint64>(30) << wrong;
        QTest::newRow("too many, with a date")
            << ScriptedReply::json(Json{{"error", "wait"}}, 429)
                   .withHeader("Retry-After", "Fri, 25 Dec 2026 10:00:00 GMT")
            << false << false << K::TooManyAttempts << none << wrong;
        QTest::newRow("server fault") << ScriptedReply::json(Json{{"error", "db"}}, 503) << false
                                      << false << K::ServerFault << none << wrong;
        QTest::newRow("no connection")
            << ScriptedReply::networkFailure() << false << false << K::Unreachable << none << wrong;
    }
    void loginAnswers() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, loggedIn);
        QFETCH(bool, tokenRefused);
        QFETCH(login::LoginFailure::Kind, kind);
        QFETCH(std::optional<qint64>, retryAfter);
        QFETCH(QStringList, console);
        env->prefs->setApiToken(QStringLiteral("tok-1"));
        env->server.on("api/login", reply);
        std::optional<login::LoginAnswer> answer;
        login::submitLogin(context.get(), QStringLiteral("noy "), QStringLiteral("pa ss"),
                           [&](const login::LoginAnswer& a) { answer = a; });
        QVERIFY(ui::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(answer->loggedIn, loggedIn);
        QCOMPARE(answer->tokenRefused, tokenRefused);
        if (!loggedIn) {
            QCOMPARE(answer->failure.kind(), kind);
            QCOMPARE(answer->failure.retryAfterSeconds(), retryAfter);
        }
        QCOMPARE(env->console, console);
        QCOMPARE(env->prefs->userId(), loggedIn ? std::optional<qint64>(9) : std::nullopt);
        if (loggedIn) QCOMPARE(Json::parse(env->prefs->user()->toStdString()), answerBody(reply));
        QVERIFY(!env->prefs->user() || loggedIn);

        const RecordedRequest r = env->server.last("api/login");
        QCOMPARE(r.names(), (QStringList{"tokenID", "username", "password"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-1"));
        QCOMPARE(r.value("username"), QStringLiteral("noy "));
        QCOMPARE(r.value("password"), QStringLiteral("pa ss"));
    }

    void logoutSendsTheTokenAndForgetsTheAnswer() {
        env->prefs->setApiToken(QStringLiteral("tok-1"));
        env->server.on("api/logout", ScriptedReply::json(Json{{"error", "x"}}, 500));
        login::logout();
        QVERIFY(env->server.waitFor("api/logout"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.last("api/logout").names(), QStringList{"tokenID"});
        QCOMPARE(env->console, QStringList());
    }

    void signUpPolicies_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<std::optional<signup::Policy>>("policy");
        using P = signup::Policy;
        QTest::newRow("code") << ScriptedReply::json(Json{{"signup", "code"}})
                              << std::optional<P>(P::Code);
        QTest::newRow("closed") << ScriptedReply::json(Json{{"signup", "closed"}})
                                << std::optional<P>(P::Closed);
        QTest::newRow("open") << ScriptedReply::json(Json{{"signup", "open"}})
                              << std::optional<P>(P::Open);
        QTest::newRow("unknown") << ScriptedReply::json(Json{{"signup", "invite"}})
                                 << std::optional<P>(P::Open);
        QTest::newRow("not a text")
            << ScriptedReply::json(Json{{"signup", 1}}) << std::optional<P>(P::Open);
        QTest::newRow("missing") << ScriptedReply::json(Json::object())
                                 << std::optional<P>(P::Open);
        QTest::newRow("a list") << ScriptedReply::json(Json::array({"closed"}))
                                << std::optional<P>();
        QTest::newRow("older server")
            << ScriptedReply::json(Json{{"error", "unknown"}}, 404) << std::optional<P>();
        QTest::newRow("another success status")
            << ScriptedReply::json(Json{{"signup", "closed"}}, 202) << std::optional<P>();
    }
    void signUpPolicies() {
        QFETCH(ScriptedReply, reply);
        QFETCH(std::optional<signup::Policy>, policy);
        env->server.on("api/signupsettings", reply);
        std::optional<signup::Policy> got;
        signup::loadSettings(context.get(), [&](signup::Policy p) { got = p; });
        QVERIFY(env->server.waitFor("api/signupsettings"));
        QVERIFY(env->settle());
        QCOMPARE(got, policy);
        QCOMPARE(env->server.last("api/signupsettings").method, QByteArray("GET"));
    }

    void aSignUpSendsTheCodeOnlyWhenItHasOne() {
        env->prefs->setApiToken(QStringLiteral("tok-1"));
        env->server.on("api/submitsignup", ScriptedReply::json(Json{{"id", 3}}));
        const QStringList fields{"tokenID", "first_name", "last_name", "phone_number",
                                 "email",   "username",   "password"};
        for (const bool withCode : {false, true}) {
            signup::Teacher t{"Noy", "Lao", "020", "a@b", "noy", "pw", std::nullopt};
            if (withCode) t.signUpCode = QStringLiteral("SCH-1");
            int done = 0;
            signup::submitSignUp(context.get(), t, [&] { ++done; });
            QVERIFY(ui::waitUntil([&] { return done == 1; }));
            const RecordedRequest r = env->server.last("api/submitsignup");
            QCOMPARE(r.names(), withCode ? fields + QStringList{"signup_code"} : fields);
            if (withCode) QCOMPARE(r.value("signup_code"), QStringLiteral("SCH-1"));
            QCOMPARE(r.value("phone_number"), QStringLiteral("020"));
        }
    }

    void recordsThatCannotFillAForm_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("read");
        const auto row = [](const char* name, const char* kind, const char* record, bool read) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(record) << read;
        };
        row("class room", "classroom", R"({"id": 4, "class_room_name": "5A"})", true);
        row("class room: id in a text", "classroom", R"({"id": "4", "class_room_name": "5A"})",
            false);
        row("class room: number name", "classroom", R"({"id": 4, "class_room_name": 5})", false);
        row("class room: no name", "classroom", R"({"id": 4})", false);
        row("student", "student",
            R"({"id": 2, "student_code": "S1", "first_name": "Noy", "last_name": "K"})", true);
        row("student: code a number", "student",
            R"({"id": 2, "student_code": 11, "first_name": "Noy", "last_name": "K"})", false);
        row("student: no last name", "student",
            R"({"id": 2, "student_code": "S1", "first_name": "Noy"})", false);
        row("student: id in a text", "student",
            R"({"id": "2", "student_code": "S1", "first_name": "Noy", "last_name": "K"})", false);
        const char* subject =
            R"({"id": "%1", "title": "Maths", "score_class_room": "10", "score_activity": "20",
                "score_exam": "70", "classRoom": {"id": 4, "class_room_name": "5A"}})";
        row("subject: id in a text", "subject", QByteArray(subject).replace("%1", "6"), true);
        row("subject: id not digits", "subject", QByteArray(subject).replace("%1", "six"), false);
        row("subject: weight a number", "subject",
            R"({"id": 6, "title": "Maths", "score_class_room": 10, "score_activity": "20",
                "score_exam": "70", "classRoom": {"id": 4, "class_room_name": "5A"}})",
            false);
        row("subject: no class room", "subject",
            R"({"id": 6, "title": "Maths", "score_class_room": "10", "score_activity": "20",
                "score_exam": "70"})",
            false);
        row("not a record", "subject", R"([1, 2])", false);
    }
    void recordsThatCannotFillAForm() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, record);
        QFETCH(bool, read);
        const Json r = Json::parse(record.toStdString());
        if (kind == "classroom") {
            const auto got = classroom::readClassRoomName(r);
            QCOMPARE(got.has_value(), read);
            if (read) QCOMPARE(got->id, qint64(4));
            if (read) QCOMPARE(got->name, QStringLiteral("5A"));
        } else if (kind == "student") {
            const auto got = student::readStudent(r);
            QCOMPARE(got.has_value(), read);
            if (read) {
                QCOMPARE(got->id, qint64(2));
                QCOMPARE(got->studentCode, QStringLiteral("S1"));
                QCOMPARE(got->firstName, QStringLiteral("Noy"));
                QCOMPARE(got->lastName, QStringLiteral("K"));
            }
        } else {
            const auto got = subject::readSubject(r);
            QCOMPARE(got.has_value(), read);
            if (read) {
                QCOMPARE(got->id, qint64(6));
                QCOMPARE(got->title, QStringLiteral("Maths"));
                QCOMPARE(got->scoreClassRoom, QStringLiteral("10"));
                QCOMPARE(got->scoreActivity, QStringLiteral("20"));
                QCOMPARE(got->scoreExam, QStringLiteral("70"));
                QCOMPARE(got->classRoomName, QStringLiteral("5A"));
            }
        }
    }

    void theLastClassRoomOfANameGivesTheId() {
        const Json rooms = Json::parse(R"([{"id": 1, "class_room_name": "5A"},
                                          {"id": 2, "class_room_name": "6B"},
                                          {"id": "3", "class_room_name": "5A"}])");
        QCOMPARE(classroom::lastIdNamed(rooms, QStringLiteral("5A")), Json("3"));
        QCOMPARE(classroom::lastIdNamed(rooms, QStringLiteral("6B")), Json(2));
        QVERIFY(classroom::lastIdNamed(rooms, QStringLiteral("7C")).is_null());
        const Json broken = Json::parse(R"([{"id": 1, "class_room_name": 5}])");
        QVERIFY(classroom::lastIdNamed(broken, QStringLiteral("5")).is_null());
        QCOMPARE(classroom::idOf(Json{{"id", 8}}), Json(8));
        QVERIFY(classroom::idOf(Json::array({8})).is_null());
        QCOMPARE(classroom::nameOf(Json{{"class_room_name", "5A"}}), QStringLiteral("5A"));
        QCOMPARE(classroom::nameOf(Json{{"class_room_name", 5}}), QStringLiteral("5"));
    }

    void tablesShowEveryValueAsItsText() {
        const Json student = Json::parse(
            R"({"id": 2, "student_code": 1001, "first_name": "Noy", "last_name": "Keo"})");
        QCOMPARE(student::codeOf(student), QStringLiteral("1001"));
        QCOMPARE(student::fullNameOf(student), QStringLiteral("Noy Keo"));
        const Json subject = Json::parse(
            R"({"id": 6, "title": "Maths", "score_class_room": 10, "score_activity": "20",
                "score_exam": 70.5, "classRoom": {"class_room_name": "5A", "count_student": 31}})");
        QCOMPARE(subject::titleOf(subject), QStringLiteral("Maths"));
        QCOMPARE(subject::scoreClassRoomOf(subject), QStringLiteral("10"));
        QCOMPARE(subject::scoreActivityOf(subject), QStringLiteral("20"));
        QCOMPARE(subject::scoreExamOf(subject), QStringLiteral("70.5"));
        QCOMPARE(classroom::nameOf(subject::classRoomOf(subject)), QStringLiteral("5A"));
        QCOMPARE(classroom::studentCountOf(subject::classRoomOf(subject)), QStringLiteral("31"));
        QVERIFY(subject::classRoomOf(Json{{"title", "Lao"}}).is_null());
    }

    void aSubjectWithoutItsClassRoomMakesTheListWrong() {
        env->loggedIn();
        env->server.on("api/listsubject", ScriptedReply::json(Json::parse(R"([
            {"id": 1, "title": "Maths", "classRoom": {"id": 4, "class_room_name": "5A"}},
            {"id": 2, "title": "Lao", "classRoom": null}])")));
        bool delivered = false;
        subject::listSubjects(context.get(), QStringLiteral("Wrong List subject"),
                              [&](const Json&) { delivered = true; });
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, QStringList{"Wrong List subject"});
        QVERIFY(!delivered);
        QCOMPARE(env->server.last("api/listsubject").names(),
                 (QStringList{"tokenID", "teacher_id"}));
    }

    void aChangeWhoseScreenFindsTheWrongShapeReportsItsMessage() {
        env->loggedIn();
        env->server.on("api/addclassroom", ScriptedReply::json(Json::array({1})));
        env->server.on("api/addstudent", ScriptedReply::json(Json{{"id", 5}}));
        bool reached = false;
        // Not a record: the screen is not even asked.
        classroom::addClassRoom(context.get(), QStringLiteral("5A"),
                                [&](const Json&) { reached = true; });
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 1; }));
        QVERIFY(!reached);
        // A record the screen cannot show (no list yet) is the request's failure too.
        student::addStudent(context.get(), {"S1", "Noy", "K", Json(4)}, [&](const Json&) {
            reached = true;
            throw std::runtime_error("nowhere to show it");
        });
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 2; }));
        QVERIFY(reached);
        QCOMPARE(env->console, (QStringList{"Wrong add class room", "Wrong add student"}));
        QCOMPARE(
            env->server.last("api/addstudent").names(),
            (QStringList{"tokenID", "student_code", "first_name", "last_name", "class_room_id"}));
    }

    void importOutcomes_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<student::ImportAnswer::Outcome>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("consoleLines");
        using O = student::ImportAnswer::Outcome;
        QTest::newRow("imported") << ScriptedReply::json(Json{{"imported", 3}}) << O::Imported
                                  << QString() << 0;
        QTest::newRow("another success status")
            << ScriptedReply::json(Json{{"imported", 3}}, 202) << O::Unchanged << QString() << 0;
        QTest::newRow("no body") << ScriptedReply::empty(200) << O::Unchanged << QString() << 0;
        QTest::newRow("no connection")
            << ScriptedReply::networkFailure() << O::Unreachable << QString() << 2;
        QTest::newRow("busy") << ScriptedReply::json(Json{{"error", "busy"}}, 503) << O::Busy
                              << QString() << 2;
        QTest::newRow("server fault")
            << ScriptedReply::json(Json{{"error", "db"}}, 500) << O::ServerFault << QString() << 2;
        QTest::newRow("a cell refused")
            << ScriptedReply::json(Json{{"error", "Row 7: last_name is empty"},
                                        {"code", "import_refused"},
                                        {"reason", "empty"},
                                        {"row", 7},
                                        {"column", "last_name"}},
                                   422)
            << O::Refused << QStringLiteral("Row 7: the last name is empty.") << 2;
        QTest::newRow("a reason not known here")
            << ScriptedReply::json(Json{{"error", "Something new"},
                                        {"code", "import_refused"},
                                        {"reason", "brand_new"}},
                                   422)
            << O::Refused << QStringLiteral("Something new") << 2;
        QTest::newRow("a text refusal") << ScriptedReply::text("bad file", 422) << O::Refused
                                        << QStringLiteral("bad file") << 2;
        QTest::newRow("a page for a refusal")
            << ScriptedReply::text("<html>bad</html>", 422) << O::Refused << QString() << 2;
    }
    void importOutcomes() {
        QFETCH(ScriptedReply, reply);
        QFETCH(student::ImportAnswer::Outcome, outcome);
        QFETCH(QString, reason);
        QFETCH(int, consoleLines);
        env->translation.switchLang(QStringLiteral("en"));
        env->prefs->setApiToken(QStringLiteral("tok-1"));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("class.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 sheet");
        file.close();
        env->server.on("api/importcsv", reply);
        std::optional<student::ImportAnswer> answer;
        student::importStudents(context.get(), Json(4), QStringLiteral("class.xlsx"),
                                file.fileName(),
                                [&](const student::ImportAnswer& a) { answer = a; });
        QVERIFY(ui::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(answer->outcome, outcome);
        QCOMPARE(answer->reason, reason);
        QCOMPARE(env->console.size(), consoleLines);
        if (consoleLines) QCOMPARE(env->console.last(), QStringLiteral("Wrong import csv student"));
        const RecordedRequest r = env->server.last("api/importcsv");
        QCOMPARE(r.names(), (QStringList{"tokenID", "class_room_id", "upfile"}));
        QCOMPARE(r.part("upfile")->fileName, QStringLiteral("class.xlsx"));
        QCOMPARE(r.part("upfile")->value, QByteArray("PK\x03\x04 sheet"));
    }

private:
    static Json answerBody(const ScriptedReply& reply) {
        return Json::parse(reply.body.toStdString());
    }
};

SORVANE_TEST_MAIN(TestAdminRequests)
#include "test_admin_requests.moc"
