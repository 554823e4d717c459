#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "absent/absent.h"
#include "absent/absent_history.h"
#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "common/theme.h"
#include "config/config.h"
#include "test_env.h"

namespace {

// Two class rooms share the name "5A" and two subjects the title "Maths": the later
// record of each is the one chosen.
const char* const kRooms =
    R"([{"id": 3, "class_room_name": "5A"}, {"id": 4, "class_room_name": "6B"},
                               {"id": 8, "class_room_name": "5A"}])";
const char* const kSubjects = R"([
  {"id": "21", "title": "Maths", "classRoom": {"id": 8, "class_room_name": "5A"}},
  {"id": "22", "title": "English", "classRoom": {"id": 8, "class_room_name": "5A"}},
  {"id": "23", "title": "Maths", "classRoom": {"id": 8, "class_room_name": "5A"}}])";
// Noy's id comes as text, and one of her keys is null.
const char* const kStudents = R"([
  {"id": 11, "student_code": "ST001", "first_name": "Somphone", "last_name": "Keo"},
  {"id": "12", "student_code": "ST002", "first_name": "Noy", "last_name": "Phom", "phone": null},
  {"id": 13, "student_code": 1003, "first_name": "Bounmy", "last_name": "Sy"},
  {"id": 14, "student_code": "ST004", "first_name": "Kham", "last_name": "La"}])";
// Somphone came; Noy did not, with a reason; Bounmy's "absent" is the text "1", which is
// not a 1; Kham has no row.
const char* const kRows = R"([
  {"id": 1, "student_id": 11, "date": "2026-12-24", "absent": 1, "reason": 0},
  {"id": 2, "student_id": 12, "date": "2026-12-24", "absent": 0, "reason": 1},
  {"id": 3, "student_id": "13", "date": "2026-12-24", "absent": "1", "reason": 0}])";

enum Col { CheckName = 0, Reason = 1, FullName = 2, History = 3 };

Json row(qint64 student, int absent, int reason) {
    return Json{{"id", student},
                {"student_id", student},
                {"date", "2026-12-24"},
                {"absent", absent},
                {"reason", reason}};
}

Json editAnswer(qint64 student) {
    return Json{{"student_id", student}, {"date", "2026-12-24"}, {"absent", 0}, {"reason", 0}};
}

}  // namespace

