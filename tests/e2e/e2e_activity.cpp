// A teacher's activity scores against the real reference server: a homework score list
// with a student marked as sent and scored, a question-and-answer pick with a score typed
// over, and both in the student's history. The class room, students and subject are made
// through the server's own actions first; only the random pick and its delay are the test's.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "activity/activity.h"
#include "activity/activity_histort.h"
#include "app/my_app.h"
#include "common/data_table.h"
#include "common/form.h"
#include "e2e_support.h"

class E2eActivity : public E2eSuite {
    Q_OBJECT

    bool choose(Activity* a, const char* name, const QString& item) {
        QComboBox* combo = ui::find<DropdownField>(a, QString::fromLatin1(name))->combo();
        const int index = combo->findText(item);
        if (index < 0) return false;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return ui::waitUntil([&] { return ui::overlays(a).isEmpty(); }, 15000);
    }

    QStringList tileTexts(ActivityHistory* view) {
        QStringList out;
        for (QWidget* t : view->tiles()) {
            QStringList parts;
            for (const char* name : {"tileStatus", "tileScore"})
                parts << t->findChild<QLabel*>(QString::fromLatin1(name))->text();
            out << parts.join('|');
        }
        return out;
    }

    static QString tile(const char* status, const char* score) {
        return tx(status) + '|' + tx("Score") + ": " + score;
    }

    // Opens a row's history, reads its tiles and closes it again.
    QStringList history(Activity* a, DataTable* table, int row, int column) {
        ui::clickCell(table, row, column);
        Overlay* dialog = nullptr;
        ActivityHistory* view = nullptr;
        ui::waitUntil(
            [&] {
                dialog = ui::overlay(a, "activityHistoryDialog");
                view = dialog ? dialog->findChild<ActivityHistory*>() : nullptr;
                return view && !view->loading();
            },
            15000);
        if (!view) return {"no history"};
        const QStringList tiles = tileTexts(view);
        dialog->dismiss();
        ui::waitUntil([&] { return ui::overlays(a).isEmpty(); });
        return tiles;
    }

private Q_SLOTS:
    void homeworkAndAnswerScoresReachTheHistory() {
        // A teacher, logged in, with a class room of two students and a subject.
        QVERIFY(e2e::logInTeacher(*env));
        const Json room = e2e::addClassRoom("5A");
        QVERIFY(room.is_object());
        const Json roomId = room.at("id");
        for (const auto& [code, first, last] :
             {std::tuple{"ST001", "Somphone", "Keo"}, std::tuple{"ST002", "Bounmy", "Si"}})
            QVERIFY(e2e::addStudent(roomId, code, first, last).is_object());
        QVERIFY(e2e::addSubject(roomId, "Maths", "10", "30", "60").is_object());

        env->startApp();
        auto* a = new Activity;
        env->nav()->push(a);
        QVERIFY(ui::waitUntil([&] { return !a->classRoomNames().isEmpty(); }, 15000));
        QVERIFY(choose(a, "classRoomDropdown", "5A"));
        QVERIFY(choose(a, "subjectDropdown", "Maths"));
        QVERIFY(choose(a, "activityDropdown", QStringLiteral("ວຽກບ້ານ")));
        QVERIFY(ui::waitUntil([&] { return a->studentRecords().size() == 2; }, 15000));
        QVERIFY(env->settle(15000));
        QVERIFY(!a->generated());
        QCOMPARE(a->listButtonText(), tx("Score Homework"));

        // The homework score list, a student marked as sent, and a score typed.
        QVERIFY(a->scoreTable()->pressHeader(3));
        QVERIFY(ui::waitUntil([&] { return a->generated() && ui::overlays(a).isEmpty(); }, 15000));
        QCOMPARE(a->scoreTable()->cellChecked(0, 0), std::optional<bool>(false));
        ui::clickCell(a->scoreTable(), 0, 0);
        QVERIFY(ui::waitUntil([&] { return a->scoreTable()->hasInput(0, 1); }, 15000));
        QVERIFY(ui::waitUntil([&] { return ui::overlays(a).isEmpty(); }, 15000));
        QCOMPARE(a->scoreTable()->cellChecked(0, 0), std::optional<bool>(true));
        const QString scored = a->scoreTable()->cellText(0, 2);
        ui::clickCell(a->scoreTable(), 0, 1);
        QLineEdit* editor = a->scoreTable()->openEditor();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("75"));
        QVERIFY(ui::waitUntil([&] { return env->console.count("done") == 2; }, 15000));
        QVERIFY(!a->scoreUnsaved(a->studentRecords().at(0)));
        QCOMPARE(history(a, a->scoreTable(), 0, 3), (QStringList{tile("Sent/Joined", "75")}));
        QCOMPARE(history(a, a->scoreTable(), 1, 3), (QStringList{tile("Not send/join", "0")}));

        // The question-and-answer pick, a score and a second one typed over it.
        QVERIFY(choose(a, "activityDropdown", QStringLiteral("ຖາມ-ຕອບ")));
        QVERIFY(ui::waitUntil(
            [&] { return a->questionAndAnswer() && !a->studentRecords().empty(); }, 15000));
        env->random.push({1});
        ui::click(ui::find<QAbstractButton>(a, "randomButton"));
        env->clock.advance(5000);
        QCOMPARE(a->answerTable()->rowCount(), 1);
        const QString picked = a->answerTable()->cellText(0, 1);
        QVERIFY(picked != scored);
        ui::clickCell(a->answerTable(), 0, 0);
        editor = a->answerTable()->openEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QVERIFY(ui::waitUntil([&] { return a->qaScores().size() == 1; }, 15000));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("6"));
        QVERIFY(ui::waitUntil(
            [&] { return a->qaScores().size() == 1 && a->qaScores()[0]["score"] == "6"; }, 15000));
        // The server keeps the one score the teacher left: the "4" was deleted first.
        QCOMPARE(history(a, a->answerTable(), 0, 2), (QStringList{tile("Sent/Joined", "6")}));

        for (const QString& line : env->console)
            QVERIFY2(!line.startsWith("Wrong"), qPrintable(env->console.join('\n')));
        QVERIFY(env->console.contains("delete"));
    }
};

SORVANE_TEST_MAIN(E2eActivity)
#include "e2e_activity.moc"
