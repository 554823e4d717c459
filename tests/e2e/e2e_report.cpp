// A score report against the real reference server: a class room's attendance, activity
// scores and an exam answered by its students, then the report screen, whose numbers
// follow the server's documented formulas, saved as a spreadsheet that is read back.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/data_table.h"
#include "common/form.h"
#include "e2e_support.h"
#include "report/report.h"
#include "xlsx_reader.h"

class E2eReport : public E2eSuite {
    Q_OBJECT

    static api::Form teacher() { return api::Form::withTeacher(); }

private Q_SLOTS:
    void theReportShowsTheServersSumsAndSavesThem() {
        // A teacher, logged in as the login screen would leave the store.
        QVERIFY(e2e::logInTeacher(*env));

        const Json room = e2e::addClassRoom("ມ.5/1");
        QVERIFY(room.is_object());
        const Json roomId = room.at("id");
        QList<Json> students;
        const char* const people[][3] = {{"ST001", "ສົມພອນ", "ແກ້ວມະນີ"},
                                         {"ST002", "Noy", "Phommachanh"},
                                         {"ST003", "Bounmy", "Sisouvanh"}};
        for (const auto& p : people) {
            const Json s = e2e::addStudent(roomId, p[0], p[1], p[2]);
            QVERIFY(s.is_object());
            students << s;
        }
        const Json subject = e2e::addSubject(roomId, "ຄະນິດສາດ", "10", "30", "60");
        QVERIFY(subject.is_object());
        const Json subjectId = subject.at("id");
        Json all = Json::array();
        for (const Json& s : students) all.push_back(s);
        auto id = [&](int i) { return students[i].at("id"); };

        // Attendance today: the second student did not come.
        QVERIFY(!e2e::body("api/absentgeneratedate",
                           teacher().add("subject_id", subjectId).add("students", all))
                     .is_null());
        QVERIFY(
            !e2e::body(
                 "api/editabsent",
                 teacher().add("subject_id", subjectId).add("student_id", id(1)).add("absent", "0"))
                 .is_null());
        // Homework 25 and 8, and a question-and-answer score of 9 for the first.
        QVERIFY(
            !e2e::body(
                 "api/activitygeneratescore",
                 teacher().add("subject_id", subjectId).add("students", all).add("activity_id", 2))
                 .is_null());
        for (const auto& [who, score] : {std::pair{0, "25"}, std::pair{1, "8"}})
            QVERIFY(!e2e::body("api/editinpuscore", teacher()
                                                        .add("subject_id", subjectId)
                                                        .add("student_id", id(who))
                                                        .add("activity_id", 2)
                                                        .add("score", score))
                         .is_null());
        QVERIFY(!e2e::body("api/inputqascore", teacher()
                                                   .add("subject_id", subjectId)
                                                   .add("student_id", id(0))
                                                   .add("activity_id", 1)
                                                   .add("score", "9"))
                     .is_null());
        // An open exam of two questions, the right answer first in each.
        const QDateTime now = QDateTime::currentDateTime();
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        const Json exam =
            e2e::body("api/createexam",
                      teacher()
                          .add("subject_id", subjectId)
                          .add("start_date", json::toStd(now.addSecs(-600).toString(format)))
                          .add("end_date", json::toStd(now.addSecs(3000).toString(format)))
                          .add("url_answer", "AbCdE12345")
                          .add("time_answer", "60"));
        QVERIFY(exam.is_object());
        QList<Json> questions;
        for (const char* q : {"1 + 1", "2 + 2"}) {
            const Json question = e2e::body("api/creatquestion", teacher()
                                                                     .add("subject_id", subjectId)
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
        // The first student answers one of two right, the second both, the third none.
        const QList<QList<int>> choices{{0, 1}, {0, 0}};
        for (int who = 0; who < choices.size(); ++who) {
            const QString studentToken = e2e::apiToken();
            const Json entry =
                e2e::body("api/checkexam", api::Form()
                                               .add("tokenID", json::toStd(studentToken))
                                               .add("code_student", people[who][0])
                                               .add("code_exam", "AbCdE12345"));
            QVERIFY(entry.is_object());
            for (int q = 0; q < 2; ++q) {
                const Json answer = questions[q].at("answers").at(choices[who][q]).at("id");
                QVERIFY(
                    !e2e::body("api/answerquestion", api::Form()
                                                         .add("tokenID", json::toStd(studentToken))
                                                         .add("question_id", questions[q].at("id"))
                                                         .add("answer_id", answer)
                                                         .add("student_id", id(who))
                                                         .add("count_question", 2)
                                                         .add("exam_id", exam.at("id")))
                         .is_null());
            }
        }

        // The report screen, driven as the teacher would.
        env->startApp();
        auto* report = new Report;
        env->nav()->push(report);
        QVERIFY(ui::waitUntil([&] { return !report->classRoomNames().isEmpty(); }, 15000));
        auto choose = [](DropdownField* field, int index) {
            field->combo()->setCurrentIndex(index);
            Q_EMIT field->combo()->activated(index);
        };
        choose(ui::find<DropdownField>(report, "classRoomDropdown"), 0);
        QVERIFY(ui::waitUntil([&] { return !report->subjectTitles().isEmpty(); }, 15000));
        choose(ui::find<DropdownField>(report, "subjectDropdown"), 0);
        QVERIFY(ui::waitUntil([&] { return report->complete(); }, 15000));
        QVERIFY(env->console.isEmpty());

        // class room: round(10 × days come ÷ days); activity: min(30, scores); exam:
        // round(60 × right ÷ questions).
        QList<QStringList> rows;
        DataTable* table = report->table();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList row{table->cellText(r, 0), table->cellText(r, 1)};
            for (int c = 2; c < 6; ++c) row << table->cellMedia(r, c).text;
            rows << row;
        }
        std::sort(rows.begin(), rows.end(),
                  [](const QStringList& a, const QStringList& b) { return a[1] < b[1]; });
        QCOMPARE(rows, (QList<QStringList>{{rows[0][0], "Bounmy Sisouvanh", "10", "0", "0", "10"},
                                           {rows[1][0], "Noy Phommachanh", "0", "8", "60", "68"},
                                           {rows[2][0], "ສົມພອນ ແກ້ວມະນີ", "10", "30", "30", "70"}}));

        const QString path = dir.filePath("report.xlsx");
        env->savePicker.next(path);
        ui::click(ui::find<QPushButton>(report, "excelButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(report, "alertDone") != nullptr; }));
        const xlsx::Sheet sheet = xlsx::read(path);
        QCOMPARE(sheet.text(1, 2), QStringLiteral("ມ.5/1"));
        QCOMPARE(sheet.text(2, 2), QStringLiteral("ຄະນິດສາດ"));
        QCOMPARE(sheet.number(4, 2), 10.0);
        QCOMPARE(sheet.number(6, 2), 60.0);
        double total = 0;
        for (int r = 9; r < 12; ++r) {
            QVERIFY(sheet.isNumber(r, 5));
            total += sheet.number(r, 5);
        }
        QCOMPARE(total, 148.0);
    }
};

SORVANE_TEST_MAIN(E2eReport)
#include "e2e_report.moc"