class TestAbsent : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Absent* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Absent;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] { return !screen->classRoomNames().isEmpty(); })) return nullptr;
        return screen;
    }
    void choose(DropdownField* dropdown, int index) {
        QComboBox* combo = dropdown->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    bool loadingOpen(Absent* s) { return ui::overlay(s, "loadingDialog") != nullptr; }
    // Class room "5A" (id 8), subject "Maths" (id "23"), the students and today's check.
    Absent* openWithList() {
        Absent* screen = open();
        if (!screen) return nullptr;
        choose(screen->classRoomDropdown(), 0);
        if (!ui::waitUntil(
                [&] { return screen->subjectTitles().size() == 3 && !loadingOpen(screen); }))
            return nullptr;
        choose(screen->subjectDropdown(), 0);
        if (!ui::waitUntil([&] { return screen->generated() && !loadingOpen(screen); }))
            return nullptr;
        return screen;
    }
    std::optional<bool> box(Absent* s, int r, int c) { return s->table()->cellChecked(r, c); }
    QList<std::optional<bool>> column(Absent* s, int c) {
        QList<std::optional<bool>> out;
        for (int r = 0; r < s->table()->rowCount(); ++r) out << box(s, r, c);
        return out;
    }
    int checks() { return env->server.countFor("api/absentcheckgeneratedate"); }
    // A click on the list button where the header draws it.
    void clickListButton(Absent* s) {
        QTest::mouseClick(s->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          s->listButtonRect().center());
    }
    // What a screen reader reads of the table's header cells, and their hints.
    QStringList headerCells(Absent* s, QAccessible::Text text) {
        QStringList out;
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(s->table());
        if (!t) return out;
        for (int i = 0; i < t->childCount(); ++i) {
            QAccessibleInterface* c = t->child(i);
            if (c && c->role() == QAccessible::ColumnHeader) out << c->text(text);
        }
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(Json::parse(kRooms)));
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/absentcheckgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        env->server.on("api/editabsent", ScriptedReply::json(editAnswer(12)));
        env->server.on("api/editabsentreason", ScriptedReply::json(editAnswer(12)));
        env->server.on("api/listhistoryabsent", ScriptedReply::json(Json::array()));
    }
    void cleanup() { env.reset(); }

    void opensWithTheClassRoomsOnly() {
        Absent* screen = open();
        QVERIFY(screen);
        QVERIFY(env->settle());
        QCOMPARE(env->server.requests().size(), 1);
        const RecordedRequest r = env->server.last("api/listclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(screen->classRoomDropdown()->items(), (QStringList{"5A", "6B", "5A"}));
        QCOMPARE(screen->classRoomDropdown()->value(), QString());
        QVERIFY(screen->subjectDropdown()->items().isEmpty());
        QVERIFY(!screen->table()->isVisible());
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Check Absent"));
        QVERIFY(ui::visibleTexts(screen).contains("Choose class room and subject"));
        QVERIFY(env->console.isEmpty());
    }

    void choosingAClassRoomLoadsItsSubjectsBehindTheLoadingDialog() {
        env->server.on("api/listsubjectbyclassroom",
                       ScriptedReply::json(Json::parse(kSubjects)).after(200));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 0);
        QVERIFY(loadingOpen(screen));
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        const RecordedRequest r = env->server.last("api/listsubjectbyclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("8"));  // the later "5A"
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen); }));
        QCOMPARE(screen->subjectDropdown()->items(), (QStringList{"Maths", "English", "Maths"}));
        QCOMPARE(screen->selectedClassRoomId(), Json(8));
        QVERIFY(!screen->table()->isVisible());

        choose(screen->classRoomDropdown(), 1);
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom", 2));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("4"));
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen); }));
        // The titles are replaced, not added to.
        QCOMPARE(screen->subjectTitles().size(), 3);
    }

    void choosingASubjectLoadsTheStudentsAndChecksTheirList() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        const RecordedRequest students = env->server.last("api/liststudent");
        QCOMPARE(students.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(students.value("class_room_id"), QStringLiteral("8"));
        const RecordedRequest check = env->server.last("api/absentcheckgeneratedate");
        QCOMPARE(
            check.names(),
            (QStringList{"tokenID", "teacher_id", "subject_id", "students[0][id]",
                         "students[0][student_code]", "students[0][first_name]",
                         "students[0][last_name]", "students[1][id]", "students[1][student_code]",
                         "students[1][first_name]", "students[1][last_name]", "students[2][id]",
                         "students[2][student_code]", "students[2][first_name]",
                         "students[2][last_name]", "students[3][id]", "students[3][student_code]",
                         "students[3][first_name]", "students[3][last_name]"}));
        QCOMPARE(check.value("subject_id"), QStringLiteral("23"));  // the later "Maths"
        QCOMPARE(check.value("students[1][id]"), QStringLiteral("12"));
        QCOMPARE(check.value("students[2][student_code]"), QStringLiteral("1003"));
        QCOMPARE(check.value("students[1][first_name]"), QStringLiteral("Noy"));

        env->translation.switchLang("en");
        QStringList headers;
        for (int i = 0; i < screen->table()->columnCount(); ++i)
            headers << screen->table()->headerText(i);
        // The fourth header cell reads its list button.
        QCOMPARE(headers,
                 (QStringList{"Present", "Excused", "Full name", "Remove today's attendance"}));
        QCOMPARE(screen->table()->cellText(1, FullName), QStringLiteral("Noy Phom"));
        QCOMPARE(screen->table()->cellText(1, History), QStringLiteral("History"));
        QCOMPARE(screen->listButtonText(), QStringLiteral("Remove today's attendance"));
        QVERIFY(screen->table()->isVisible() && !screen->listButtonRect().isEmpty());
        QVERIFY(env->console.isEmpty());
    }

    // The list button is the header cell itself: named for a screen reader, with how to
    // press it, and pressed with Ctrl+Enter from a cell of its column.
    void theListButtonIsReadAndPressedWithoutTheMouse() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        env->translation.switchLang("en");
        QCOMPARE(headerCells(screen, QAccessible::Name),
                 (QStringList{"Present", "Excused", "Full name", "Remove today's attendance"}));
        QCOMPARE(headerCells(screen, QAccessible::Description),
                 (QStringList{"", "", "", "Press Ctrl+Enter"}));
        env->server.once("api/deleteabsentgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        DataTable* table = screen->table();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(1, History));
        QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(env->server.waitFor("api/deleteabsentgeneratedate"));
        QVERIFY(ui::waitUntil([&] { return !screen->generated() && !loadingOpen(screen); }));
        QCOMPARE(headerCells(screen, QAccessible::Name).value(History),
                 QStringLiteral("Start today's attendance"));
        // Ctrl+Enter in a column without a header button does nothing.
        table->setCurrentIndex(table->model()->index(1, FullName));
        QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/absentgeneratedate"), 0);
        QVERIFY(ui::overlays(screen).isEmpty());
    }

    // Only the number 1 counts, and "12" and 12 name the same student.
    void theBoxesShowWhatTheCheckAnswered() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        using B = std::optional<bool>;
        QCOMPARE(column(screen, CheckName), (QList<B>{true, false, false, false}));
        // A reason box only for a student marked as not come; Kham has no row, so none.
        QCOMPARE(column(screen, Reason), (QList<B>{std::nullopt, true, false, std::nullopt}));
        QCOMPARE(screen->present(12), B(false));
        QCOMPARE(screen->reason(12), B(true));
        QCOMPARE(screen->present(14), std::nullopt);
    }

    void withoutAListTheCellsAreEmptyAndTheButtonGenerates() {
        env->server.on("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
        choose(screen->subjectDropdown(), 1);
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate"));
        QVERIFY(
            ui::waitUntil([&] { return screen->table()->isVisible() && !loadingOpen(screen); }));
        QVERIFY(env->settle());
        QVERIFY(!screen->generated());
        using B = std::optional<bool>;
        QCOMPARE(column(screen, CheckName), (QList<B>(4, std::nullopt)));
        QCOMPARE(column(screen, Reason), (QList<B>(4, std::nullopt)));
        QCOMPARE(screen->listButtonText(), QStringLiteral("ສ້າງໃບຂານຊື່"));
        env->translation.switchLang("en");
        QCOMPARE(screen->listButtonText(), QStringLiteral("Start today's attendance"));
        QCOMPARE(env->server.last("api/absentcheckgeneratedate").value("subject_id"),
                 QStringLiteral("22"));
    }

    void generatingTurnsTheButtonOnlyOnceTheCheckSaysSo() {
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
        choose(screen->subjectDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return checks() == 1 && screen->table()->isVisible(); }));
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen); }));
        QVERIFY(env->settle());
        QVERIFY(!screen->generated());

        env->server.once("api/absentgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        env->server.once("api/absentcheckgeneratedate",
                         ScriptedReply::json(Json::parse(kRows)).heldBack());
        clickListButton(screen);
        QVERIFY(loadingOpen(screen));
        QVERIFY(env->server.waitFor("api/absentgeneratedate"));
        const RecordedRequest r = env->server.last("api/absentgeneratedate");
        QCOMPARE(r.names().mid(0, 4),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "students[0][id]"}));
        QCOMPARE(r.names().size(), 19);
        QCOMPARE(r.value("subject_id"), QStringLiteral("23"));
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        QVERIFY(env->settle());
        QVERIFY(!screen->generated());
        QVERIFY(env->server.releaseOne("api/absentcheckgeneratedate"));
        QVERIFY(ui::waitUntil([&] { return screen->generated(); }));
        QVERIFY(!loadingOpen(screen));
        QCOMPARE(box(screen, 0, CheckName), std::optional<bool>(true));
    }

    void theSecondClickOfADoubleClickDoesNotRemoveTheNewList() {
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
        choose(screen->subjectDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return checks() == 1 && !loadingOpen(screen); }));
        env->server.once("api/absentgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        env->server.on("api/deleteabsentgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        // Window-system clicks carry their own times: the server answers between the two
        // clicks of one double click, which turns the button into "Remove Form".
        auto clickAt = [&](quint64 ms) {
            QWidget* b = screen->table()->horizontalHeader()->viewport();
            const QPointF at = QRectF(screen->listButtonRect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            press.setTimestamp(ms);
            QApplication::sendEvent(b, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            release.setTimestamp(ms + 40);
            QApplication::sendEvent(b, &release);
        };
        clickAt(1'000'000);
        QVERIFY(ui::waitUntil([&] { return screen->generated() && !loadingOpen(screen); }));
        clickAt(1'000'150);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/deleteabsentgeneratedate"), 0);
        QVERIFY(screen->generated());
        QCOMPARE(env->server.countFor("api/absentgeneratedate"), 1);
        // A press well after the first is a press of its own.
        clickAt(1'002'000);
        QVERIFY(env->server.waitFor("api/deleteabsentgeneratedate"));
        QVERIFY(ui::waitUntil([&] { return !screen->generated(); }));
    }

    void anEmptyCheckTurnsTheButtonBack() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        QCOMPARE(screen->listButtonText(), QStringLiteral("ລຶບໃບຂານຊື່"));
        // An answer without a body keeps the flag as it was.
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::empty(200));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        QVERIFY(env->settle());
        QVERIFY(screen->generated());
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(ui::waitUntil([&] { return !screen->generated(); }));
        QCOMPARE(screen->listButtonText(), QStringLiteral("ສ້າງໃບຂານຊື່"));
        QCOMPARE(box(screen, 0, CheckName), std::nullopt);
        QVERIFY(env->console.isEmpty());
    }

    void aFailedGenerateLeavesTheButton() {
        env->server.on("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        env->server.on("api/absentgeneratedate", ScriptedReply::json(Json{{"error", "x"}}, 422));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
        choose(screen->subjectDropdown(), 0);
        QVERIFY(ui::waitUntil([&] { return checks() == 1 && !loadingOpen(screen); }));
        clickListButton(screen);
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, QStringList{"Wrong generadate date"});
        QVERIFY(!loadingOpen(screen));
        QVERIFY(env->settle());
        QCOMPARE(checks(), 1);
        QVERIFY(!screen->generated());
        QCOMPARE(screen->listButtonText(), QStringLiteral("ສ້າງໃບຂານຊື່"));
    }

    void removingHidesTheBoxesAndKeepsTheMarks() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        env->server.once("api/deleteabsentgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        clickListButton(screen);
        QVERIFY(env->server.waitFor("api/deleteabsentgeneratedate"));
        const RecordedRequest r = env->server.last("api/deleteabsentgeneratedate");
        QCOMPARE(r.names().size(), 19);
        QCOMPARE(r.value("subject_id"), QStringLiteral("23"));
        QVERIFY(ui::waitUntil([&] { return !screen->generated(); }));
        QVERIFY(!loadingOpen(screen));
        QVERIFY(screen->listAbsent().empty());
        QCOMPARE(box(screen, 0, CheckName), std::nullopt);
        QCOMPARE(screen->present(11), std::optional<bool>(true));
        env->translation.switchLang("en");
        QCOMPARE(screen->listButtonText(), QStringLiteral("Start today's attendance"));

        env->server.once("api/deleteabsentgeneratedate", ScriptedReply::json({}, 500));
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(ui::waitUntil([&] { return screen->generated(); }));
        clickListButton(screen);
        QVERIFY(ui::waitUntil(
            [&] { return env->console == QStringList{"Wrong delete generadate date"}; }));
        QVERIFY(screen->generated());
        QVERIFY(!loadingOpen(screen));
    }

    void tickingABoxShowsAtOnceAndSendsTheChange() {
        env->server.on("api/editabsent", ScriptedReply::json(editAnswer(12)).after(400));
        Absent* screen = openWithList();
        QVERIFY(screen);
        using B = std::optional<bool>;
        // Noy came after all: her reason box goes at once, before the server answers.
        ui::clickCell(screen->table(), 1, CheckName);
        QCOMPARE(box(screen, 1, CheckName), B(true));
        QCOMPARE(box(screen, 1, Reason), std::nullopt);
        QCOMPARE(screen->reason(12), B(false));
        QVERIFY(env->server.waitFor("api/editabsent"));
        RecordedRequest r = env->server.last("api/editabsent");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "absent"}));
        QCOMPARE(r.value("subject_id"), QStringLiteral("23"));
        QCOMPARE(r.value("student_id"), QStringLiteral("12"));
        QCOMPARE(r.value("absent"), QStringLiteral("1"));
        // Somphone did not come: his reason box appears, unticked.
        ui::clickCell(screen->table(), 0, CheckName);
        QCOMPARE(box(screen, 0, CheckName), B(false));
        QCOMPARE(box(screen, 0, Reason), B(false));
        QVERIFY(env->server.waitFor("api/editabsent", 2));
        r = env->server.last("api/editabsent");
        QCOMPARE(r.value("student_id"), QStringLiteral("11"));
        QCOMPARE(r.value("absent"), QStringLiteral("0"));
        QVERIFY(env->settle());
        // Stored: nothing more is asked, and nothing changes.
        QCOMPARE(checks(), 1);
        QCOMPARE(column(screen, CheckName), (QList<B>{false, true, false, false}));
        QVERIFY(!screen->notice()->isVisible());
        QVERIFY(env->console.isEmpty());
    }

    void aReasonIsSentAndTheListCheckedAgain() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        env->server.once(
            "api/absentcheckgeneratedate",
            ScriptedReply::json(Json::array({row(11, 1, 0), row(12, 0, 0), row(13, 0, 1)})));
        ui::clickCell(screen->table(), 2, Reason);
        QCOMPARE(box(screen, 2, Reason), std::optional<bool>(true));
        QVERIFY(env->server.waitFor("api/editabsentreason"));
        const RecordedRequest r = env->server.last("api/editabsentreason");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "reason"}));
        QCOMPARE(r.value("student_id"), QStringLiteral("13"));
        QCOMPARE(r.value("reason"), QStringLiteral("1"));
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        // The new check's answer is what the boxes show now.
        QVERIFY(
            ui::waitUntil([&] { return box(screen, 1, Reason) == std::optional<bool>(false); }));
        QCOMPARE(box(screen, 2, Reason), std::optional<bool>(true));
        QCOMPARE(env->server.last("api/absentcheckgeneratedate").names().size(), 19);
    }

    void aRefusedChangeChecksAgainAndTellsTheTeacher_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList message{"Wrong Edit Absent"};
        QTest::newRow("came, refused")
            << int(CheckName) << "api/editabsent"
            << ScriptedReply::json(Json{{"error", "no row"}}, 404) << message;
        QTest::newRow("came, no connection")
            << int(CheckName) << "api/editabsent" << ScriptedReply::networkFailure() << message;
        QTest::newRow("came, not confirmed")
            << int(CheckName) << "api/editabsent" << ScriptedReply::empty(200) << QStringList{};
        QTest::newRow("reason, refused")
            << int(Reason) << "api/editabsentreason" << ScriptedReply::json({}, 500) << message;
        QTest::newRow("reason, another success status")
            << int(Reason) << "api/editabsentreason" << ScriptedReply::json(editAnswer(12), 202)
            << QStringList{};
    }
    void aRefusedChangeChecksAgainAndTellsTheTeacher() {
        QFETCH(int, column);
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        env->server.on(action, reply);
        Absent* screen = openWithList();
        QVERIFY(screen);
        QVERIFY(!screen->notice()->isVisible());
        ui::clickCell(screen->table(), 1, column);  // Noy: came / no reason
        QCOMPARE(box(screen, 1, column), std::optional<bool>(column == CheckName));
        QVERIFY(env->server.waitFor(action));
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        // The server still holds the morning's marks, and the boxes say so again.
        QVERIFY(ui::waitUntil([&] { return box(screen, 1, Reason) == std::optional<bool>(true); }));
        QCOMPARE(box(screen, 1, CheckName), std::optional<bool>(false));
        QCOMPARE(env->console, console);
        QVERIFY(screen->notice()->isVisible());
        QCOMPARE(screen->notice()->text(), QStringLiteral("ບັນທຶກການປ່ຽນແປງບໍ່ສຳເລັດ: Noy Phom"));
        env->translation.switchLang("en");
        QCOMPARE(screen->notice()->text(), QStringLiteral("The change was not saved: Noy Phom"));
        // The next change the teacher makes clears the notice.
        ui::clickCell(screen->table(), 0, CheckName);
        QVERIFY(!screen->notice()->isVisible());
    }

    void anOlderCheckAnsweringLateIsDropped() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        env->server.once("api/absentcheckgeneratedate",
                         ScriptedReply::json(Json::array({row(11, 0, 0)})).heldBack());
        env->server.once("api/absentcheckgeneratedate",
                         ScriptedReply::json(Json::array({row(11, 1, 0), row(12, 1, 0)})));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 3));
        QVERIFY(ui::waitUntil([&] { return screen->present(12) == std::optional<bool>(true); }));
        QVERIFY(env->server.releaseOne("api/absentcheckgeneratedate"));
        QVERIFY(env->settle());  // the older answer has come and gone
        QCOMPARE(screen->present(11), std::optional<bool>(true));
        QCOMPARE(screen->listAbsent().size(), 2u);

        // An empty answer to an older check does not take the list away either.
        env->server.once("api/absentcheckgeneratedate",
                         ScriptedReply::json(Json::array()).heldBack());
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::parse(kRows)));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 4));
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 5));
        QVERIFY(env->settle());
        QVERIFY(env->server.releaseOne("api/absentcheckgeneratedate"));
        QVERIFY(env->settle());
        QVERIFY(screen->generated());
    }

    void aCheckSentBeforeATickDoesNotUndoIt() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        // Sent while Somphone was marked as come; answers after the teacher unticked him.
        env->server.once(
            "api/absentcheckgeneratedate",
            ScriptedReply::json(Json::array({row(11, 1, 0), row(12, 1, 0)})).heldBack());
        screen->checkGenerateDate(screen->listStudent());
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate", 2));
        ui::clickCell(screen->table(), 0, CheckName);
        QVERIFY(env->server.waitFor("api/editabsent"));
        QVERIFY(env->server.releaseOne("api/absentcheckgeneratedate"));
        QVERIFY(ui::waitUntil([&] { return screen->present(12) == std::optional<bool>(true); }));
        QCOMPARE(screen->present(11), std::optional<bool>(false));
        QCOMPARE(box(screen, 0, Reason), std::optional<bool>(false));
    }

    void oneStudentsChangesGoOneAtATimeNewestLast() {
        env->server.once("api/editabsent", ScriptedReply::json(editAnswer(12)).heldBack());
        Absent* screen = openWithList();
        QVERIFY(screen);
        for (int i = 0; i < 4; ++i) ui::clickCell(screen->table(), 1, CheckName);
        QCOMPARE(box(screen, 1, CheckName), std::optional<bool>(false));
        ui::clickCell(screen->table(), 0, CheckName);  // another student does not wait
        QVERIFY(env->server.waitFor("api/editabsent", 2));
        QVERIFY(env->settle());
        QStringList sent;
        for (const RecordedRequest& r : env->server.requestsFor("api/editabsent"))
            sent << r.value("student_id") + '=' + r.value("absent");
        QCOMPARE(sent, (QStringList{"12=1", "11=0"}));
        // After Noy's first answer, only her newest value goes.
        QVERIFY(env->server.releaseOne("api/editabsent"));
        QVERIFY(env->server.waitFor("api/editabsent", 3));
        QVERIFY(env->settle());
        sent.clear();
        for (const RecordedRequest& r : env->server.requestsFor("api/editabsent"))
            sent << r.value("student_id") + '=' + r.value("absent");
        QCOMPARE(sent, (QStringList{"12=1", "11=0", "12=0"}));
        QVERIFY(env->console.isEmpty());
    }

    // The same student in another subject's list is another value: a change there goes
    // at once and does not take the place of the first subject's waiting change.
    void anotherSubjectsChangesDoNotWaitForOrReplaceThisOnes() {
        env->server.once("api/editabsent", ScriptedReply::json(editAnswer(12)).heldBack());
        Absent* screen = openWithList();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 1, CheckName);  // Maths: came, sent
        ui::clickCell(screen->table(), 1, CheckName);  // Maths: not come, waits
        choose(screen->subjectDropdown(), 1);          // English
        QVERIFY(ui::waitUntil([&] { return checks() == 2 && screen->table()->isVisible(); }));
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen) && screen->generated(); }));
        QVERIFY(ui::waitUntil([&] { return box(screen, 1, CheckName).has_value(); }));
        ui::clickCell(screen->table(), 1, CheckName);  // English: came
        QVERIFY(env->server.waitFor("api/editabsent", 2));
        const auto sent = [&] {
            QStringList out;
            for (const RecordedRequest& r : env->server.requestsFor("api/editabsent"))
                out << r.value("subject_id") + ':' + r.value("student_id") + '=' +
                           r.value("absent");
            return out;
        };
        QVERIFY(env->settle());
        QCOMPARE(sent(), (QStringList{"23:12=1", "22:12=1"}));
        QVERIFY(env->server.releaseOne("api/editabsent"));
        QVERIFY(env->server.waitFor("api/editabsent", 3));
        QVERIFY(env->settle());
        QCOMPARE(sent(), (QStringList{"23:12=1", "22:12=1", "23:12=0"}));
    }

    void historyOpensWithTheChoicesAndTheStudent() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 1, History);
        Overlay* dialog = ui::overlay(screen, "absentHistoryDialog");
        QVERIFY(dialog);
        QVERIFY(env->server.waitFor("api/listhistoryabsent"));
        const RecordedRequest r = env->server.last("api/listhistoryabsent");
        QCOMPARE(r.value("subject_id"), QStringLiteral("23"));
        QCOMPARE(r.value("student_id"), QStringLiteral("12"));
        QCOMPARE(ui::find<QLabel>(dialog, "subjectLine")->text(), QStringLiteral("ວິຊາ: Maths"));
        QCOMPARE(ui::find<QLabel>(dialog, "nameLine")->text(), QStringLiteral("ຊື່: Noy Phom, 5A"));
        ui::tapOutside(dialog);
        QVERIFY(ui::waitUntil([&] { return !ui::overlay(screen, "absentHistoryDialog"); }));
    }

    void aClassRoomWithoutStudentsShowsNoTableButIsStillChecked() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::array()));
        env->server.on("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 1);
        QVERIFY(ui::waitUntil([&] { return !screen->subjectTitles().isEmpty(); }));
        choose(screen->subjectDropdown(), 1);
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate"));
        QCOMPARE(env->server.last("api/absentcheckgeneratedate").names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id"}));
        QVERIFY(env->settle());
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(!ui::visibleTexts(screen).contains("ລາຍຊື່ນັກຮຽນ"));
    }

    void aClassRoomWithoutSubjectsLeavesTheSubjectListEmpty() {
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::array()));
        Absent* screen = open();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 1);
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen); }));
        QVERIFY(screen->subjectDropdown()->items().isEmpty());
        QVERIFY(!screen->table()->isVisible());
    }

    void anotherClassRoomHidesTheTableButKeepsTheFlag() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        choose(screen->classRoomDropdown(), 1);
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(screen->subjectDropdown()->items().isEmpty());
        QVERIFY(ui::waitUntil([&] { return !loadingOpen(screen); }));
        QCOMPARE(screen->subjectTitles().size(), 3);
        QVERIFY(screen->generated());
        QCOMPARE(screen->subjectDropdown()->value(), QString());
    }

    void failures_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        QTest::newRow("class rooms refused") << "api/listclassroom" << ScriptedReply::json({}, 500)
                                             << QStringList{"Wrong List class room"};
        QTest::newRow("subjects refused")
            << "api/listsubjectbyclassroom" << ScriptedReply::json({}, 500)
            << QStringList{"Wrong List subject"};
        QTest::newRow("subjects not a list")
            << "api/listsubjectbyclassroom" << ScriptedReply::json(Json{{"id", 1}})
            << QStringList{"Wrong List subject"};
        QTest::newRow("students refused") << "api/liststudent" << ScriptedReply::networkFailure()
                                          << QStringList{"Wrong List Student"};
        QTest::newRow("check refused")
            << "api/absentcheckgeneratedate" << ScriptedReply::text("no such subject", 404)
            << QStringList{"no such subject", "Wrong check generadate date"};
        QTest::newRow("check rows not records")
            << "api/absentcheckgeneratedate" << ScriptedReply::json(Json::array({1}))
            << QStringList{"a record was expected", "Wrong check generadate date"};
    }
    void failures() {
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        env->server.on(action, reply);
        env->loggedIn();
        env->startApp();
        auto* screen = new Absent;
        env->nav()->push(screen);
        if (action != "api/listclassroom") {
            QVERIFY(ui::waitUntil([&] { return !screen->classRoomNames().isEmpty(); }));
            choose(screen->classRoomDropdown(), 0);
            if (action != "api/listsubjectbyclassroom") {
                QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
                choose(screen->subjectDropdown(), 0);
            }
        }
        QVERIFY(ui::waitUntil([&] { return env->console.size() >= console.size(); }));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QVERIFY(!loadingOpen(screen));
        QVERIFY(!screen->generated());
        QCOMPARE(screen->listButtonText(), QStringLiteral("ສ້າງໃບຂານຊື່"));
    }

    void namesBeforeABadOneStayInTheDropDown() {
        env->server.on(
            "api/listclassroom",
            ScriptedReply::json(Json::parse(
                R"([{"id": 1, "class_room_name": "5A"}, {"id": 2, "class_room_name": 6}])")));
        env->loggedIn();
        env->startApp();
        auto* screen = new Absent;
        env->nav()->push(screen);
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, QStringList{"Wrong List class room"});
        QCOMPARE(screen->classRoomDropdown()->items(), QStringList{"5A"});
    }

    void columnWidthsFollowThePlatform_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QList<int>>("fixed");  // -1: flexible
        QTest::newRow("windows") << "windows" << QList<int>{70, 90, -1, 110};
        QTest::newRow("linux") << "linux" << QList<int>{-1, -1, 150, -1};
    }
    void columnWidthsFollowThePlatform() {
        QFETCH(QString, platform);
        QFETCH(QList<int>, fixed);
        config::setPlatformProvider([platform] { return std::optional<QString>(platform); });
        Absent* screen = openWithList();
        QVERIFY(screen);
        QHeaderView* header = screen->table()->horizontalHeader();
        for (int c = 0; c < 4; ++c) {
            if (fixed[c] < 0) {
                QCOMPARE(header->sectionResizeMode(c), QHeaderView::Stretch);
            } else {
                QCOMPARE(header->sectionResizeMode(c), QHeaderView::Fixed);
                QCOMPARE(header->sectionSize(c), fixed[c]);
            }
        }
        // The list button sits in the fourth header cell.
        const QRect button = screen->listButtonRect();
        QVERIFY(button.left() >= header->sectionViewportPosition(History));
        QVERIFY(button.right() <=
                header->sectionViewportPosition(History) + header->sectionSize(History));
    }

    void theHistoryButtonShowsItsIconBeforeItsText() {
        Absent* screen = openWithList();
        QVERIFY(screen);
        DataTable* table = screen->table();
        QVERIFY(ui::waitUntil([&] { return table->isVisible() && table->rowCount() == 4; }));
        const QRect face = table->actionRect(1, History, 0);
        QVERIFY(!face.isEmpty());
        const QImage image = table->viewport()->grab(face).toImage();
        // The icon's blue-grey ink (bluer than it is red, as no grey of the text is) and
        // the text's dark ink.
        const auto near = [](const QColor& c, const QColor& ink) {
            return c.blue() - c.red() > (ink.blue() - ink.red()) / 2 &&
                   qAbs(c.lightness() - ink.lightness()) < 40;
        };
        int iconLeft = image.width(), iconTop = image.height(), iconBottom = -1;
        int textLeft = image.width();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (near(c, theme::blueGrey)) {
                    iconLeft = qMin(iconLeft, x);
                    iconTop = qMin(iconTop, y);
                    iconBottom = qMax(iconBottom, y);
                } else if (c.lightness() < 60) {
                    textLeft = qMin(textLeft, x);
                }
            }
        }
        QVERIFY2(iconBottom >= 0, "no icon drawn");
        QVERIFY2(textLeft < image.width(), "no text drawn");
        QVERIFY2(iconLeft < textLeft,
                 qPrintable(QStringLiteral("icon at %1, text at %2").arg(iconLeft).arg(textLeft)));
        // The history symbol fills most of its 20-point (27-pixel) square: well over the
        // 18 pixels the other button cells draw theirs at.
        QVERIFY2(iconBottom - iconTop + 1 > 18,
                 qPrintable(QString::number(iconBottom - iconTop + 1)));
    }
};

SORVANE_TEST_MAIN(TestAbsent)
#include "test_absent.moc"
