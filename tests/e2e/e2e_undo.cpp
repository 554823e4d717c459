// Undo of a delete against the real reference server: a class room with two students is
// deleted from its screen, and the notice's Undo brings it back with both students.
#include <QtTest>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/data_table.h"
#include "common/notices.h"
#include "e2e_support.h"

class E2eUndo : public E2eSuite {
    Q_OBJECT

private Q_SLOTS:
    void undoBringsBackADeletedClassRoomWithItsStudents() {
        QVERIFY(e2e::logInTeacher(*env));
        const Json room = e2e::addClassRoom("ມ.5/1");
        QVERIFY(room.is_object());
        for (const char* code : {"ST001", "ST002"})
            QVERIFY(!e2e::addStudent(room.at("id"), code, "Ka", "Vong").is_null());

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
        const Json students = e2e::body(
            "api/liststudent", api::Form::withTeacher().add("class_room_id", room.at("id")));
        QCOMPARE(students.size(), 2u);
        QVERIFY(!env->console.contains(QStringLiteral("Wrong restore")));
    }
};

SORVANE_TEST_MAIN(E2eUndo)
#include "e2e_undo.moc"
