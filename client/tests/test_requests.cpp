#include <QThread>
#include <QtTest>

#include "classroom/requests.h"
#include "common/dialogs.h"
#include "common/records.h"
#include "student/requests.h"
#include "subject/requests.h"
#include "test_env.h"

namespace {

// One shared request as a caller sends it: which path it posts to and how to send it.
struct Sender {
    QString path;
    QStringList fields;
    std::function<void(QObject*, const Json& classRoomId, const QString&, api::ListDone)> send;
};

Sender senderFor(const QString& name) {
    if (name == "class rooms")
        return {"api/listclassroom",
                {"tokenID", "teacher_id"},
                [](QObject* c, const Json&, const QString& f, api::ListDone d) {
                    classroom::listClassRooms(c, f, std::move(d));
                }};
    if (name == "subjects")
        return {"api/listsubjectbyclassroom",
                {"tokenID", "teacher_id", "class_room_id"},
                [](QObject* c, const Json& id, const QString& f, api::ListDone d) {
                    subject::listSubjectsOfClassRoom(c, id, f, std::move(d));
                }};
    return {"api/liststudent",
            {"tokenID", "teacher_id", "class_room_id"},
            [](QObject* c, const Json& id, const QString& f, api::ListDone d) {
                student::listStudentsOfClassRoom(c, id, f, std::move(d));
            }};
}

}  // namespace

// The requests several screens send: their envelope, their shape check and the caller's
// own console message.
class TestRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> host;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->loggedIn(7, "tok-123");
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        host->show();
    }
    void cleanup() {
        host.reset();
        env.reset();
    }

    void answers_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong List of the caller"};
        for (const char* request : {"class rooms", "subjects", "students"}) {
            QTest::addRow("%s: a list of records", request)
                << request << ScriptedReply::json(Json::parse(R"([{"id": 1}, {"id": "2"}])"))
                << true << QStringList();
            QTest::addRow("%s: an empty list", request)
                << request << ScriptedReply::json(Json::array()) << true << QStringList();
            QTest::addRow("%s: server error", request)
                << request << ScriptedReply::json(Json::array(), 500) << false << wrong;
            QTest::addRow("%s: network failure", request)
                << request << ScriptedReply::networkFailure() << false << wrong;
            QTest::addRow("%s: not a list", request)
                << request << ScriptedReply::json(Json{{"id", 1}}) << false << wrong;
            QTest::addRow("%s: a list of numbers", request)
                << request << ScriptedReply::json(Json::array({1, 2})) << false << wrong;
            QTest::addRow("%s: no body", request)
                << request << ScriptedReply::empty(200) << false << QStringList();
            QTest::addRow("%s: other success status", request)
                << request << ScriptedReply::json(Json::array(), 201) << false << QStringList();
        }
    }
    void answers() {
        QFETCH(QString, request);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, delivered);
        QFETCH(QStringList, console);
        const Sender sender = senderFor(request);
        env->server.on(sender.path, reply);
        std::optional<Json> got;
        // The caller's loading dialog, held by its callback, closes however the request ends,
        // and on the UI thread: a widget closed from the network thread crashes.
        dialogs::LoadingHandle loading = dialogs::Loading(host.get());
        QPointer<Overlay> dialog = ui::overlay(host.get(), "loadingDialog");
        QVERIFY(dialog);
        auto releasedOnUiThread = std::make_shared<std::optional<bool>>();
        std::shared_ptr<int> sentinel(new int(0), [releasedOnUiThread](int* p) {
            *releasedOnUiThread = QThread::currentThread() == qApp->thread();
            delete p;
        });
        sender.send(host.get(), Json(12), QStringLiteral("Wrong List of the caller"),
                    [&got, loading, sentinel](const Json& list) { got = list; });
        loading.reset();
        sentinel.reset();
        QVERIFY(env->server.waitFor(sender.path));
        QVERIFY(ui::waitUntil([&] { return releasedOnUiThread->has_value(); }));
        QCOMPARE(**releasedOnUiThread, true);
        QVERIFY(ui::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
        QCOMPARE(env->console, console);
        QCOMPARE(got.has_value(), delivered);
        if (delivered) QCOMPARE(*got, Json::parse(reply.body.toStdString()));

        const RecordedRequest r = env->server.last(sender.path);
        QCOMPARE(r.names(), sender.fields);
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        if (sender.fields.contains("class_room_id"))
            QCOMPARE(r.value("class_room_id"), QStringLiteral("12"));
    }

    void aNullClassRoomIdIsLeftOut() {
        for (const char* request : {"subjects", "students"}) {
            const Sender sender = senderFor(request);
            env->server.on(sender.path, ScriptedReply::json(Json::array()));
            sender.send(host.get(), Json(), QStringLiteral("x"), [](const Json&) {});
            QVERIFY(env->server.waitFor(sender.path));
            QCOMPARE(env->server.last(sender.path).names(), (QStringList{"tokenID", "teacher_id"}));
        }
    }

    void aCallerThatFindsTheWrongShapeReportsItsMessage() {
        env->server.on("api/listclassroom",
                       ScriptedReply::json(Json::parse(R"([{"id": 1, "class_room_name": 5}])")));
        bool reached = false;
        classroom::listClassRooms(host.get(), QStringLiteral("Wrong List class room"),
                                  [&](const Json& list) {
                                      reached = true;
                                      classroom::classRoomNames(list);
                                  });
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QVERIFY(reached);
        QCOMPARE(env->console, QStringList{"Wrong List class room"});
    }

    void namesAndTitlesKeepTheListOrder() {
        const Json rooms = Json::parse(
            R"([{"id": 1, "class_room_name": "6B"}, {"id": 2, "class_room_name": "5A"}])");
        QCOMPARE(classroom::classRoomNames(rooms), (QStringList{"6B", "5A"}));
        const Json subjects = Json::parse(R"([{"id": "1", "title": "Maths"}, {"title": "Lao"}])");
        QCOMPARE(subject::subjectTitles(subjects), (QStringList{"Maths", "Lao"}));
        QVERIFY_THROWS_EXCEPTION(records::WrongShape,
                                 subject::subjectTitles(Json::parse(R"([{"id": 1}])")));
    }

    void anAnswerAfterTheCallerIsGoneIsDropped() {
        env->server.on("api/listclassroom", ScriptedReply::json(Json::array()).heldBack());
        auto* caller = new QObject;
        bool reached = false;
        classroom::listClassRooms(caller, QStringLiteral("x"),
                                  [&](const Json&) { reached = true; });
        QVERIFY(env->server.waitFor("api/listclassroom"));
        delete caller;
        QVERIFY(env->server.releaseOne("api/listclassroom"));
        QVERIFY(env->settle());
        QVERIFY(!reached);
    }
};

SORVANE_TEST_MAIN(TestRequests)
#include "test_requests.moc"
