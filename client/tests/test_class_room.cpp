#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "student/student.h"
#include "test_env.h"

namespace {

const char* const kRooms = R"([{"id": 3, "class_room_name": "5A", "count_student": 30},
                               {"id": 4, "class_room_name": "6B", "count_student": "12"}])";

ScriptedReply rooms() { return ScriptedReply::json(Json::parse(kRooms)); }

}  // namespace

class TestClassRoom : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    ClassRoom* open(bool waitForList = true) {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new ClassRoom;
        env->nav()->push(screen);
        if (waitForList && !ui::waitUntil([&] { return screen->listClassRoom().has_value(); }))
            return nullptr;
        return screen;
    }
    TextField* input(ClassRoom* s) { return ui::find<TextField>(s, "className"); }
    QAbstractButton* button(ClassRoom* s) { return ui::find<QAbstractButton>(s, "addButton"); }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", rooms());
    }
    void cleanup() { env.reset(); }

    void opensWithTheListOfTheTeacher() {
        env->server.once("api/listclassroom", rooms().after(150));
        ClassRoom* screen = open(false);
        QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(ui::waitUntil([&] { return screen->listClassRoom().has_value(); }));
        QVERIFY(!ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        QVERIFY(screen->table()->isVisible());
        const RecordedRequest r = env->server.last("api/listclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(ui::rows(screen->table()),
                 (QList<QStringList>{{"5A", "30", ""}, {"6B", "12", ""}}));
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Class room"));
        QCOMPARE(screen->table()->headerText(0), QStringLiteral("Class room"));
        QCOMPARE(screen->table()->headerText(1), QStringLiteral("Students"));
        QCOMPARE(button(screen)->text(), QStringLiteral("Add"));
        QVERIFY(env->console.isEmpty());
    }

    void anEmptyListShowsTheHeaderAlone() {
        env->server.on("api/listclassroom", ScriptedReply::json(Json::array()));
        ClassRoom* screen = open();
        QVERIFY(screen);
        QVERIFY(screen->table()->isVisible());
        QCOMPARE(screen->table()->rowCount(), 0);
    }

    void failedLoadsKeepWhatIsShown_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong List class room"};
        QTest::newRow("server error") << ScriptedReply::json(Json{{"error", "no"}}, 500) << wrong;
        QTest::newRow("network failure") << ScriptedReply::networkFailure() << wrong;
        QTest::newRow("not a list") << ScriptedReply::json(Json{{"id", 1}}) << wrong;
        QTest::newRow("a list of numbers") << ScriptedReply::json(Json::array({1, 2})) << wrong;
        QTest::newRow("no body") << ScriptedReply::empty(200) << QStringList();
        QTest::newRow("other success status")
            << ScriptedReply::json(Json::array(), 201) << QStringList();
    }
    void failedLoadsKeepWhatIsShown() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        // Standing replies: the network stack may send a request again on a dropped connection.
        env->server.on("api/listclassroom", reply);
        ClassRoom* screen = open(false);
        QVERIFY(env->server.waitFor("api/listclassroom"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        // The first load failed: the spinner stays.
        QVERIFY(!screen->listClassRoom());
        QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        env->server.on("api/listclassroom", rooms());
        screen->listDataClassRoom();
        QVERIFY(ui::waitUntil([&] { return screen->listClassRoom().has_value(); }));
        // A later failed reload keeps the last list on screen.
        env->console.clear();
        env->server.on("api/listclassroom", reply);
        const int sent = env->server.countFor("api/listclassroom");
        screen->listDataClassRoom();
        QVERIFY(env->server.waitFor("api/listclassroom", sent + 1));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QCOMPARE(screen->table()->rowCount(), 2);
        QVERIFY(screen->table()->isVisible());
    }

    void addingPutsTheNewClassRoomOnTop() {
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->server.once("api/addclassroom",
                         ScriptedReply::json(
                             Json{{"id", 9}, {"class_room_name", "ມ.1/1"}, {"count_student", 0}}));
        input(screen)->setText("ມ.1/1");                          // key clicks are ASCII only
        QTest::keyClick(input(screen)->input(), Qt::Key_Return);  // as the button does
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 3; }));
        const RecordedRequest r = env->server.last("api/addclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_name"}));
        QCOMPARE(r.value("class_room_name"), QStringLiteral("ມ.1/1"));
        QCOMPARE(ui::rows(screen->table()).first(), (QStringList{"ມ.1/1", "0", ""}));
        QCOMPARE(input(screen)->text(), QString());
        QCOMPARE(env->server.countFor("api/listclassroom"), 1);  // no reload
    }

    void anEmptyNameIsRefusedAndNothingIsSent() {
        ClassRoom* screen = open();
        QVERIFY(screen);
        ui::click(button(screen));
        QCOMPARE(input(screen)->errorText(), QStringLiteral("ກະລຸນາປ້ອນຊື່ຫ້ອງຮຽນ"));
        env->translation.switchLang("en");
        QCOMPARE(input(screen)->errorText(), QStringLiteral("Please enter class room"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/addclassroom"), 0);
    }

    void failedAddsKeepTheInput_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong add class room"};
        QTest::newRow("refused") << ScriptedReply::json(Json{{"error", "taken"}}, 409) << wrong;
        QTest::newRow("not a record") << ScriptedReply::json(Json::array({1})) << wrong;
        QTest::newRow("no body") << ScriptedReply::empty(200) << QStringList();
    }
    void failedAddsKeepTheInput() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->server.once("api/addclassroom", reply);
        ui::type(input(screen), "7C");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addclassroom"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QCOMPARE(input(screen)->text(), QStringLiteral("7C"));
        QCOMPARE(screen->table()->rowCount(), 2);
    }

    void anAddBeforeTheListLoadedCannotBeShown() {
        env->server.once("api/listclassroom", ScriptedReply::json({}, 500));
        ClassRoom* screen = open(false);
        QVERIFY(env->server.waitFor("api/listclassroom"));
        env->server.once("api/addclassroom",
                         ScriptedReply::json(Json{{"id", 9}, {"class_room_name", "7C"}}));
        ui::type(input(screen), "7C");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addclassroom"));
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 2; }));
        QCOMPARE(env->console, (QStringList{"Wrong List class room", "Wrong add class room"}));
        QVERIFY(!screen->listClassRoom());
    }

    void editingRenamesAndReloads() {
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::clickCell(screen->table(), 1, 2, 1);
        QCOMPARE(input(screen)->text(), QStringLiteral("6B"));
        QVERIFY(screen->editing());
        QCOMPARE(screen->editingId(), 4);
        QCOMPARE(button(screen)->text(), QStringLiteral("Edit"));
        // Another row's edit symbol switches to that row.
        ui::clickCell(screen->table(), 0, 2, 1);
        QCOMPARE(input(screen)->text(), QStringLiteral("5A"));
        QCOMPARE(screen->editingId(), 3);

        env->server.once("api/editclassroom", ScriptedReply::json({{"ok", 1}}, 500));
        ui::type(input(screen), "5A-2");
        ui::click(button(screen));
        QVERIFY(
            ui::waitUntil([&] { return env->console == QStringList{"Wrong edit class room"}; }));
        QVERIFY(screen->editing());
        QCOMPARE(input(screen)->text(), QStringLiteral("5A-2"));

        env->server.once("api/editclassroom", ScriptedReply::json(Json{{"id", 3}}));
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return !screen->editing(); }));
        const RecordedRequest r = env->server.last("api/editclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_name", "id"}));
        QCOMPARE(r.value("class_room_name"), QStringLiteral("5A-2"));
        QCOMPARE(r.value("id"), QStringLiteral("3"));
        QCOMPARE(input(screen)->text(), QString());
        QCOMPARE(button(screen)->text(), QStringLiteral("Add"));
        QVERIFY(env->server.waitFor("api/listclassroom", 2));
    }

    void deletingARowBeingEditedKeepsTheEditState() {
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->server.on("api/deleteclassroom", ScriptedReply::json(Json{{"deleted", 4}}));
        ui::clickCell(screen->table(), 1, 2, 1);
        ui::clickCell(screen->table(), 1, 2, 0);
        QVERIFY(env->server.waitFor("api/deleteclassroom"));
        const RecordedRequest d = env->server.last("api/deleteclassroom");
        QCOMPARE(d.names(), (QStringList{"tokenID", "teacher_id", "id"}));
        QCOMPARE(d.value("id"), QStringLiteral("4"));
        QVERIFY(env->server.waitFor("api/listclassroom", 2));
        QCOMPARE(env->console, QStringList{R"({"deleted":4})"});
        QVERIFY(screen->editing());
        QCOMPARE(screen->editingId(), 4);
        env->server.once("api/editclassroom", ScriptedReply::json(Json{{"id", 4}}));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/editclassroom"));
        QCOMPARE(env->server.last("api/editclassroom").value("id"), QStringLiteral("4"));
        QCOMPARE(env->server.last("api/editclassroom").value("class_room_name"),
                 QStringLiteral("6B"));
    }

    void aFailedDeleteOnlyReports() {
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->server.once("api/deleteclassroom", ScriptedReply::json({}, 403));
        ui::clickCell(screen->table(), 0, 2, 0);
        QVERIFY(
            ui::waitUntil([&] { return env->console == QStringList{"Wrong delete class room"}; }));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/listclassroom"), 1);
    }

    void rowsWhoseIdOrNameCannotBeUsedDoNothing() {
        env->server.on(
            "api/listclassroom",
            ScriptedReply::json(Json::parse(
                R"([{"id": "3", "class_room_name": "5A"}, {"id": 4, "class_room_name": 44}])")));
        ClassRoom* screen = open();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 0, 2, 0);
        ui::clickCell(screen->table(), 0, 2, 1);
        ui::clickCell(screen->table(), 1, 2, 1);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/deleteclassroom"), 0);
        QVERIFY(!screen->editing());
        QCOMPARE(input(screen)->text(), QString());
    }

    void theStudentsButtonOpensTheClassRoomsStudents() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::array()));
        ClassRoom* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::clickCell(screen->table(), 1, 1);
        auto* student = env->top<Student>();
        QVERIFY(student);
        QCOMPARE(student->data(), Json::parse(kRooms).at(1));
        QCOMPARE(student->appBar()->title(), QStringLiteral("Class Room - 6B"));
        QVERIFY(student->appBar()->showsBack());
        QVERIFY(!student->appBar()->showsMenu());
        ui::click(ui::find<QAbstractButton>(student->appBar(), "backButton"));
        QCOMPARE(env->top<ClassRoom>(), screen);
    }
};

SORVANE_TEST_MAIN(TestClassRoom)
#include "test_class_room.moc"
