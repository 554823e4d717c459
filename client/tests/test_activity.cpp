#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "activity/activity.h"
#include "app/my_app.h"
#include "common/data_table.h"
#include "common/form.h"
#include "common/keyed_sender.h"
#include "common/navigator.h"
#include "common/overlay.h"
#include "common/send_journal.h"
#include "common/services.h"
#include "menu/menu.h"
#include "test_env.h"

namespace {

const char* const kRooms =
    R"([{"id": 3, "class_room_name": "5A", "count_student": 3},
        {"id": 4, "class_room_name": "6B", "count_student": 0}])";
// Two subjects share the title "Maths": the later one (23) counts.
const char* const kSubjects =
    R"([{"id": "21", "title": "Maths"}, {"id": "22", "title": "Lao"}, {"id": "23", "title": "Maths"}])";
// Index 0 is the question-and-answer activity; index 2 has the text "1" as its id; two
// activities share the name "Project": the later one (6) counts.
const char* const kActivities =
    R"([{"id": 1, "name": "Q&A"}, {"id": 2, "name": "Homework"}, {"id": "1", "name": "Class work"},
        {"id": 4, "name": "Project"}, {"id": 6, "name": "Project"}])";
const char* const kStudents =
    R"([{"id": 11, "student_code": "ST001", "first_name": "Somphone", "last_name": "Keo"},
        {"id": 12, "student_code": "ST002", "first_name": "Noy", "last_name": "Phom"},
        {"id": 13, "student_code": 1003, "first_name": "Bounmy", "last_name": "Si"}])";
// Student 12's row names the student by the text "12": it is not the number 12.
const char* const kRows =
    R"([{"student_id": 11, "send": 1, "score": 8}, {"student_id": "12", "send": 1, "score": 5},
        {"student_id": 13, "send": 0, "score": 0}])";

enum Pick { QA = 0, Homework = 1, ClassWork = 2, Project = 3 };

Json qaRecord(int id, int student, const char* score) {
    return Json{{"id", id},         {"student_id", student}, {"subject_id", "23"},
                {"activity_id", 1}, {"score", score},        {"date", "2026-12-24 09:00:00"}};
}

}  // namespace

