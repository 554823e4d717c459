// An exam room followed through the real reference server: three students check in and
// answer, the teacher opens the room's results from the exam room screen and sees who is
// sitting it and how far each got; once it has ended, the scores (the report's exam
// sums) and each question's share of right answers.
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include "app/my_app.h"
#include "common/data_table.h"
#include "e2e_support.h"
#include "exam/exam.h"
#include "report/exam_results.h"
#include "report/score_charts.h"

class E2eExamResults : public E2eSuite {
    Q_OBJECT

    static api::Form teacher() { return api::Form::withTeacher(); }

    static QStringList column(DataTable* t, int c) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << t->cellText(r, c);
        return out;
    }

private Q_SLOTS:
    void threeStudentsSitAnExamAndTheTeacherFollowsIt() {
        QVERIFY(e2e::logInTeacher(*env));
        const Json room = e2e::addClassRoom("ມ.5/1");
        QVERIFY(room.is_object());
        const char* const people[][3] = {{"ST001", "ສົມພອນ", "ແກ້ວມະນີ"},
                                         {"ST002", "Noy", "Phommachanh"},
                                         {"ST003", "Bounmy", "Sisouvanh"},
                                         {"ST004", "Absent", "Student"}};
        QList<Json> students;
        for (const auto& p : people) {
            const Json s = e2e::addStudent(room.at("id"), p[0], p[1], p[2]);
            QVERIFY(s.is_object());
            students << s;
        }
        const Json subject = e2e::addSubject(room.at("id"), "ຄະນິດສາດ", "10", "30", "60");
        QVERIFY(subject.is_object());

        const QDateTime now = QDateTime::currentDateTime();
        env->clock.set(now);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        const QDateTime end = now.addSecs(3000);
        const Json exam =
            e2e::body("api/createexam",
                      teacher()
                          .add("subject_id", subject.at("id"))
                          .add("start_date", json::toStd(now.addSecs(-600).toString(format)))
                          .add("end_date", json::toStd(end.toString(format)))
                          .add("url_answer", "ResultsE2e")
                          .add("time_answer", "60"));
        QVERIFY(exam.is_object());
        QList<Json> questions;
        for (const char* q : {"ນະຄອນຫຼວງ?", "2 + 2"}) {
            const Json question = e2e::body("api/creatquestion", teacher()
                                                                     .add("exam_id", exam.at("id"))
                                                                     .add("question", q)
                                                                     .add("answer1", "right")
                                                                     .add("answer2", "wrong")
                                                                     .add("answer3", "wrong too")
                                                                     .add("answer4", "no")
                                                                     .add("answer_correct", 1));
            QVERIFY(question.is_object());
            questions << question;
        }
        // Both right; the first right, the second wrong after a change of mind; one wrong
        // and the second not answered. The fourth student never checks in.
        const QList<QList<int>> choices{{0, 0}, {0, 2, 1}, {3}};
        for (int who = 0; who < 3; ++who) {
            const QString token = e2e::apiToken();
            QVERIFY(e2e::body("api/checkexam", api::Form()
                                                   .add("tokenID", json::toStd(token))
                                                   .add("code_student", people[who][0])
                                                   .add("code_exam", "ResultsE2e"))
                        .is_object());
            const QList<int>& picks = choices[who];
            for (int i = 0; i < picks.size(); ++i) {
                const Json& q = questions[std::min(i, 1)];
                QVERIFY(!e2e::body("api/answerquestion",
                                   api::Form()
                                       .add("tokenID", json::toStd(token))
                                       .add("question_id", q.at("id"))
                                       .add("answer_id", q.at("answers").at(picks[i]).at("id"))
                                       .add("student_id", students[who].at("id"))
                                       .add("count_question", 2)
                                       .add("exam_id", exam.at("id")))
                             .is_null());
            }
        }

        // From the exam room screen, the row's results.
        env->startApp();
        auto* rooms = new Exam;
        env->nav()->push(rooms);
        QVERIFY(ui::waitUntil([&] { return rooms->table()->rowCount() == 1; }, 15000));
        // The row's results icon, found by its name as a screen reader reads the cell.
        const QStringList hint = rooms->table()->accessibleHint(0, 6).split(QStringLiteral(", "));
        const QList<int> offered = rooms->table()->offeredActions(0, 6);
        int results = -1;
        for (int k = 0; k < hint.size() && k < offered.size(); ++k)
            if (hint.at(k).endsWith(QStringLiteral(": ") + tx("Results", "action")))
                results = offered.at(k);
        QVERIFY(results >= 0);
        ui::clickCell(rooms->table(), 0, 6, results);
        QVERIFY(ui::waitUntil([&] { return env->top<ExamResults>() != nullptr; }));
        ExamResults* screen = env->top<ExamResults>();
        QVERIFY(screen->isLive());
        QVERIFY(ui::waitUntil([&] { return screen->progress().has_value(); }, 15000));
        QVERIFY(env->console.isEmpty());
        QVERIFY(env->translation.switchLang("en"));
        QCOMPARE(ui::find<QLabel>(screen, "liveCounts")->text(),
                 QStringLiteral("Checked in: 3 | Answering: 1 | Done: 2 | Students: 4"));
        DataTable* live = screen->liveTable();
        // Newest student first, as the report numbers them.
        QCOMPARE(column(live, 1), (QStringList{"ST004", "ST003", "ST002", "ST001"}));
        QStringList answered;
        for (int r = 0; r < live->rowCount(); ++r) {
            answered << live->indexWidget(live->model()->index(r, 4))
                            ->findChild<QProgressBar*>()
                            ->text();
        }
        QCOMPARE(answered, (QStringList{"0 / 2", "1 / 2", "2 / 2", "2 / 2"}));

        // The end passes: the next refresh brings the scores instead.
        env->clock.set(end.addSecs(60));
        env->clock.advance(ExamResults::kRefreshMs);
        QVERIFY(ui::waitUntil([&] { return screen->results().has_value(); }, 15000));
        DataTable* scores = screen->scoreTable();
        QCOMPARE(column(scores, 1), (QStringList{"ST004", "ST003", "ST002", "ST001"}));
        QCOMPARE(column(scores, 6), (QStringList{"0", "0", "30", "60"}));

        // The report's exam sums are these scores.
        Json all = Json::array();
        for (const Json& s : students) all.push_back(s);
        const Json sums = e2e::body(
            "api/sumscoreexam", teacher().add("students", all).add("subject_id", subject.at("id")));
        QVERIFY(sums.is_object());
        for (int r = 0; r < scores->rowCount(); ++r) {
            const QString code = scores->cellText(r, 1);
            const int who = code.right(1).toInt() - 1;
            QCOMPARE(json::textOf(sums.at(std::to_string(students[who].at("id").get<qint64>()))),
                     scores->cellText(r, 6));
        }

        // Question 1: two of three right, "wrong too" chosen once; question 2: one of two.
        const auto lines = screen->questionBars()->lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].label, QStringLiteral("1. ນະຄອນຫຼວງ?"));
        QCOMPARE(lines[0].shareText, QStringLiteral("67% (2/3)"));
        QCOMPARE(lines[0].wrongText, QStringLiteral("Most chosen wrong answer: D. no (1)"));
        QCOMPARE(lines[1].shareText, QStringLiteral("50% (1/2)"));
        QCOMPARE(lines[1].wrongText, QStringLiteral("Most chosen wrong answer: B. wrong (1)"));
        QVERIFY(env->console.isEmpty());
    }
};

SORVANE_TEST_MAIN(E2eExamResults)
#include "e2e_exam_results.moc"
