// A teacher takes today's attendance against the real reference server: the list is
// generated, one student is marked as away with a reason, the screen is opened again and
// shows what was stored, and the student's history shows the day. The class room, its
// students and the subject are set up through the server's API first.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "absent/absent.h"
#include "absent/absent_history.h"
#include "app/my_app.h"
#include "common/data_table.h"
#include "common/form.h"
#include "e2e_support.h"
#include "home/home.h"

namespace {

enum Col { CheckName = 0, Reason = 1, FullName = 2, History = 3 };

}  // namespace

class E2eAttendance : public E2eSuite {
    Q_OBJECT

    // A teacher with class room "5A" (two students) and its subject "Maths", logged in.
    bool seed() {
        if (!e2e::logInTeacher(*env)) return false;
        const Json room = e2e::addClassRoom("5A");
        if (!room.contains("id")) return false;
        for (const auto& [code, first, last] :
             {std::tuple{"ST001", "ສົມພອນ", "ແກ້ວມະນີ"}, std::tuple{"ST002", "Bounmy", "Sy"}}) {
            if (!e2e::addStudent(room["id"], code, first, last).contains("id")) return false;
        }
        return e2e::addSubject(room["id"], "Maths", "20", "30", "50").contains("id");
    }

    void choose(DropdownField* dropdown, int index) {
        dropdown->combo()->setCurrentIndex(index);
        Q_EMIT dropdown->combo()->activated(index);
    }
    bool idle(Absent* s) { return !ui::overlay(s, "loadingDialog"); }

