// A teacher takes today's attendance against the real reference server: the list is
// generated, one student is marked as away with a reason, the screen is opened again and
// shows what was stored, and the student's history shows the day. The class room, its
// students and the subject are set up through the server's API first.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "absent/absent.h"
#include "absent/absent_history.h"
#include "app/my_app.h"
#include "common/api.h"
#include "common/data_table.h"
#include "common/form.h"
#include "config/config.h"
#include "home/home.h"
#include "server_process.h"
#include "test_env.h"

namespace {

enum Col { CheckName = 0, Reason = 1, FullName = 2, History = 3 };

}  // namespace

class E2eAttendance : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<TestEnv> env;

    // One request, waited for; the body of a 200 answer, or null.
    Json send(const QString& path, const api::Form& form) {
        std::optional<api::Reply> got;
        QObject context;
        api::post(&context, path, form, [&](const api::Reply& r) { got = r; });
        if (!ui::waitUntil([&] { return got.has_value(); }, 15000) || !got->isOk()) {
            qWarning("%s failed: %d %s", qPrintable(path), got ? got->status : 0,
                     got ? qPrintable(got->errorText) : "");
            return Json();
        }
        return got->body;
    }

    // A teacher with class room "5A" (two students) and its subject "Maths", logged in.
    bool seed() {
        std::optional<api::Reply> token;
        QObject context;
        api::get(&context, QStringLiteral("api/apitoken"), [&](const api::Reply& r) { token = r; });
        if (!ui::waitUntil([&] { return token.has_value(); }, 15000) || !token->isOk())
            return false;
        const QString tok = json::fromStd(token->body.get<std::string>()).trimmed();
        const auto text = [](const char* s) { return Json(s); };
        send("api/submitsignup", api::Form()
                                     .add("tokenID", json::toStd(tok))
                                     .add("first_name", text("Noy"))
                                     .add("last_name", text("Phommachanh"))
                                     .add("phone_number", text("02055555555"))
                                     .add("email", text("noy@example.com"))
                                     .add("username", text("noy"))
                                     .add("password", text("a long secret")));
        const Json teacher = send("api/login", api::Form()
                                                   .add("tokenID", json::toStd(tok))
                                                   .add("username", text("noy"))
                                                   .add("password", text("a long secret")));
        const auto teacherId = json::normaliseId(teacher.value("id", Json()));
        if (!teacherId) return false;
        env->loggedIn(*teacherId, tok);
        const Json room =
            send("api/addclassroom", api::Form::withTeacher().add("class_room_name", text("5A")));
        if (!room.contains("id")) return false;
        for (const auto& [code, first, last] :
             {std::tuple{"ST001", "ສົມພອນ", "ແກ້ວມະນີ"}, std::tuple{"ST002", "Bounmy", "Sy"}}) {
            const Json student = send("api/addstudent", api::Form::withToken()
                                                            .add("student_code", text(code))
                                                            .add("first_name", text(first))
                                                            .add("last_name", text(last))
                                                            .add("class_room_id", room["id"]));
            if (!student.contains("id")) return false;
        }
        const Json subject = send("api/addsubject", api::Form::withTeacher()
                                                        .add("class_room_id", room["id"])
                                                        .add("title", text("Maths"))
                                                        .add("score_class_room", text("20"))
                                                        .add("score_activity", text("30"))
                                                        .add("score_exam", text("50")));
        return subject.contains("id");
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
            send("api/absentcheckgeneratedate", api::Form::withTeacher()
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
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(server.start(dir.path()));
    }
    void init() {
        env = std::make_unique<TestEnv>();
        config::setServerAddress(server.address());
    }
    void cleanup() { env.reset(); }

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
        QCOMPARE(screen->listButton()->text(), QStringLiteral("Generate Form"));
        QCOMPARE(screen->table()->cellChecked(bounmy, CheckName), std::nullopt);

        // Today's list: everyone starts as come.
        ui::click(screen->listButton());
        QVERIFY(ui::waitUntil([&] { return screen->generated() && idle(screen); }, 15000));
        QCOMPARE(screen->listButton()->text(), QStringLiteral("Remove Form"));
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
        QCOMPARE(ui::find<QLabel>(tile, "status")->text(), QStringLiteral("Absence reason"));
        // The server's day, as its list of today names it.
        const Json today =
            send("api/absentcheckgeneratedate", api::Form::withTeacher()
                                                    .add("subject_id", again->selectedSubjectId())
                                                    .add("students", again->listStudent()));
        QVERIFY(today.is_array() && !today.empty());
        QCOMPARE(ui::find<QLabel>(tile, "date")->text(), json::stringAt(today.at(0), "date"));
        ui::tapOutside(dialog);
        QVERIFY(ui::waitUntil([&] { return !ui::overlay(again, "absentHistoryDialog"); }));

        // Removing today's list takes the day out of the history as well.
        ui::click(again->listButton());
        QVERIFY(ui::waitUntil([&] { return !again->generated() && idle(again); }, 15000));
        QCOMPARE(again->listButton()->text(), QStringLiteral("Generate Form"));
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
