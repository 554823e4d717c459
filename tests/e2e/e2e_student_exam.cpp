// A student sits an exam against the real reference server: the teacher's exam room with
// three questions is set up over HTTP, then the student enters with the codes, answers,
// changes an answer, and goes on answering while the server is stopped and started
// again. The server must end up holding exactly the last choices.
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "app/my_app.h"
#include "common/api.h"
#include "common/form.h"
#include "config/config.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "home/home.h"
#include "login/login.h"
#include "server_process.h"
#include "test_env.h"

class E2eStudentExam : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<TestEnv> env;
    Clock realClock;
    Json studentId;

    // One request in the client's own envelope, waited for.
    api::Reply call(const QString& path, const api::Form& form) {
        api::Reply out;
        bool done = false;
        QObject context;
        api::post(&context, path, form, [&](const api::Reply& r) {
            out = r;
            done = true;
        });
        ui::waitUntil([&] { return done; }, 15000);
        if (!out.isOk())
            qWarning("%s: %d %s", qPrintable(path), out.status, qPrintable(out.errorText));
        return out;
    }

    // A teacher's exam room that started two minutes ago, with three questions and one
    // student; the store is left as a student's computer has it.
    void setUpExam(const QString& code) {
        api::Reply token;
        bool done = false;
        QObject context;
        api::get(&context, QStringLiteral("api/apitoken"), [&](const api::Reply& r) {
            token = r;
            done = true;
        });
        ui::waitUntil([&] { return done; }, 15000);
        env->prefs->setApiToken(json::fromStd(token.body.get<std::string>()));
        call("api/submitsignup", api::Form::withToken()
                                     .add("first_name", "Noy")
                                     .add("last_name", "Phommachanh")
                                     .add("phone_number", "02055555555")
                                     .add("email", "noy@example.com")
                                     .add("username", "noy")
                                     .add("password", "a long secret"));
        const api::Reply login =
            call("api/login",
                 api::Form::withToken().add("username", "noy").add("password", "a long secret"));
        env->prefs->setUserId(login.body.at("id").get<qint64>());
        const Json room =
            call("api/addclassroom", api::Form::withTeacher().add("class_room_name", "5A")).body;
        const Json subject = call("api/addsubject", api::Form::withTeacher()
                                                        .add("class_room_id", room.at("id"))
                                                        .add("title", "Maths")
                                                        .add("score_class_room", "20")
                                                        .add("score_activity", "30")
                                                        .add("score_exam", "50"))
                                 .body;
        studentId = call("api/addstudent", api::Form::withTeacher()
                                               .add("student_code", "ST001")
                                               .add("first_name", "Ana")
                                               .add("last_name", "Kham")
                                               .add("class_room_id", room.at("id")))
                        .body.at("id");
        const QDateTime now = QDateTime::currentDateTime();
        const Json exam =
            call("api/createexam",
                 api::Form::withTeacher()
                     .add("subject_id", subject.at("id"))
                     .add("start_date", json::toStd(now.addSecs(-120).toString("yyyy-MM-dd HH:mm")))
                     .add("end_date", json::toStd(now.addSecs(1800).toString("yyyy-MM-dd HH:mm")))
                     .add("url_answer", json::toStd(code))
                     .add("time_answer", "30"))
                .body;
        for (int i = 1; i <= 3; ++i) {
            const std::string q = "Question " + std::to_string(i);
            call("api/creatquestion", api::Form::withTeacher()
                                          .add("exam_id", exam.at("id"))
                                          .add("question", q)
                                          .add("answer1", q + " A")
                                          .add("answer2", q + " B")
                                          .add("answer3", q + " C")
                                          .add("answer4", q + " D")
                                          .add("answer_correct", i));
        }
        env->prefs->clear();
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
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(server.start(dir.path()));
    }
    void init() {
        env = std::make_unique<TestEnv>();
        // The exam runs by the wall clock here, and the resends' delays with it.
        services().clock = &realClock;
        config::setServerAddress(server.address());
    }
    void cleanup() { env.reset(); }

    void aStudentsLastChoicesReachTheServerThroughARestart() {
        setUpExam(QStringLiteral("Xk29QpLm7a"));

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
        const api::Reply held =
            call("api/liststudentanswer", api::Form::withToken().add("student_id", studentId));
        QVERIFY(held.isOk());
        std::map<std::string, std::string> expected;
        const int last[] = {3, 2, 1};
        for (int i = 0; i < 3; ++i) {
            const Json& q = questions.at(static_cast<std::size_t>(i));
            expected[q.at("id").get<std::string>()] = std::to_string(choiceIds(q).at(last[i]));
        }
        using Choices = std::map<std::string, std::string>;
        QVERIFY(held.body.get<Choices>() == expected);
        QCOMPARE(exam->answers().size(), 3);

        ui::click(ui::find<QAbstractButton>(done, "examDoneButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Login>() != nullptr; },
                              15000));  // no teacher: on to login
        QCOMPARE(env->nav()->count(), 1);
    }
};

SORVANE_TEST_MAIN(E2eStudentExam)
#include "e2e_student_exam.moc"