    // The attendance screen from the dashboard, with "5A" and "Maths" chosen.
    Absent* openAttendance() {
        Home* home = env->top<Home>();
        if (!home) return nullptr;
        // A new dashboard switches to Lao once it is drawn; let it do so first.
        QCoreApplication::processEvents();
        ui::click(ui::find<QAbstractButton>(home, "cardAbsent"));
        auto* screen = env->top<Absent>();
        env->translation.switchLang("en");
        if (!screen || !ui::waitUntil([&] { return !screen->classRoomNames().isEmpty(); }, 15000))
            return nullptr;
        choose(screen->classRoomDropdown(), 0);
        if (!ui::waitUntil([&] { return !screen->subjectTitles().isEmpty() && idle(screen); },
                           15000))
            return nullptr;
        choose(screen->subjectDropdown(), 0);
        if (!ui::waitUntil([&] { return screen->table()->rowCount() == 2 && idle(screen); }, 15000))
            return nullptr;
        return screen;
    }
    int rowOf(Absent* s, const QString& name) {
        for (int r = 0; r < s->table()->rowCount(); ++r)
            if (s->table()->cellText(r, FullName) == name) return r;
        return -1;
    }
    // What the server holds today for one student: {absent, reason}, or nothing.
    std::optional<std::pair<int, int>> stored(Absent* s, const QString& name) {
        const Json rows =
            e2e::body("api/absentcheckgeneratedate", api::Form::withTeacher()
                                                         .add("subject_id", s->selectedSubjectId())
                                                         .add("students", s->listStudent()));
        const Json student = s->table()->record(rowOf(s, name));
        for (const Json& row : rows)
            if (json::normaliseId(row.value("student_id", Json())) ==
                json::normaliseId(student.value("id", Json())))
                return std::pair{row.value("absent", -1), row.value("reason", -1)};
        return std::nullopt;
    }

private Q_SLOTS:
    void aTeacherTakesTodaysAttendanceAndSeesItInTheHistory() {
        QVERIFY(seed());
        env->startApp();
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }, 15000));

        Absent* screen = openAttendance();
        QVERIFY(screen);
        const int bounmy = rowOf(screen, "Bounmy Sy");
        const int somphone = rowOf(screen, "ສົມພອນ ແກ້ວມະນີ");
        QVERIFY(bounmy >= 0 && somphone >= 0);
        QVERIFY(!screen->generated());
        QCOMPARE(screen->listButtonText(), QStringLiteral("Start today's attendance"));
        QCOMPARE(screen->table()->cellChecked(bounmy, CheckName), std::nullopt);

        // Today's list: everyone starts as come.
        QTest::mouseClick(screen->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          screen->listButtonRect().center());
        QVERIFY(ui::waitUntil([&] { return screen->generated() && idle(screen); }, 15000));
        QCOMPARE(screen->listButtonText(), QStringLiteral("Remove today's attendance"));
        QCOMPARE(screen->table()->cellChecked(bounmy, CheckName), std::optional<bool>(true));
        QCOMPARE(screen->table()->cellChecked(somphone, CheckName), std::optional<bool>(true));

        // Bounmy is away, with a reason.
        ui::clickCell(screen->table(), bounmy, CheckName);
        QCOMPARE(screen->table()->cellChecked(bounmy, Reason), std::optional<bool>(false));
        QVERIFY(ui::waitUntil(
            [&] {
                return stored(screen, "Bounmy Sy") == std::pair{0, 0};
            },
            15000));
        ui::clickCell(screen->table(), bounmy, Reason);
        QVERIFY(ui::waitUntil(
            [&] {
                return stored(screen, "Bounmy Sy") == std::pair{0, 1};
            },
            15000));
        QCOMPARE(stored(screen, "ສົມພອນ ແກ້ວມະນີ"), (std::optional<std::pair<int, int>>{{1, 0}}));
        env->nav()->pop();

        // Opened again, the screen shows what the server stored.
        Absent* again = openAttendance();
        QVERIFY(again);
        QVERIFY(ui::waitUntil([&] { return again->generated(); }, 15000));
        const int row = rowOf(again, "Bounmy Sy");
        QCOMPARE(again->table()->cellChecked(row, CheckName), std::optional<bool>(false));
        QCOMPARE(again->table()->cellChecked(row, Reason), std::optional<bool>(true));
        QCOMPARE(again->table()->cellChecked(rowOf(again, "ສົມພອນ ແກ້ວມະນີ"), CheckName),
                 std::optional<bool>(true));

        // And the history holds today, as an absence with a reason.
        ui::clickCell(again->table(), row, History);
        Overlay* dialog = ui::overlay(again, "absentHistoryDialog");
        QVERIFY(dialog);
        auto* history = qobject_cast<AbsentHistiry*>(dialog->panel());
        QVERIFY(history);
        QVERIFY(ui::waitUntil([&] { return !history->loading(); }, 15000));
        QCOMPARE(history->grid()->tiles().size(), 1);
        QWidget* tile = history->grid()->tiles().first();
        QCOMPARE(ui::find<QLabel>(tile, "status")->text(), QStringLiteral("Absent (excused)"));
        // The server's day, as its list of today names it.
        const Json today = e2e::body("api/absentcheckgeneratedate",
                                     api::Form::withTeacher()
                                         .add("subject_id", again->selectedSubjectId())
                                         .add("students", again->listStudent()));
        QVERIFY(today.is_array() && !today.empty());
        QCOMPARE(ui::find<QLabel>(tile, "date")->text(), json::stringAt(today.at(0), "date"));
        ui::tapOutside(dialog);
        QVERIFY(ui::waitUntil([&] { return !ui::overlay(again, "absentHistoryDialog"); }));

        // Removing today's list takes the day out of the history as well.
        QTest::mouseClick(again->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          again->listButtonRect().center());
        QVERIFY(ui::waitUntil([&] { return !again->generated() && idle(again); }, 15000));
        QCOMPARE(again->listButtonText(), QStringLiteral("Start today's attendance"));
        again->openHistory(again->table()->record(row));
        auto* emptied =
            qobject_cast<AbsentHistiry*>(ui::overlay(again, "absentHistoryDialog")->panel());
        QVERIFY(ui::waitUntil([&] { return !emptied->loading(); }, 15000));
        QVERIFY(emptied->grid()->tiles().isEmpty());
        QVERIFY2(env->console.isEmpty(), qPrintable(env->console.join('\n')));
    }
};

SORVANE_TEST_MAIN(E2eAttendance)
#include "e2e_attendance.moc"
