// A student sits an exam against the real reference server: the teacher's exam room with
// three questions is set up over HTTP, then the student enters with the codes, answers,
// changes an answer, and goes on answering while the server is stopped and started
// again. The server must end up holding exactly the last choices.
#include <QLabel>
#include <QRadioButton>
#include <QtTest>
#include <map>

#include "app/my_app.h"
#include "common/form.h"
#include "e2e_support.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "home/home.h"
#include "login/login.h"

class E2eStudentExam : public E2eSuite {
    Q_OBJECT
    Clock realClock;
    Json studentId;

    // A teacher's exam room that started two minutes ago, with three questions and one
    // student; the store is left as a student's computer has it. False when the teacher
    // could not log in.
    bool setUpExam(const QString& code) {
        if (!e2e::logInTeacher(*env)) return false;
        const Json room = e2e::addClassRoom("5A");
        const Json subject = e2e::addSubject(room.at("id"), "Maths", "20", "30", "50");
        studentId = e2e::addStudent(room.at("id"), "ST001", "Ana", "Kham").at("id");
        const QDateTime now = QDateTime::currentDateTime();
        const Json exam = e2e::body(
            "api/createexam",
            api::Form::withTeacher()
                .add("subject_id", subject.at("id"))
                .add("start_date", json::toStd(now.addSecs(-120).toString("yyyy-MM-dd HH:mm")))
                .add("end_date", json::toStd(now.addSecs(1800).toString("yyyy-MM-dd HH:mm")))
                .add("url_answer", json::toStd(code))
                .add("time_answer", "30"));
        for (int i = 1; i <= 3; ++i) {
            const std::string q = "Question " + std::to_string(i);
            e2e::body("api/creatquestion", api::Form::withTeacher()
                                               .add("exam_id", exam.at("id"))
                                               .add("question", q)
                                               .add("answer1", q + " A")
                                               .add("answer2", q + " B")
                                               .add("answer3", q + " C")
                                               .add("answer4", q + " D")
                                               .add("answer_correct", i));
        }
        env->prefs->clear();
        return true;
    }

    QRadioButton* radio(ExamAnswer* s, int q, int c) {
        return ui::find<QRadioButton>(s, QStringLiteral("choice_%1_%2").arg(q).arg(c));
    }
    void pick(ExamAnswer* s, int q, int c) {
        QRadioButton* r = radio(s, q, c);
        QVERIFY(r && r->isVisible());
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    }
    // The choice ids of the question at `position`, in order.
    static QList<qint64> choiceIds(const Json& question) {
        QList<qint64> out;
        for (const Json& a : question.at("answers")) out << *json::normaliseId(a.at("id"));
        return out;
    }

private Q_SLOTS:
    void init() {
        E2eSuite::init();
        // The exam runs by the wall clock here, and the resends' delays with it.
        services().clock = &realClock;
    }

    void aStudentsLastChoicesReachTheServerThroughARestart() {
        QVERIFY(setUpExam(QStringLiteral("Xk29QpLm7a")));

        // The student arrives at the login screen and enters with the codes.
        env->startApp();
        QVERIFY(ui::waitUntil(
            [&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }, 15000));
        ui::click(ui::find<QAbstractButton>(env->top<Login>(), "examStudentLink"));
        ExamStudent* entry = env->top<ExamStudent>();
        QVERIFY(entry);
        ui::type(ui::find<TextField>(entry, "studentCode"), " ST001");
        ui::type(ui::find<TextField>(entry, "examCode"), "Xk29QpLm7a");
        ui::click(ui::find<QAbstractButton>(entry, "examRoomButton"));
        QVERIFY(
            ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") != nullptr; }, 15000));
        QVERIFY(entry->inTime());
        QVERIFY(entry->serverClock().offsetMs().has_value());  // the server's Date arrived
        QVERIFY(qAbs(*entry->serverClock().offsetMs()) < 5000);
        ui::click(ui::find<QAbstractButton>(ui::overlay(entry, "confirmDialog"), "correctButton"));
        ExamAnswer* exam = nullptr;
        QVERIFY(ui::waitUntil(
            [&] { return (exam = env->top<ExamAnswer>()) && exam->questionCount() == 3; }, 15000));
        QVERIFY(ui::waitUntil([&] { return ui::find<QWidget>(exam, "question_2") != nullptr; }));
        const Json questions = exam->questions();

        // Three answers, then a change of the first.
        pick(exam, 0, 0);
        pick(exam, 1, 1);
        pick(exam, 2, 2);
        QVERIFY(ui::waitUntil([&] { return exam->saver().unsavedCount() == 0; }, 15000));
        pick(exam, 0, 3);
        QVERIFY(ui::waitUntil([&] { return exam->saver().unsavedCount() == 0; }, 15000));

        // The server goes away; the answers made meanwhile are marked.
        server.stop();
        pick(exam, 1, 2);
        pick(exam, 2, 0);
        QVERIFY(ui::waitUntil(
            [&] { return !exam->markText(1).isEmpty() && !exam->markText(2).isEmpty(); }, 15000));
        QCOMPARE(exam->markText(1), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        QVERIFY(exam->markText(0).isEmpty());
        pick(exam, 2, 1);  // changed again while the server is still away
        ui::click(ui::find<QAbstractButton>(exam, "answerDoneButton"));
        Overlay* done = ui::overlay(exam, "completionDialog");
        QVERIFY(done);
        QVERIFY(ui::find<QLabel>(done, "unsavedWarning")->isVisible());

        // It comes back on the same address; the resends get through on their own.
        QVERIFY(server.start(dir.path(), server.host() + ":" + QString::number(server.port())));
        QVERIFY(ui::waitUntil([&] { return exam->saver().unsavedCount() == 0; }, 30000));
        QVERIFY(exam->markText(1).isEmpty() && exam->markText(2).isEmpty());
        QVERIFY(
            ui::waitUntil([&] { return !ui::find<QLabel>(done, "unsavedWarning")->isVisible(); }));

        // The server holds exactly the last choices.
        const std::optional<api::Reply> held =
            e2e::post("api/liststudentanswer", api::Form::withToken().add("student_id", studentId));
        QVERIFY(held && held->isOk());
        std::map<std::string, std::string> expected;
        const int last[] = {3, 2, 1};
        for (int i = 0; i < 3; ++i) {
            const Json& q = questions.at(static_cast<std::size_t>(i));
            expected[q.at("id").get<std::string>()] = std::to_string(choiceIds(q).at(last[i]));
        }
        using Choices = std::map<std::string, std::string>;
        QVERIFY(held->body.get<Choices>() == expected);
        QCOMPARE(exam->answers().size(), 3);

        ui::click(ui::find<QAbstractButton>(done, "examDoneButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; },
                              15000));  // no teacher: on to login
        QCOMPARE(env->nav()->count(), 1);
    }
};

SORVANE_TEST_MAIN(E2eStudentExam)
#include "e2e_student_exam.moc"
