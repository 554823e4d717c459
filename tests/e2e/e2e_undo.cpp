// Undo of a delete against the real reference server: a class room with two students is
// deleted from its screen, and the notice's Undo brings it back with both students.
#include <QTemporaryDir>
#include <QtTest>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/api.h"
#include "common/data_table.h"
#include "common/notices.h"
#include "config/config.h"
#include "server_process.h"
#include "test_env.h"

class E2eUndo : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<TestEnv> env;

    // One request, waited for; the body of a 200 answer, or null (and a warning).
    Json call(const QString& path, const api::Form& form) {
        std::optional<api::Reply> reply;
        QObject context;
        api::post(&context, path, form, [&](const api::Reply& r) { reply = r; });
        if (!ui::waitUntil([&] { return reply.has_value(); }, 15000) || reply->status != 200) {
            qWarning("%s answered %d: %s", qPrintable(path), reply ? reply->status : 0,
                     reply ? qPrintable(reply->errorText) : "");
            return Json();
        }
        return reply->body;
    }
    QString token() {
        std::optional<api::Reply> reply;
        QObject context;
        api::get(&context, QStringLiteral("api/apitoken"), [&](const api::Reply& r) { reply = r; });
        if (!ui::waitUntil([&] { return reply.has_value(); }, 15000)) return {};
        return json::textOf(reply->body).trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(server.start(dir.path()));
    }
    void init() {
        env = std::make_unique<TestEnv>();
        config::setServerAddress(server.address());
    }
    void cleanup() { env.reset(); }

    void undoBringsBackADeletedClassRoomWithItsStudents() {
        const QString t = token();
        QVERIFY(!t.isEmpty());
        QVERIFY(!call("api/submitsignup", api::Form()
                                              .add("tokenID", json::toStd(t))
                                              .add("first_name", "Noy")
                                              .add("last_name", "Phommachanh")
                                              .add("phone_number", "02055555555")
                                              .add("email", "noy@example.com")
                                              .add("username", "noy")
                                              .add("password", "a long secret"))
                     .is_null());
        const Json me = call("api/login", api::Form()
                                              .add("tokenID", json::toStd(t))
                                              .add("username", "noy")
                                              .add("password", "a long secret"));
        QVERIFY(me.is_object());
        env->loggedIn(me.at("id").get<qint64>(), t);
        const Json room =
            call("api/addclassroom", api::Form::withTeacher().add("class_room_name", "ມ.5/1"));
        QVERIFY(room.is_object());
        for (const char* code : {"ST001", "ST002"}) {
            QVERIFY(!call("api/addstudent", api::Form::withToken()
                                                .add("student_code", code)
                                                .add("first_name", "Ka")
                                                .add("last_name", "Vong")
                                                .add("class_room_id", room.at("id")))
                         .is_null());
        }

        env->startApp();
        auto* screen = new ClassRoom;
        env->nav()->push(screen);
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 1; }, 15000));
        QCOMPARE(ui::rows(screen->table()), (QList<QStringList>{{"ມ.5/1", "2", ""}}));
        ui::clickCell(screen->table(), 0, 2, 0);
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 0; }, 15000));

        auto* undo = ui::find<QAbstractButton>(env->app()->notices(), "noticeAction");
        QVERIFY(ui::waitUntil([&] { return undo->isVisible(); }));
        ui::click(undo);
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 1; }, 15000));
        QCOMPARE(ui::rows(screen->table()), (QList<QStringList>{{"ມ.5/1", "2", ""}}));
        const Json students =
            call("api/liststudent", api::Form::withTeacher().add("class_room_id", room.at("id")));
        QCOMPARE(students.size(), 2u);
        QVERIFY(!env->console.contains(QStringLiteral("Wrong restore")));
    }
};

SORVANE_TEST_MAIN(E2eUndo)
#include "e2e_undo.moc"