class TestActivity : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Activity* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Activity;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] { return !screen->classRoomNames().isEmpty(); })) return nullptr;
        return screen;
    }
    DropdownField* dropdown(Activity* a, const char* name) {
        return ui::find<DropdownField>(a, QString::fromLatin1(name));
    }
    // Chooses an item as a click would, and waits until its loading dialog has closed.
    bool choose(Activity* a, const char* name, int index) {
        QComboBox* combo = dropdown(a, name)->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return ui::waitUntil([&] { return ui::overlays(a).isEmpty(); });
    }
    // Class room 5A, subject Maths and the given activity; waits for the score list check.
    bool reach(Activity* a, int activity) {
        const int checks = env->server.countFor("api/activitycheckgeneratescore");
        if (!choose(a, "classRoomDropdown", 0) || !choose(a, "subjectDropdown", 0) ||
            !choose(a, "activityDropdown", activity))
            return false;
        if (!env->server.waitFor("api/activitycheckgeneratescore", checks + 1)) return false;
        return env->settle();
    }
    bool visible(Activity* a, const char* name) {
        QWidget* w = ui::find<QWidget>(a, QString::fromLatin1(name));
        return w && w->isVisible();
    }
    QLineEdit* typeInto(DataTable* table, int row, int column) {
        ui::clickCell(table, row, column);
        return table->openEditor();
    }
    QStringList values(const QString& action, const QString& field) {
        QStringList out;
        for (const RecordedRequest& r : env->server.requestsFor(action)) out << r.value(field);
        return out;
    }
    QStringList qaActions() {
        QStringList out;
        for (const RecordedRequest& r : env->server.requests())
            if (r.action == "api/inputqascore" || r.action == "api/deleteqascore") out << r.action;
        return out;
    }
    // A pick of the student at `index`, five seconds after the press.
    void pick(Activity* a, int index) {
        env->random.push({index});
        ui::click(ui::find<QAbstractButton>(a, "randomButton"));
        env->clock.advance(5000);
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(Json::parse(kRooms)));
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
        env->server.on("api/listactivity", ScriptedReply::json(Json::parse(kActivities)));
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::parse(kRows)));
        env->server.on("api/listhistoryactivity", ScriptedReply::json(Json::array()));
        env->server.on("api/editinpuscore",
                       ScriptedReply::json(Json{{"student_id", 11}, {"score", 0}}));
    }
    void cleanup() { env.reset(); }

    void opensWithTheClassRoomsAndNoTable() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(env->settle());
        QCOMPARE(env->server.requests().size(), 1);
        const RecordedRequest r = env->server.last("api/listclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(dropdown(a, "classRoomDropdown")->items(), (QStringList{"5A", "6B"}));
        QCOMPARE(dropdown(a, "subjectDropdown")->value(), QString());
        QVERIFY(!visible(a, "studentBlock"));
        env->translation.switchLang("en");
        QCOMPARE(ui::find<QLabel>(a, "selectHeading")->text(),
                 QStringLiteral("Choose class room and subject"));
        QVERIFY(env->console.isEmpty());
    }

    void eachChoiceLoadsTheNextListWithItsFields() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(choose(a, "classRoomDropdown", 1));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").names(),
                 (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"), "4");
        QCOMPARE(dropdown(a, "subjectDropdown")->items(), (QStringList{"Maths", "Lao", "Maths"}));
        QVERIFY(choose(a, "subjectDropdown", 0));
        // The activities are the same for everyone: the token alone.
        QCOMPARE(env->server.last("api/listactivity").names(), (QStringList{"tokenID"}));
        QCOMPARE(dropdown(a, "activityDropdown")->items(),
                 (QStringList{"Q&A", "Homework", "Class work", "Project", "Project"}));
        QVERIFY(choose(a, "activityDropdown", Project));
        QCOMPARE(env->server.last("api/liststudent").value("class_room_id"), "4");
        QVERIFY(env->server.waitFor("api/activitycheckgeneratescore"));
        const RecordedRequest check = env->server.last("api/activitycheckgeneratescore");
        QStringList expected{"tokenID", "teacher_id", "subject_id"};
        for (int i = 0; i < 3; ++i)
            for (const char* key : {"id", "student_code", "first_name", "last_name"})
                expected << QStringLiteral("students[%1][%2]").arg(i).arg(key);
        expected << "activity_id";
        QCOMPARE(check.names(), expected);
        // The last subject and activity of the chosen name win.
        QCOMPARE(check.value("subject_id"), "23");
        QCOMPARE(check.value("activity_id"), "6");
        QCOMPARE(check.value("students[2][student_code]"), "1003");
        QCOMPARE(check.value("students[1][first_name]"), "Noy");
        QVERIFY(env->console.isEmpty());
    }

    void theListsLoadBehindTheLoadingDialog() {
        env->server.on("api/listsubjectbyclassroom",
                       ScriptedReply::json(Json::parse(kSubjects)).after(200));
        Activity* a = open();
        QVERIFY(a);
        QComboBox* combo = dropdown(a, "classRoomDropdown")->combo();
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        QVERIFY(ui::overlay(a, "loadingDialog"));
        QVERIFY(ui::waitUntil([&] { return ui::overlays(a).isEmpty(); }));
        QCOMPARE(a->subjectTitles().size(), 3);
    }

    void theCheckDecidesBoxesAndInputs() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->generated(); }));
        QVERIFY(visible(a, "scoreTable"));
        QVERIFY(!visible(a, "qaBlock"));
        DataTable* t = a->scoreTable();
        QCOMPARE(ui::rows(t), (QList<QStringList>{{"", "8", "Somphone Keo", tx("History Score")},
                                                  {"", "", "Noy Phom", tx("History Score")},
                                                  {"", "", "Bounmy Si", tx("History Score")}}));
        QCOMPARE(t->cellChecked(0, 0), std::optional<bool>(true));
        // "12" as text is not the student 12: no tick and no input.
        QCOMPARE(t->cellChecked(1, 0), std::optional<bool>(false));
        QVERIFY(!t->hasInput(1, 1));
        QCOMPARE(t->cellChecked(2, 0), std::optional<bool>(false));
        QVERIFY(t->hasInput(0, 1));
        env->translation.switchLang("en");
        QCOMPARE(a->listButtonText(), QStringLiteral("Remove score sheet"));
        QCOMPARE(t->headerText(0), QStringLiteral("Sent"));
        QCOMPARE(t->headerText(1), QStringLiteral("Score"));
        QCOMPARE(t->headerText(2), QStringLiteral("Full name"));
        QVERIFY(!t->headerButtonRect(3).isEmpty());
    }

    void scoreHomeworkThenRemoveHomework() {
        env->server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::array()));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(!a->generated());
        env->translation.switchLang("en");
        QCOMPARE(a->listButtonText(), QStringLiteral("Create score sheet"));
        QCOMPARE(a->scoreTable()->cellChecked(0, 0), std::nullopt);

        env->server.on("api/activitygeneratescore", ScriptedReply::json(Json::parse(kRows)));
        env->server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::parse(kRows)));
        // A click on the button where it is drawn in the header.
        QTest::mouseClick(a->scoreTable()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          a->scoreTable()->headerButtonRect(3).center());
        QVERIFY(ui::overlay(a, "loadingDialog"));
        QVERIFY(env->server.waitFor("api/activitygeneratescore"));
        const RecordedRequest gen = env->server.last("api/activitygeneratescore");
        QCOMPARE(gen.names().first(3), (QStringList{"tokenID", "teacher_id", "subject_id"}));
        QCOMPARE(gen.names().last(), QStringLiteral("activity_id"));
        QCOMPARE(gen.values("students[0][id]"), (QStringList{"11"}));
        QCOMPARE(gen.value("activity_id"), "2");
        // Only the check that follows turns the list on.
        QVERIFY(env->server.waitFor("api/activitycheckgeneratescore", 2));
        QVERIFY(ui::waitUntil([&] { return a->generated() && ui::overlays(a).isEmpty(); }));
        QCOMPARE(a->listButtonText(), QStringLiteral("Remove score sheet"));

        env->server.on("api/deletegeneratescore", ScriptedReply::json(Json::parse(kRows)));
        QVERIFY(a->scoreTable()->pressHeader(3));
        QVERIFY(env->server.waitFor("api/deletegeneratescore"));
        QVERIFY(ui::waitUntil([&] { return !a->generated() && ui::overlays(a).isEmpty(); }));
        QCOMPARE(env->server.last("api/deletegeneratescore").value("subject_id"), "23");
        QVERIFY(a->scoreRows().empty());
        QCOMPARE(a->listButtonText(), QStringLiteral("Create score sheet"));
        QVERIFY(!a->scoreTable()->hasInput(0, 1));
    }

    void aSentBoxSendsItsValueAndFollowsTheServer() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->generated(); }));
        env->server.on("api/editnotsendhomwork",
                       ScriptedReply::json(Json{{"student_id", 13}, {"send", 1}, {"score", 1}}));
        env->server.once(
            "api/activitycheckgeneratescore",
            ScriptedReply::json(Json::parse(
                R"([{"student_id": 11, "send": 1, "score": 8}, {"student_id": 13, "send": 1, "score": 1}])")));
        ui::clickCell(a->scoreTable(), 2, 0);
        QVERIFY(ui::overlay(a, "loadingDialog"));
        // The box waits for the server.
        QCOMPARE(a->scoreTable()->cellChecked(2, 0), std::optional<bool>(false));
        QVERIFY(env->server.waitFor("api/editnotsendhomwork"));
        const RecordedRequest r = env->server.last("api/editnotsendhomwork");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "student_id",
                                         "activity_id", "send", "score"}));
        QCOMPARE(r.value("student_id"), "13");
        QCOMPARE(r.value("send"), "1");
        QCOMPARE(r.value("score"), "1");
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->cellChecked(2, 0) == true; }));
        QCOMPARE(a->scoreTable()->cellText(2, 1), QStringLiteral("1"));

        // Clearing sends 0 twice; the input goes once the reloaded row is not sent.
        ui::clickCell(a->scoreTable(), 0, 0);
        QVERIFY(env->server.waitFor("api/editnotsendhomwork", 2));
        QCOMPARE(env->server.last("api/editnotsendhomwork").value("send"), "0");
        QCOMPARE(env->server.last("api/editnotsendhomwork").value("score"), "0");
        QVERIFY(ui::waitUntil([&] { return !a->scoreTable()->hasInput(2, 1); }));
        QVERIFY(ui::overlays(a).isEmpty());
    }

    void typingFastKeepsOneSaveInFlightAndTheServerEndsWithTheNewest() {
        env->server.on("api/editinpuscore",
                       ScriptedReply::json(Json{{"student_id", 11}, {"score", 7}}));
        env->server.hold("api/editinpuscore");
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }));
        QLineEdit* editor = typeInto(a->scoreTable(), 0, 1);
        QVERIFY(editor);
        editor->selectAll();
        // A letter and a third digit are refused while typing.
        QTest::keyClicks(editor, QStringLiteral("7x53"));
        QCOMPARE(editor->text(), QStringLiteral("75"));
        QVERIFY(env->server.waitFor("api/editinpuscore"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/editinpuscore"), 1);
        env->server.release("api/editinpuscore");
        QVERIFY(env->server.waitFor("api/editinpuscore", 2));
        QVERIFY(ui::waitUntil([&] { return !a->scoreUnsaved(a->studentRecords().at(0)); }));
        QVERIFY(env->settle());
        QCOMPARE(values("api/editinpuscore", "score"), (QStringList{"7", "75"}));
        const RecordedRequest r = env->server.last("api/editinpuscore");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "student_id",
                                         "activity_id", "score"}));
        QCOMPARE(r.value("student_id"), "11");
        QCOMPARE(r.value("subject_id"), "23");
        QCOMPARE(r.value("activity_id"), "2");
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 2; }));
        QCOMPARE(env->console, (QStringList{"done", "done"}));
        // The typed score stands until the server's rows say otherwise.
        QCOMPARE(a->scoreTable()->cellText(0, 1), QStringLiteral("75"));

        // Emptying the input one digit at a time: the empty text is the newest, and last.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QVERIFY(env->server.waitFor("api/editinpuscore", 4));
        QCOMPARE(values("api/editinpuscore", "score"), (QStringList{"7", "75", "7", ""}));
    }

    void aFailedSaveIsMarkedAndSentAgain() {
        env->server.once("api/editinpuscore", ScriptedReply::json(Json{{"error", "x"}}, 500));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }));
        env->translation.switchLang("en");
        QLineEdit* editor = typeInto(a->scoreTable(), 0, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("9"));
        const Json student = a->studentRecords().at(0);
        QVERIFY(ui::waitUntil([&] { return a->scoreUnsaved(student); }));
        QCOMPARE(env->console, (QStringList{"Wrong Edit input score"}));
        QCOMPARE(a->scoreTable()->cellText(0, 2), QStringLiteral("Somphone Keo (Not saved yet)"));
        QCOMPARE(a->scoreTable()->cellText(0, 1), QStringLiteral("9"));
        env->clock.advance(999);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/editinpuscore"), 1);
        env->clock.advance(1);
        QVERIFY(env->server.waitFor("api/editinpuscore", 2));
        QCOMPARE(env->server.last("api/editinpuscore").value("score"), "9");
        QVERIFY(ui::waitUntil([&] { return !a->scoreUnsaved(student); }));
        QCOMPARE(a->scoreTable()->cellText(0, 2), QStringLiteral("Somphone Keo"));
    }

    // The teacher types a score and leaves the screen at once, while the server is out of
    // reach: the save is the app's and is sent again after the screen has gone.
    void aScoreStillUnsavedIsSentAfterTheScreenCloses() {
        env->server.once("api/editinpuscore", ScriptedReply::json(Json{{"error", "x"}}, 503));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }));
        QLineEdit* editor = typeInto(a->scoreTable(), 0, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("9"));
        const Json student = a->studentRecords().at(0);
        QVERIFY(ui::waitUntil([&] { return a->scoreUnsaved(student); }));
        QPointer<Activity> gone(a);
        env->nav()->pop();
        QVERIFY(ui::waitUntil([&] { return gone.isNull(); }));
        QCOMPARE(services().scoreSaves->pendingCount(), 1);
        env->clock.advance(1000);
        QVERIFY(env->server.waitFor("api/editinpuscore", 2));
        const QList<RecordedRequest> sent = env->server.requestsFor("api/editinpuscore");
        QCOMPARE(sent.at(1).value("score"), QStringLiteral("9"));
        QCOMPARE(sent.at(1).value("student_id"), QStringLiteral("11"));
        QCOMPARE(sent.at(1).headers.value("idempotency-key"),
                 sent.at(0).headers.value("idempotency-key"));
        QVERIFY(ui::waitUntil([&] { return services().scoreSaves->pendingCount() == 0; }));
    }

    // Logging out with saves pending warns first; only "Log out anyway" logs out.
    // An answer score that replaces an earlier one, typed while the server is out of reach:
    // written down before it goes, its delete and store go on after the screen has closed,
    // in that order and under the key of the first attempt, and the entry goes once stored.
    void anAnswerScoreStillUnsavedIsSentAfterTheScreenCloses() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/deleteqascore", ScriptedReply::json({}, 503));
        env->server.on("api/deleteqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.on("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QVERIFY(ui::waitUntil([&] { return a->pickedStudents().size() == 1; }));
        const Json student = a->pickedStudents().at(0);
        a->InputQAScore(QStringLiteral("4"), student);
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        QVERIFY(ui::waitUntil([&] { return services().scoreSaves->pendingCount() == 0; }));
        QVERIFY(SendJournal(SendJournal::defaultPath()).entries().isEmpty());

        a->InputQAScore(QStringLiteral("6"), student);
        QVERIFY(ui::waitUntil([&] { return a->answerUnsaved(student); }));
        const QList<SendJournal::Entry> kept = SendJournal(SendJournal::defaultPath()).entries();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.at(0).kind, SendJournal::kQaScore);
        QCOMPARE(kept.at(0).before.size(), 1);
        QCOMPARE(kept.at(0).before.at(0).fields.last(),
                 (QPair<QString, QString>{"delete_id", "41"}));
        QPointer<Activity> gone(a);
        env->nav()->pop();
        QVERIFY(ui::waitUntil([&] { return gone.isNull(); }));
        QCOMPARE(services().scoreSaves->pendingCount(), 1);
        env->clock.advance(1000);
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QVERIFY(ui::waitUntil([&] { return services().scoreSaves->pendingCount() == 0; }));
        QVERIFY(ui::waitUntil(
            [&] { return SendJournal(SendJournal::defaultPath()).entries().isEmpty(); }));
        QCOMPARE(qaActions(), (QStringList{"api/inputqascore", "api/deleteqascore",
                                           "api/deleteqascore", "api/inputqascore"}));
        const QList<RecordedRequest> deletes = env->server.requestsFor("api/deleteqascore");
        QCOMPARE(deletes.at(1).value("delete_id"), QStringLiteral("41"));
        const RecordedRequest stored = env->server.last("api/inputqascore");
        QCOMPARE(stored.value("score"), QStringLiteral("6"));
        QCOMPARE(stored.value("student_id"), QStringLiteral("12"));
    }

    // A newer score typed while the one before it is still deleting the stored record takes
    // that one's journal entry: it lists the record to delete too, so that a start after a
    // crash does not store the score next to it.
    void aWaitingAnswerScoreIsJournalledWithTheRecordItReplaces() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/deleteqascore",
                         ScriptedReply::json(qaRecord(41, 12, "4")).heldBack());
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        env->server.on("api/deleteqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        env->server.on("api/inputqascore", ScriptedReply::json(qaRecord(43, 12, "7")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QVERIFY(ui::waitUntil([&] { return a->pickedStudents().size() == 1; }));
        const Json student = a->pickedStudents().at(0);
        a->InputQAScore(QStringLiteral("4"), student);
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        a->InputQAScore(QStringLiteral("6"), student);
        QVERIFY(env->server.waitFor("api/deleteqascore"));
        a->InputQAScore(QStringLiteral("7"), student);
        const QList<SendJournal::Entry> kept = SendJournal(SendJournal::defaultPath()).entries();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.at(0).fields.last(), (QPair<QString, QString>{"score", "7"}));
        QCOMPARE(kept.at(0).before.size(), 1);
        QCOMPARE(kept.at(0).before.at(0).fields.last(),
                 (QPair<QString, QString>{"delete_id", "41"}));
        // Once the earlier one is stored, the newer one replaces the record it made.
        QVERIFY(env->server.releaseOne("api/deleteqascore"));
        QVERIFY(ui::waitUntil([&] { return services().scoreSaves->pendingCount() == 0; }));
        QCOMPARE(qaActions(),
                 (QStringList{"api/inputqascore", "api/deleteqascore", "api/inputqascore",
                              "api/deleteqascore", "api/inputqascore"}));
        QCOMPARE(env->server.last("api/deleteqascore").value("delete_id"), QStringLiteral("42"));
        QCOMPARE(env->server.last("api/inputqascore").value("score"), QStringLiteral("7"));
        QCOMPARE(a->qaScores().size(), std::size_t(1));
        QVERIFY(SendJournal(SendJournal::defaultPath()).entries().isEmpty());
    }

    void logoutWithSavesPendingWarnsFirst() {
        env->server.once("api/editinpuscore", ScriptedReply::json(Json{{"error", "x"}}, 503));
        env->server.on("api/logout", ScriptedReply::json(Json::object()));
        env->server.on("api/apitoken", ScriptedReply::text("fresh"));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }));
        QLineEdit* editor = typeInto(a->scoreTable(), 0, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("9"));
        const Json student = a->studentRecords().at(0);
        QVERIFY(ui::waitUntil([&] { return a->scoreUnsaved(student); }));
        env->translation.switchLang("en");
        Menu::open(a);
        Overlay* drawer = ui::overlay(a, "drawer");
        QVERIFY(drawer);
        ui::click(ui::find<QAbstractButton>(drawer, "menuLogout"));
        Overlay* warning = ui::overlay(a, "confirmLoss");
        QVERIFY(warning);
        QVERIFY(ui::visibleTexts(warning).contains(
            QStringLiteral("Some changes are not saved yet (1)")));
        QCOMPARE(env->server.countFor("api/logout"), 0);
        ui::click(ui::find<QAbstractButton>(warning, "stayButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(a, "confirmLoss") == nullptr; }));
        QCOMPARE(env->prefs->userId(), std::optional<qint64>(7));
        QCOMPARE(env->top<Activity>(), a);

        Menu::open(a);
        drawer = ui::overlay(a, "drawer");
        QVERIFY(drawer);
        ui::click(ui::find<QAbstractButton>(drawer, "menuLogout"));
        warning = ui::overlay(a, "confirmLoss");
        QVERIFY(warning);
        ui::click(ui::find<QAbstractButton>(warning, "leaveAnywayButton"));
        QVERIFY(env->server.waitFor("api/logout"));
        QCOMPARE(env->prefs->userId(), std::nullopt);
    }

    void aRefusedSaveIsMarkedAndNotSentAgain() {
        env->server.once("api/editinpuscore",
                         ScriptedReply::json(Json{{"error", "no row today"}}, 404));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }));
        QLineEdit* editor = typeInto(a->scoreTable(), 0, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("6"));
        const Json student = a->studentRecords().at(0);
        QVERIFY(ui::waitUntil([&] { return a->scoreUnsaved(student); }));
        // Marked as refused, with the server's reason: it is not "not saved yet".
        env->translation.switchLang("en");
        QCOMPARE(a->scoreTable()->cellText(0, 2),
                 QStringLiteral("Somphone Keo (Not saved: no row today)"));
        env->translation.switchLang("lo");
        QCOMPARE(a->scoreTable()->cellText(0, 2),
                 QStringLiteral("Somphone Keo (ບໍ່ໄດ້ບັນທຶກ: no row today)"));
        env->clock.advance(60000);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/editinpuscore"), 1);
    }

    void aRefusedAnswerScoreIsMarkedAsRefused() {
        env->server.once("api/inputqascore",
                         ScriptedReply::json(Json{{"error", "x"}, {"code", "empty_field"}}, 422));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("7"));
        const Json student = a->studentRecords().at(1);
        QVERIFY(ui::waitUntil([&] { return a->answerUnsaved(student); }));
        env->translation.switchLang("en");
        QCOMPARE(
            a->answerTable()->cellText(0, 1),
            QStringLiteral("Noy Phom (Not saved: A field is empty or holds only spaces; please "
                           "fill in every field)"));
    }

    void activityOneMeansTheNumberOne() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        QVERIFY(a->questionAndAnswer());
        QVERIFY(visible(a, "qaBlock"));
        QVERIFY(!visible(a, "scoreTable"));
        QVERIFY(choose(a, "activityDropdown", ClassWork));
        QVERIFY(ui::waitUntil([&] { return !a->studentRecords().empty(); }));
        QVERIFY(!a->questionAndAnswer());
        QVERIFY(visible(a, "scoreTable"));
        QVERIFY(!visible(a, "qaBlock"));
    }

    void aClassRoomWithoutStudentsShowsNoTableAndStillChecks() {
        env->server.on("api/liststudent", ScriptedReply::json(Json::array()));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        const RecordedRequest check = env->server.last("api/activitycheckgeneratescore");
        QCOMPARE(check.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "activity_id"}));
        QVERIFY(!visible(a, "studentBlock"));
    }

    void aNewChoiceClearsTheChoicesThatDependOnIt() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(ui::waitUntil([&] { return !a->studentRecords().empty(); }));
        // Another subject: the activities load again and must be chosen again.
        QVERIFY(choose(a, "subjectDropdown", 1));
        QVERIFY(a->studentRecords().empty());
        QCOMPARE(dropdown(a, "activityDropdown")->value(), QString());
        QCOMPARE(a->selectedActivityId(), Json());
        QVERIFY(!visible(a, "studentBlock"));
        // Another class room: its own subjects, and no subject or activity of the old one.
        QVERIFY(choose(a, "activityDropdown", Homework));
        QVERIFY(choose(a, "classRoomDropdown", 1));
        QCOMPARE(dropdown(a, "subjectDropdown")->value(), QString());
        QCOMPARE(dropdown(a, "activityDropdown")->value(), QString());
        QVERIFY(dropdown(a, "activityDropdown")->items().isEmpty());
        QCOMPARE(a->selectedSubjectId(), Json());
        QCOMPARE(a->selectedClassRoomId(), Json(4));
        QVERIFY(a->studentRecords().empty());
    }

    void aCheckForAnEarlierChoiceIsNotShown() {
        env->server.once("api/activitycheckgeneratescore",
                         ScriptedReply::json(Json::parse(kRows)).heldBack());
        env->server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::array()));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        QVERIFY(choose(a, "activityDropdown", Project));
        QVERIFY(env->server.waitFor("api/activitycheckgeneratescore", 2));
        QVERIFY(env->settle());
        QVERIFY(env->server.releaseOne("api/activitycheckgeneratescore"));  // the first, late
        QVERIFY(env->settle());
        QVERIFY(!a->generated());
        QVERIFY(a->scoreRows().empty());
        QVERIFY(!a->scoreTable()->hasInput(0, 1));
    }

    void failuresWriteTheirMessageAndCloseTheLoadingDialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        const ScriptedReply fault = ScriptedReply::json(Json{{"error", "x"}}, 500);
        QTest::newRow("subjects") << "api/listsubjectbyclassroom" << fault << "Wrong List subject";
        QTest::newRow("a title that is not text")
            << "api/listsubjectbyclassroom"
            << ScriptedReply::json(Json::parse(R"([{"id": "1", "title": 5}])"))
            << "Wrong List subject";
        QTest::newRow("activities") << "api/listactivity" << fault << "Wrong List Activity";
        QTest::newRow("students") << "api/liststudent" << ScriptedReply::networkFailure()
                                  << "Wrong List Student";
        QTest::newRow("check") << "api/activitycheckgeneratescore" << fault
                               << "Wrong check generadate date";
        QTest::newRow("check not a list")
            << "api/activitycheckgeneratescore" << ScriptedReply::json(Json{{"send", 1}})
            << "Wrong check generadate date";
        QTest::newRow("generate") << "api/activitygeneratescore" << fault
                                  << "Wrong generadate score";
        QTest::newRow("remove") << "api/deletegeneratescore" << fault << "Wrong reamve homwork";
        QTest::newRow("sent") << "api/editnotsendhomwork" << fault
                              << "Wrong Edit not send home work";
    }
    void failuresWriteTheirMessageAndCloseTheLoadingDialog() {
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        const bool late = action == "api/activitygeneratescore" ||
                          action == "api/deletegeneratescore" || action == "api/editnotsendhomwork";
        if (!late) env->server.on(action, reply);
        // Generating needs a subject and activity without a score list.
        if (action == "api/activitygeneratescore")
            env->server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::array()));
        Activity* a = open();
        QVERIFY(a);
        const int checks = env->server.countFor("api/activitycheckgeneratescore");
        choose(a, "classRoomDropdown", 0);
        if (action != "api/listsubjectbyclassroom") {
            choose(a, "subjectDropdown", 0);
            if (action != "api/listactivity") choose(a, "activityDropdown", Homework);
        }
        if (late) {
            QVERIFY(env->server.waitFor("api/activitycheckgeneratescore", checks + 1));
            QVERIFY(ui::waitUntil(
                [&] { return a->generated() == (action != "api/activitygeneratescore"); }));
            env->server.on(action, reply);
            const Json rowsBefore = a->scoreRows();
            const bool generatedBefore = a->generated();
            if (action == "api/editnotsendhomwork")
                ui::clickCell(a->scoreTable(), 0, 0);
            else
                QVERIFY(a->scoreTable()->pressHeader(3));
            QVERIFY(env->server.waitFor(action));
            QVERIFY(ui::waitUntil([&] { return ui::overlays(a).isEmpty(); }));
            QCOMPARE(a->generated(), generatedBefore);
            QCOMPARE(a->scoreRows(), rowsBefore);
        }
        QVERIFY(env->server.waitFor(action));
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QVERIFY(ui::overlays(a).isEmpty());
        QCOMPARE(env->console, QStringList{message});
    }

    void namesBeforeABadOneStayInTheDropDown_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("class rooms")
            << "api/listclassroom"
            << "classRoomDropdown"
            << R"([{"id": 3, "class_room_name": "5A"}, {"id": 4, "class_room_name": 6},
                   {"id": 5, "class_room_name": "7C"}])"
            << "Wrong List class room";
        QTest::newRow("subjects") << "api/listsubjectbyclassroom"
                                  << "subjectDropdown"
                                  << R"([{"id": "21", "title": "5A"}, {"id": "22", "title": null},
                                         {"id": "23", "title": "Lao"}])"
                                  << "Wrong List subject";
        QTest::newRow("activities") << "api/listactivity"
                                    << "activityDropdown"
                                    << R"([{"id": 2, "name": "5A"}, {"id": 3, "name": 1},
                                           {"id": 4, "name": "Project"}])"
                                    << "Wrong List Activity";
    }
    void namesBeforeABadOneStayInTheDropDown() {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QString, body);
        QFETCH(QString, message);
        env->server.on(action, ScriptedReply::json(Json::parse(body.toStdString())));
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* a = new Activity;
        env->nav()->push(a);
        if (action != "api/listclassroom") {
            QVERIFY(ui::waitUntil([&] { return !a->classRoomNames().isEmpty(); }));
            QVERIFY(choose(a, "classRoomDropdown", 0));
            if (action != "api/listsubjectbyclassroom") QVERIFY(choose(a, "subjectDropdown", 0));
        }
        QVERIFY(env->server.waitFor(action));
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QVERIFY(ui::overlays(a).isEmpty());
        QCOMPARE(env->console, QStringList{message});
        QCOMPARE(dropdown(a, field.toLatin1().constData())->items(), QStringList{"5A"});
    }

    // --- the question-and-answer block

    void theClockShowsTwelveHours() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        env->clock.set(QDateTime(QDate(2026, 12, 24), QTime(13, 5, 9)));
        QVERIFY(ui::waitUntil(
            [&] { return ui::find<QLabel>(a, "qaClock")->text() == "12/24/2026 01:05:09"; }, 2500));
    }

    void aPickAddsARandomStudentAfterFiveSeconds() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        env->random.push({2, 0, 2, 1});
        ui::click(ui::find<QAbstractButton>(a, "randomButton"));
        QVERIFY(a->pickRunning());
        QVERIFY(visible(a, "pickSpinner"));
        env->clock.advance(4999);
        QCOMPARE(a->answerTable()->rowCount(), 0);
        env->clock.advance(1);
        QVERIFY(!a->pickRunning());
        QVERIFY(!visible(a, "pickSpinner"));
        for (int i = 0; i < 3; ++i) {
            ui::click(ui::find<QAbstractButton>(a, "randomButton"));
            env->clock.advance(5000);
        }
        // Repeats are allowed; the rows are in pick order.
        QCOMPARE(ui::rows(a->answerTable()),
                 (QList<QStringList>{{"", "Bounmy Si", tx("History Score")},
                                     {"", "Somphone Keo", tx("History Score")},
                                     {"", "Bounmy Si", tx("History Score")},
                                     {"", "Noy Phom", tx("History Score")}}));
    }

    void twoQuickPicksAddTwoRowsEachAfterItsOwnWait() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        env->random.push({0, 1});
        auto* random = ui::find<QAbstractButton>(a, "randomButton");
        ui::click(random);
        env->clock.advance(2000);
        QVERIFY(random->isEnabled());
        ui::click(random);
        env->clock.advance(3000);
        QCOMPARE(a->answerTable()->rowCount(), 1);
        // The first to finish clears the flag.
        QVERIFY(!a->pickRunning());
        env->clock.advance(2000);
        QCOMPARE(a->answerTable()->rowCount(), 2);
    }

    void endWhileAPickWaitsEmptiesTheTableAndThePickStillLands() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 0);
        env->random.push({1});
        ui::click(ui::find<QAbstractButton>(a, "randomButton"));
        ui::click(ui::find<QAbstractButton>(a, "endButton"));
        QCOMPARE(a->answerTable()->rowCount(), 0);
        QVERIFY(!a->pickRunning());
        env->clock.advance(5000);
        QCOMPARE(ui::rows(a->answerTable()).value(0).value(1), QStringLiteral("Noy Phom"));
        QCOMPARE(a->answerTable()->rowCount(), 1);
    }

    void aNewAnswerScoreDeletesTheEarlierOneFirst() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/deleteqascore",
                         ScriptedReply::json(qaRecord(41, 12, "4")).heldBack());
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        env->server.once("api/deleteqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(43, 12, "")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QCOMPARE(a->answerTable()->column(0).trailingIcon(QString())->name,
                 QStringLiteral("keyboard"));
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("45"));
        QCOMPARE(editor->text(), QStringLiteral("4"));
        QVERIFY(env->server.waitFor("api/inputqascore"));
        const RecordedRequest first = env->server.last("api/inputqascore");
        QCOMPARE(first.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "student_id",
                                             "activity_id", "score"}));
        QCOMPARE(first.value("subject_id"), "23");
        QCOMPARE(first.value("student_id"), "12");
        QCOMPARE(first.value("activity_id"), "1");
        QCOMPARE(first.value("score"), "4");
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        QCOMPARE(a->answerTable()->column(0).trailingIcon("4")->name,
                 QStringLiteral("check_circle"));

        // Typing over the digit: the earlier record is deleted, and only then the new one sent.
        QVERIFY(a->answerTable()->openEditor());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("6"));
        QVERIFY(env->server.waitFor("api/deleteqascore"));
        QCOMPARE(env->server.last("api/deleteqascore").names(),
                 (QStringList{"tokenID", "teacher_id", "delete_id"}));
        QCOMPARE(env->server.last("api/deleteqascore").value("delete_id"), "41");
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/inputqascore"), 1);
        QVERIFY(env->server.releaseOne("api/deleteqascore"));
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QCOMPARE(env->server.last("api/inputqascore").value("score"), "6");
        QVERIFY(ui::waitUntil(
            [&] { return a->qaScores().size() == 1 && a->qaScores()[0]["id"] == 42; }));

        // Deleting the digit stores the empty text, again after the deletion.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QVERIFY(env->server.waitFor("api/inputqascore", 3));
        QCOMPARE(env->server.last("api/inputqascore").value("score"), QString());
        QCOMPARE(qaActions(),
                 (QStringList{"api/inputqascore", "api/deleteqascore", "api/inputqascore",
                              "api/deleteqascore", "api/inputqascore"}));
        QVERIFY(ui::waitUntil(
            [&] { return a->qaScores().size() == 1 && a->qaScores()[0]["id"] == 43; }));
        QCOMPARE(env->console, (QStringList{"41", "delete", "42", "delete"}));
    }

    void deleteQAScoreSaysHowItWent_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        QTest::addColumn<int>("outcome");
        QTest::newRow("deleted") << ScriptedReply::json(qaRecord(41, 12, "4"))
                                 << QStringList{"delete"} << int(KeyedSender::Outcome::Saved);
        // Deleted already: all that was asked.
        QTest::newRow("gone") << ScriptedReply::json(Json{{"error", "not found"}}, 404)
                              << QStringList{} << int(KeyedSender::Outcome::Saved);
        QTest::newRow("server fault")
            << ScriptedReply::json(Json{{"error", "x"}}, 500)
            << QStringList{"Wrong Delete Q&A score"} << int(KeyedSender::Outcome::Retry);
        // Another success status is no success, and says nothing.
        QTest::newRow("status 201") << ScriptedReply::json(qaRecord(41, 12, "4"), 201)
                                    << QStringList{} << int(KeyedSender::Outcome::Refused);
    }
    void deleteQAScoreSaysHowItWent() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        QFETCH(int, outcome);
        env->server.on("api/deleteqascore", reply);
        Activity* a = open();
        QVERIFY(a);
        std::optional<KeyedSender::Outcome> got;
        a->deleteQAScore(Json(41), [&](KeyedSender::Outcome o) { got = o; });
        QVERIFY(ui::waitUntil([&] { return got.has_value(); }));
        const RecordedRequest r = env->server.last("api/deleteqascore");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "delete_id"}));
        QCOMPARE(r.value("delete_id"), "41");
        QCOMPARE(int(*got), outcome);
        QCOMPARE(env->console, console);
    }

    void aScoreTypedWhileTheFirstIsOnItsWayReplacesIt() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")).after(250));
        env->server.once("api/deleteqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "6")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("4"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("6"));
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QCOMPARE(qaActions(),
                 (QStringList{"api/inputqascore", "api/deleteqascore", "api/inputqascore"}));
        QCOMPARE(env->server.last("api/deleteqascore").value("delete_id"), "41");
        QCOMPARE(values("api/inputqascore", "score"), (QStringList{"4", "6"}));
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        QCOMPARE(a->qaScores()[0]["score"], "6");
    }

    void aStudentPickedTwiceShowsOneScoreInBothRows() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.on("api/deleteqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "8")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        pick(a, 0);
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        QCOMPARE(a->answerTable()->cellText(2, 0), QStringLiteral("4"));
        QCOMPARE(a->answerTable()->cellText(1, 0), QString());
        QTest::keyClick(editor, Qt::Key_Escape);
        editor = typeInto(a->answerTable(), 2, 0);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("8"));
        QVERIFY(ui::waitUntil(
            [&] { return a->qaScores().size() == 1 && a->qaScores()[0]["id"] == 42; }));
        QCOMPARE(a->answerTable()->cellText(0, 0), QStringLiteral("8"));
        QCOMPARE(a->answerTable()->cellText(2, 0), QStringLiteral("8"));
    }

    void aFailedAnswerScoreIsMarkedAndSentAgain() {
        env->server.once("api/inputqascore", ScriptedReply::json(Json{{"error", "x"}}, 503));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "7")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("7"));
        const Json student = a->studentRecords().at(1);
        QVERIFY(ui::waitUntil([&] { return a->answerUnsaved(student); }));
        QCOMPARE(env->console, (QStringList{"Wrong input Q&A score"}));
        QVERIFY(a->answerTable()->cellText(0, 1).endsWith(tx("Not saved yet") + ')'));
        QCOMPARE(a->answerTable()->cellText(0, 0), QStringLiteral("7"));
        env->clock.advance(1000);
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QVERIFY(
            ui::waitUntil([&] { return !a->answerUnsaved(student) && a->qaScores().size() == 1; }));
        QCOMPARE(a->answerTable()->cellText(0, 1), QStringLiteral("Noy Phom"));
        // The resend carried the first attempt's key: had the server stored the "7" and lost
        // its answer, it answers with that record instead of storing a second one. A newer
        // score is a new record, under a new key.
        env->server.once("api/deleteqascore", ScriptedReply::json(qaRecord(41, 12, "7")));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "8")));
        editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("8"));
        QVERIFY(env->server.waitFor("api/inputqascore", 3));
        QByteArrayList keys;
        for (const RecordedRequest& r : env->server.requestsFor("api/inputqascore"))
            keys << r.headers.value("idempotency-key");
        QCOMPARE(values("api/inputqascore", "score"), (QStringList{"7", "7", "8"}));
        QVERIFY(!keys[0].isEmpty());
        QCOMPARE(keys[1], keys[0]);
        QVERIFY(keys[2] != keys[0]);
    }

    void endForgetsTheScoresOnTheClient() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(42, 12, "5")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        ui::click(ui::find<QAbstractButton>(a, "endButton"));
        QVERIFY(a->qaScores().empty());
        QVERIFY(a->pickedStudents().empty());
        // The same student in a new set starts without a score; the old one stays stored.
        pick(a, 1);
        QCOMPARE(a->answerTable()->cellText(0, 0), QString());
        editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("5"));
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/deleteqascore"), 0);
    }

    void anAnswerScoreBelongsToItsSubjectAndClassRoom() {
        env->server.once("api/inputqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        Json lao = qaRecord(42, 12, "6");
        lao["subject_id"] = "22";
        env->server.once("api/inputqascore", ScriptedReply::json(lao));
        env->server.on("api/deleteqascore", ScriptedReply::json(qaRecord(41, 12, "4")));
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, QA));
        pick(a, 1);
        QLineEdit* editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }));
        QTest::keyClick(editor, Qt::Key_Escape);

        // Lao's question-and-answer activity: Noy is still picked, without Maths' 4, and
        // a score for Lao leaves the Maths record alone.
        const int checks = env->server.countFor("api/activitycheckgeneratescore");
        QVERIFY(choose(a, "subjectDropdown", 1));
        QVERIFY(choose(a, "activityDropdown", QA));
        QVERIFY(env->server.waitFor("api/activitycheckgeneratescore", checks + 1));
        QCOMPARE(a->pickedStudents().size(), std::size_t(1));
        QCOMPARE(a->answerTable()->cellText(0, 0), QString());
        editor = typeInto(a->answerTable(), 0, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("6"));
        QVERIFY(env->server.waitFor("api/inputqascore", 2));
        QCOMPARE(env->server.last("api/inputqascore").value("subject_id"), "22");
        QCOMPARE(env->server.countFor("api/deleteqascore"), 0);
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 2; }));
        QCOMPARE(a->answerTable()->cellText(0, 0), QStringLiteral("6"));
        QTest::keyClick(editor, Qt::Key_Escape);

        // Another class room: its students were never picked.
        QVERIFY(choose(a, "classRoomDropdown", 1));
        QVERIFY(a->pickedStudents().empty());
        QCOMPARE(a->answerTable()->rowCount(), 0);
    }

    void historyOpensFromBothTablesWithTheChoices() {
        Activity* a = open();
        QVERIFY(a);
        QVERIFY(reach(a, Homework));
        ui::clickCell(a->scoreTable(), 1, 3);
        QVERIFY(ui::waitUntil([&] { return ui::overlay(a, "activityHistoryDialog") != nullptr; }));
        QVERIFY(env->server.waitFor("api/listhistoryactivity"));
        RecordedRequest r = env->server.last("api/listhistoryactivity");
        QCOMPARE(r.value("subject_id"), "23");
        QCOMPARE(r.value("student_id"), "12");
        QCOMPARE(r.value("activity_id"), "2");
        auto* view = ui::overlay(a, "activityHistoryDialog")->findChild<ActivityHistory*>();
        QVERIFY(view);
        QCOMPARE(view->inputs().classRoomName, QStringLiteral("5A"));
        QCOMPARE(view->inputs().subjectTitle, QStringLiteral("Maths"));
        QCOMPARE(view->inputs().activityName, QStringLiteral("Homework"));
        QCOMPARE(view->inputs().classRoomId, Json(3));
        ui::tapOutside(ui::overlay(a, "activityHistoryDialog"));
        QVERIFY(ui::waitUntil([&] { return ui::overlays(a).isEmpty(); }));

        QVERIFY(choose(a, "activityDropdown", QA));
        QVERIFY(ui::waitUntil([&] { return !a->studentRecords().empty(); }));
        pick(a, 2);
        ui::clickCell(a->answerTable(), 0, 2);
        QVERIFY(env->server.waitFor("api/listhistoryactivity", 2));
        r = env->server.last("api/listhistoryactivity");
        QCOMPARE(r.value("student_id"), "13");
        QCOMPARE(r.value("activity_id"), "1");
    }
};

SORVANE_TEST_MAIN(TestActivity)
#include "test_activity.moc"
