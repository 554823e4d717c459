#include <QAbstractScrollArea>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/api.h"
#include "common/app_bar.h"
#include "exam/done_exam.h"
#include "exam/exam_answer.h"
#include "exam/remote_image.h"
#include "home/home.h"
#include "test_env.h"

namespace {

// The exam runs from 08:00 to 09:30 on 5 March 2025, local time.
const QDateTime kStart(QDate(2025, 3, 5), QTime(8, 0), Qt::LocalTime);
const QDateTime kEnd(QDate(2025, 3, 5), QTime(9, 30), Qt::LocalTime);

Json exam() {
    return Json::parse(R"({"id": "31", "subject_id": "21",
        "subject": {"id": "21", "title": "Maths", "classRoom": {"id": 3, "class_room_name": "5A"}},
        "start_time": "2025-03-05 08:00:00", "end_time": "2025-03-05 09:30:00",
        "url_answer": "ExamCode01", "time_answer": "90"})");
}
Json student() {
    return Json::parse(
        R"({"id": 11, "student_code": "S001", "first_name": "Ana", "last_name": "Kham"})");
}

Json questions() {
    return Json::parse(R"([
      {"id": "101", "question": "2 + 2 = ?", "answers": [{"id": "1", "answer": "3"}, {"id": "2", "answer": "4"},
                                                      {"id": "3", "answer": "5"}, {"id": "4", "answer": "22"}]},
      {"id": "102", "question": "Capital of Laos?", "answers": [{"id": "5", "answer": "Vientiane"},
                     {"id": "6", "answer": "Pakse"}, {"id": "7", "answer": "Luang Prabang"}, {"id": "8", "answer": "Savannakhet"}]},
      {"id": "103", "question": "10 / 2 = ?", "answers": [{"id": "9", "answer": "2"}, {"id": "10", "answer": "5"},
                                                       {"id": "11", "answer": "8"}, {"id": "12", "answer": "20"}]}
    ])");
}

QByteArray httpDate(const QDateTime& t) {
    return QLocale::c()
        .toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

}  // namespace

class TestExamAnswer : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // Moves the clock to `t`; forward, the delays that fall due on the way run, as they would.
    void setNow(const QDateTime& t) {
        const QDateTime now = env->clock.now();
        if (t > now)
            env->clock.advance(now.msecsTo(t));
        else
            env->clock.set(t);
    }
    ExamAnswer* open(const Json& examRecord = exam(), bool waitForAnswers = true,
                     ServerClock clock = ServerClock()) {
        env->loggedIn(7, "tok-s");
        env->startApp();
        auto* screen = new ExamAnswer(examRecord, student(), clock);
        env->nav()->push(screen);
        if (waitForAnswers && !env->server.waitFor("api/liststudentanswer")) return nullptr;
        if (waitForAnswers && !ui::waitUntil([&] {
                return !screen->saver().unsavedCount() && ui::find<QWidget>(screen, "question_0");
            }))
            return nullptr;
        if (!env->settle()) return nullptr;  // the earlier answers are applied
        return screen;
    }
    QRadioButton* radio(ExamAnswer* s, int q, int c) {
        return ui::find<QRadioButton>(s, QStringLiteral("choice_%1_%2").arg(q).arg(c));
    }
    // Clicks a choice as the student does.
    void pick(ExamAnswer* s, int q, int c) {
        QRadioButton* r = radio(s, q, c);
        QVERIFY(r && r->isVisible());
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    }
    QStringList answerIds() {
        QStringList out;
        for (const auto& r : env->server.requestsFor("api/answerquestion"))
            out << r.value("question_id") + ":" + r.value("answer_id");
        return out;
    }

    // The distinct Idempotency-Keys the answers went under.
    QSet<QByteArray> idempotencyKeys() {
        QSet<QByteArray> out;
        for (const auto& r : env->server.requestsFor("api/answerquestion")) {
            const QByteArray key = r.headers.value("idempotency-key");
            if (!key.isEmpty()) out.insert(key);
        }
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        setNow(kStart.addSecs(30 * 60));  // 60 minutes left
        env->server.on("api/studentexam", ScriptedReply::json(questions()));
        env->server.on("api/liststudentanswer", ScriptedReply::json(Json::object()));
        env->server.on("api/answerquestion",
                       ScriptedReply::json(Json{{"question_id", "101"}, {"answer_id", "2"}}));
    }
    void cleanup() { env.reset(); }

    void loadsTheQuestionsThenTheEarlierChoices() {
        env->server.once("api/studentexam", ScriptedReply::json(questions()).heldBack());
        env->server.once("api/liststudentanswer",
                         ScriptedReply::json(Json{{"101", "2"}, {"103", "12"}}));
        ExamAnswer* s = open(exam(), false);
        QVERIFY(env->server.waitFor("api/studentexam"));
        QVERIFY(ui::find<QWidget>(s, "circularSpinner")->isVisible());
        const RecordedRequest q = env->server.last("api/studentexam");
        QCOMPARE(q.names(), (QStringList{"tokenID", "exam_id", "subject_id"}));
        QCOMPARE(q.value("tokenID"), QStringLiteral("tok-s"));
        QCOMPARE(q.value("exam_id"), QStringLiteral("31"));
        QCOMPARE(q.value("subject_id"), QStringLiteral("21"));
        QCOMPARE(env->server.countFor("api/liststudentanswer"), 0);
        env->server.releaseOne("api/studentexam");
        QVERIFY(env->server.waitFor("api/liststudentanswer"));
        QVERIFY(ui::waitUntil([&] { return s->answers().size() == 2; }));
        QCOMPARE(s->questionCount(), 3);
        QVERIFY(!ui::find<QWidget>(s, "circularSpinner")->isVisible());

        const RecordedRequest a = env->server.last("api/liststudentanswer");
        QCOMPARE(a.names().first(), QStringLiteral("tokenID"));
        QCOMPARE(a.names().last(), QStringLiteral("student_id"));
        QCOMPARE(a.value("student_id"), QStringLiteral("11"));
        QCOMPARE(a.value("question[0][id]"), QStringLiteral("101"));
        QCOMPARE(a.value("question[0][question]"), QStringLiteral("2 + 2 = ?"));
        QCOMPARE(a.value("question[0][answers][1][id]"), QStringLiteral("2"));
        QCOMPARE(a.value("question[2][answers][3][answer]"), QStringLiteral("20"));
        QCOMPARE(a.names().size(), 1 + 3 * (2 + 4 * 2) + 1);

        QVERIFY(radio(s, 0, 1)->isChecked());
        QVERIFY(!radio(s, 1, 0)->isChecked() && !radio(s, 1, 1)->isChecked());
        QVERIFY(radio(s, 2, 3)->isChecked());
        QCOMPARE(
            radio(s, 0, 0)->parentWidget()->parentWidget()->findChildren<QLabel*>().size() >= 4,
            true);
        QVERIFY(
            !ui::find<QPushButton>(s, "answerDoneButton")->isVisible());  // one question is open
        QVERIFY(ui::visibleTexts(s).contains(QStringLiteral("ກ. ")));
        QVERIFY(ui::visibleTexts(s).contains(QStringLiteral("ງ. ")));
        env->translation.switchLang("en");
        QVERIFY(ui::visibleTexts(s).contains(QStringLiteral("A. ")));
        QCOMPARE(s->appBar()->title(), QStringLiteral("Start Exam"));
    }

    // Once a list of at least two was needed: a one-question exam never opened and a
    // single earlier answer was never shown.
    void aSingleQuestionAndASingleEarlierAnswerCount() {
        Json one = Json::array({questions().at(0)});
        env->server.on("api/studentexam", ScriptedReply::json(one));
        env->server.on("api/liststudentanswer", ScriptedReply::json(Json{{"101", "4"}}));
        ExamAnswer* s = open();
        QVERIFY(s);
        QCOMPARE(s->questionCount(), 1);
        QVERIFY(ui::waitUntil([&] { return radio(s, 0, 3)->isChecked(); }));
        QVERIFY(ui::find<QPushButton>(s, "answerDoneButton")->isVisible());
    }

    void failedQuestionLoadsKeepTheSpinnerAndTryAgain() {
        env->server.once("api/studentexam", ScriptedReply::json(Json{{"error", "down"}}, 500));
        env->server.once("api/studentexam", ScriptedReply::json(Json::array()));
        ExamAnswer* s = open(exam(), false);
        QVERIFY(ui::waitUntil([&] { return env->console.contains("Wrong List Question"); }));
        QVERIFY(ui::find<QWidget>(s, "circularSpinner")->isVisible());
        const QDateTime t0 = env->clock.now();
        setNow(t0.addMSecs(999));
        s->tick();
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/studentexam"), 1);  // the first wait is a second
        setNow(t0.addSecs(1));
        s->tick();
        QVERIFY(env->server.waitFor("api/studentexam", 2));
        QVERIFY(env->settle());
        QVERIFY(
            ui::find<QWidget>(s, "circularSpinner")->isVisible());  // an empty list is no exam yet
        setNow(t0.addSecs(3));                                      // then two seconds
        s->tick();
        QVERIFY(env->server.waitFor("api/studentexam", 3));
        QVERIFY(env->server.waitFor("api/liststudentanswer"));
        QCOMPARE(s->questionCount(), 3);
    }

    void refusedListsAreNotAskedAgain_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("questions") << "api/studentexam";
        QTest::newRow("earlier answers") << "api/liststudentanswer";
    }
    void refusedListsAreNotAskedAgain() {
        QFETCH(QString, action);
        env->server.on(action, ScriptedReply::json(Json{{"error", "not yours"}}, 403));
        ExamAnswer* s = open(exam(), false);
        QVERIFY(env->server.waitFor(action));
        QVERIFY(ui::waitUntil([&] { return env->console.size() >= 1; }));
        for (int i = 1; i <= 20; ++i) {
            setNow(env->clock.now().addSecs(5));
            s->tick();
        }
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor(action), 1);
    }

    void theBadgeCountsDownToTheTimeFinishedPanel_data() {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("lao");
        QTest::addColumn<QString>("english");
        QTest::newRow("5:59") << 359 << "ເຫຼືອເວລາອີກ 5 ນາທີ"
                              << "Only 5 min";
        QTest::newRow("6:00") << 360 << "ເຫຼືອເວລາ 6 ນາທີ"
                              << "Time left: 6 min";
        QTest::newRow("1:00") << 60 << "ເຫຼືອເວລາອີກ 1 ນາທີ"
                              << "Only 1 min";
        QTest::newRow("0:59") << 59 << ""
                              << "";
        QTest::newRow("past the end") << -3600 << ""
                                      << "";
    }
    void theBadgeCountsDownToTheTimeFinishedPanel() {
        QFETCH(int, secondsLeft);
        QFETCH(QString, lao);
        QFETCH(QString, english);
        ExamAnswer* s = open();
        QVERIFY(s);
        QVERIFY(!s->showsDoneExam());
        setNow(kEnd.addSecs(-secondsLeft));
        s->tick();
        QCOMPARE(s->badgeText(), lao);
        QCOMPARE(s->showsDoneExam(), lao.isEmpty());
        QCOMPARE(ui::find<DoneExam>(s, "doneExam")->isVisible(), lao.isEmpty());
        env->translation.switchLang("en");
        QCOMPARE(s->badgeText(), english);
        // The badge changes nothing: the questions stay until the next choice.
        QVERIFY(s->examOpen());
        QVERIFY(ui::find<QWidget>(s, "question_0")->isVisible());
    }

    void eachChoiceIsSentAndAnswerDoneShowsOnceAllAreChosen() {
        ExamAnswer* s = open();
        QVERIFY(s);
        pick(s, 0, 1);
        QVERIFY(env->server.waitFor("api/answerquestion"));
        const RecordedRequest r = env->server.last("api/answerquestion");
        QCOMPARE(r.names(), (QStringList{"tokenID", "question_id", "answer_id", "student_id",
                                         "count_question", "exam_id"}));
        QCOMPARE(r.value("question_id"), QStringLiteral("101"));
        QCOMPARE(r.value("answer_id"), QStringLiteral("2"));
        QCOMPARE(r.value("student_id"), QStringLiteral("11"));
        QCOMPARE(r.value("count_question"), QStringLiteral("3"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("31"));
        QVERIFY(ui::waitUntil([&] { return env->console.contains("answer"); }));
        QCOMPARE(s->answers().value(101), 2);
        pick(s, 1, 0);
        QVERIFY(!ui::find<QPushButton>(s, "answerDoneButton")->isVisible());
        pick(s, 2, 2);
        QVERIFY(ui::find<QPushButton>(s, "answerDoneButton")->isVisible());
        QVERIFY(env->server.waitFor("api/answerquestion", 3));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        // Changing a choice sends the new one; the button stays.
        pick(s, 1, 3);
        QVERIFY(env->server.waitFor("api/answerquestion", 4));
        QCOMPARE(answerIds(), (QStringList{"101:2", "102:5", "103:11", "102:8"}));
        QCOMPARE(s->answers().value(102), 8);
        QVERIFY(radio(s, 1, 3)->isChecked() && !radio(s, 1, 0)->isChecked());
        QVERIFY(ui::find<QPushButton>(s, "answerDoneButton")->isVisible());
        // Clicking the chosen one again sends nothing.
        pick(s, 1, 3);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 4);
        QVERIFY(radio(s, 1, 3)->isChecked());
    }

    void aChoiceInTheLastMinuteIsDroppedAndTheListVanishes() {
        ExamAnswer* s = open();
        QVERIFY(s);
        setNow(kEnd.addSecs(-59));
        s->tick();
        QVERIFY(ui::find<QWidget>(s, "question_0")->isVisible());
        pick(s, 0, 0);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 0);
        QVERIFY(s->answers().isEmpty());
        QVERIFY(!s->examOpen());
        QVERIFY(!ui::find<QWidget>(s, "question_0")->isVisible());
        QVERIFY(s->showsDoneExam());
    }

    void openingInTheLastMinuteShowsAnEmptyBox() {
        setNow(kEnd.addSecs(-30));
        ExamAnswer* s = open();
        QVERIFY(s);
        QVERIFY(!s->examOpen());
        QVERIFY(!ui::find<QWidget>(s, "question_0")->isVisible());
        QVERIFY(ui::find<QWidget>(s, "questionBox")->isVisible());
        QVERIFY(s->showsDoneExam());
        ui::click(ui::find<QPushButton>(s, "backHomeButton"));
        QVERIFY(env->top<Home>());
        QCOMPARE(env->nav()->count(), 1);
    }

    void theFoldIconFoldsAQuestionsChoices() {
        ExamAnswer* s = open();
        QVERIFY(s);
        auto* fold = ui::find<QToolButton>(s, "fold_1");
        QVERIFY(radio(s, 1, 0)->isVisible());
        ui::click(fold);
        QVERIFY(!radio(s, 1, 0)->isVisible());
        QVERIFY(radio(s, 0, 0)->isVisible());
        ui::click(fold);
        QVERIFY(radio(s, 1, 0)->isVisible());
    }

    void aTapOnAChoicesTextOrPicturePicksIt() {
        Json q = questions();
        q[1]["answers"][2]["answer"] = "map.png";
        env->server.on("api/studentexam", ScriptedReply::json(q));
        ExamAnswer* s = open();
        QVERIFY(s);
        struct Case {
            int question, choice;
            const char* child;  // what is tapped on the choice's line
            qint64 chosen;
        };
        const Case cases[] = {{0, 1, "valueText", 2}, {1, 2, "valueImage", 7}};
        for (const Case& c : cases) {
            auto* line = ui::find<QWidget>(
                s, QStringLiteral("choiceRow_%1_%2").arg(c.question).arg(c.choice));
            QVERIFY(line);
            QWidget* target = line->findChild<QWidget*>(QString::fromLatin1(c.child));
            QVERIFY(target && target->isVisible());
            if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(ui::waitUntil(
                [&] { return s->answers().value(c.question == 0 ? 101 : 102) == c.chosen; }));
            QVERIFY(radio(s, c.question, c.choice)->isChecked());
        }
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QCOMPARE(answerIds(), (QStringList{"101:2", "102:7"}));
        // The radio buttons are named by what they pick; the fold icon by what it does.
        QCOMPARE(radio(s, 0, 1)->accessibleName(), QStringLiteral("ຂ. 4"));
        QCOMPARE(radio(s, 1, 2)->accessibleName(), QStringLiteral("ຄ. ຮູບ"));
        auto* fold = ui::find<QToolButton>(s, "fold_0");
        QCOMPARE(fold->toolTip(), QStringLiteral("ເຊື່ອງຕົວເລືອກ"));
        ui::click(fold);
        QCOMPARE(fold->accessibleName(), QStringLiteral("ສະແດງຕົວເລືອກ"));
        env->translation.switchLang("en");
        QCOMPARE(radio(s, 1, 0)->accessibleName(), QStringLiteral("A. Vientiane"));
        QCOMPARE(fold->toolTip(), QStringLiteral("Show the choices"));
    }

    void imagesAreShownByTheirExactEnding() {
        Json q = questions();
        q[0]["question"] = "photo.PNG";
        q[0]["answers"][0]["answer"] = "x.jpeg";
        q[0]["answers"][1]["answer"] = "y.Png";
        q[0]["answers"][2]["answer"] = "png";
        q[0]["answers"][3]["answer"] = "broken.jpg";
        env->server.on("api/studentexam", ScriptedReply::json(q));
        // The recording server answers every picture with the same small PNG.
        QImage pixel(4, 3, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
        ScriptedReply picture = ScriptedReply::text(png);
        picture.contentType = "image/png";
        for (const char* path : {"/files/photo.PNG", "/files/png", "/files/broken.jpg"})
            env->server.on(QString::fromLatin1(path), picture);
        ExamAnswer* s = open();
        QVERIFY(s);
        QWidget* first = ui::find<QWidget>(s, "question_0");
        const QList<RemoteImage*> images = first->findChildren<RemoteImage*>();
        QStringList names;
        for (RemoteImage* i : images) names << i->name();
        QCOMPARE(names, (QStringList{"photo.PNG", "png", "broken.jpg"}));
        QVERIFY(ui::waitUntil([&] { return images[0]->state() == ImageCache::State::Ready; }));
        QVERIFY(env->server.countFor("/files/photo.PNG") >= 1);
        QStringList texts;
        for (QLabel* l : first->findChildren<QLabel*>("valueText")) texts << l->text();
        QCOMPARE(texts, (QStringList{"x.jpeg", "y.Png"}));
    }

    // A text that looks like markup once lost its tags on the student's screen.
    void aTextThatLooksLikeMarkupIsShownAsTyped() {
        Json q = questions();
        q[0]["question"] = "Which tag makes text bold: <b> or <i>?";
        q[0]["answers"][0]["answer"] = "<br>";
        env->server.on("api/studentexam", ScriptedReply::json(q));
        ExamAnswer* s = open();
        QVERIFY(s);
        QWidget* first = ui::find<QWidget>(s, "question_0");
        const QList<QLabel*> labels = first->findChildren<QLabel*>("valueText");
        QCOMPARE(labels.size(), 5);
        QCOMPARE(labels[0]->text(), QStringLiteral("Which tag makes text bold: <b> or <i>?"));
        QCOMPARE(labels[1]->text(), QStringLiteral("<br>"));
        for (QLabel* l : labels) QCOMPARE(l->textFormat(), Qt::PlainText);
    }

    void aBrokenPictureShowsTheBrokenMark() {
        Json q = questions();
        q[1]["question"] = "gone.jpg";
        env->server.on("api/studentexam", ScriptedReply::json(q));
        ExamAnswer* s = open();
        QVERIFY(s);
        auto* image = ui::find<QWidget>(s, "question_1")->findChild<RemoteImage*>();
        QVERIFY(image);
        QVERIFY(ui::waitUntil([&] { return image->state() == ImageCache::State::Failed; }));
    }

    // An answer that did not reach the server once showed as given. Now it is marked
    // and resent after a growing wait until the server takes it.
    void aFailedAnswerIsMarkedAndResentWithAGrowingWait() {
        ExamAnswer* s = open();
        QVERIFY(s);
        const QDateTime t0 = kStart.addSecs(30 * 60);
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "busy"}}, 503));
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"error", "gateway"}}, 502));
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "fault"}}, 500));
        pick(s, 0, 1);
        QVERIFY(ui::waitUntil([&] { return !s->markText(0).isEmpty(); }));
        QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        QVERIFY(radio(s, 0, 1)->isChecked());  // the choice stays on screen
        QCOMPARE(env->console.mid(env->console.indexOf("Wrong Answer Question") - 1, 2),
                 (QStringList{R"({"error":"busy"})", "Wrong Answer Question"}));
        // Waits of 1, 2 and 4 seconds, each checked a moment too early first.
        int sent = 1;
        for (const int wait : {1000, 2000, 4000}) {
            QCOMPARE(s->saver().retryAt("101"), env->clock.now().addMSecs(wait));
            const QDateTime due = env->clock.now().addMSecs(wait);
            setNow(due.addMSecs(-1));
            s->tick();
            QVERIFY(env->settle());
            QCOMPARE(env->server.countFor("api/answerquestion"), sent);
            setNow(due);
            s->tick();
            QVERIFY(env->server.waitFor("api/answerquestion", ++sent));
            QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
            if (sent < 4) QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        }
        QCOMPARE(sent, 4);
        QVERIFY(s->markText(0).isEmpty());
        QCOMPARE(s->saver().unsavedCount(), 0);
        QCOMPARE(answerIds(), (QStringList{"101:2", "101:2", "101:2", "101:2"}));
        QCOMPARE(idempotencyKeys().size(), 1);  // every resend of one choice under its key
        setNow(t0.addSecs(60));
        s->tick();
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 4);  // saved: nothing more
    }

    void aFirstAttemptIsMarkedOnlyWhenItTakesLong() {
        ExamAnswer* s = open();
        QVERIFY(s);
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"question_id", "101"}}).heldBack());
        pick(s, 0, 0);
        QVERIFY(env->server.waitFor("api/answerquestion"));
        s->tick();
        QVERIFY(s->markText(0).isEmpty());
        setNow(env->clock.now().addMSecs(ExamAnswer::kGraceMs));
        s->tick();
        QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        env->server.releaseOne("api/answerquestion");
        QVERIFY(ui::waitUntil([&] { return s->markText(0).isEmpty(); }));
    }

    // A refusal will not change on a retry: it is shown and not sent again.
    void aRefusedAnswerIsShownNotRetried_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mark");
        QTest::newRow("409 exam over") << 409 << "ບໍ່ໄດ້ບັນທຶກ: ໝົດເວລາສອບເສັງແລ້ວ";
        QTest::newRow("404 question gone") << 404 << "ບໍ່ໄດ້ບັນທຶກ: ລະບົບບໍ່ຮັບຄຳຕອບນີ້, ກະລຸນາແຈ້ງຄູ";
        QTest::newRow("401 token expired") << 401 << "ບໍ່ໄດ້ບັນທຶກ: ລະບົບບໍ່ຮັບຄຳຕອບນີ້, ກະລຸນາແຈ້ງຄູ";
    }
    void aRefusedAnswerIsShownNotRetried() {
        QFETCH(int, status);
        QFETCH(QString, mark);
        ExamAnswer* s = open();
        QVERIFY(s);
        setNow(kEnd.addSecs(-10 * 60));
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "no"}}, status));
        pick(s, 0, 1);
        QVERIFY(ui::waitUntil([&] { return !s->markText(0).isEmpty(); }));
        QCOMPARE(s->markText(0), mark);
        QVERIFY(env->console.contains("Wrong Answer Question"));
        for (int i = 1; i <= 30; ++i) {
            setNow(env->clock.now().addSecs(2));
            s->tick();
        }
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 1);
        QCOMPARE(s->markText(0), mark);
        QCOMPARE(s->saver().unsavedCount(), 1);
        // A new choice is the student's to send.
        pick(s, 0, 2);
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return s->markText(0).isEmpty(); }));
    }

    // Another success status is no success: it fails silently and is not sent again.
    void anotherSuccessStatusIsRefusedSilently_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void anotherSuccessStatusIsRefusedSilently() {
        QFETCH(int, status);
        ExamAnswer* s = open();
        QVERIFY(s);
        setNow(kEnd.addSecs(-10 * 60));
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"question_id", "101"}}, status));
        pick(s, 0, 1);
        QVERIFY(env->server.waitFor("api/answerquestion"));
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
        QCOMPARE(s->markText(0), QStringLiteral("ບໍ່ໄດ້ບັນທຶກ: ລະບົບບໍ່ຮັບຄຳຕອບນີ້, ກະລຸນາແຈ້ງຄູ"));
        QVERIFY(!env->console.contains("answer"));
        QVERIFY(!env->console.contains("Wrong Answer Question"));
        for (int i = 1; i <= 30; ++i) {
            setNow(env->clock.now().addSecs(2));
            s->tick();
        }
        // A later answer proves the ticks had their chance to resend the first.
        pick(s, 1, 0);
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("102"); }));
        QCOMPARE(answerIds().size(), 2);
        QCOMPARE(answerIds().at(0), QStringLiteral("101:2"));
        QVERIFY(!answerIds().at(1).startsWith(QStringLiteral("101:")));
        QCOMPARE(s->saver().unsavedCount(), 1);
    }

    // Just after the start a computer clock a little ahead of the server's meets a 409:
    // the server takes the answer a moment later.
    void aRefusalBeforeTheServersStartIsRetried() {
        setNow(kStart.addSecs(2));
        ExamAnswer* s = open();
        QVERIFY(s);
        env->server.once(
            "api/answerquestion",
            ScriptedReply::json(Json{{"error", "The exam has not started yet."}}, 409));
        pick(s, 0, 1);
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
        QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        setNow(kStart.addSecs(3));
        s->tick();
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
    }

    // Two quick changes once raced; now the second waits for the first and only the
    // newest goes out.
    void quickChangesGoOutOneAtATimeNewestLast() {
        ExamAnswer* s = open();
        QVERIFY(s);
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"question_id", "101"}}).heldBack());
        pick(s, 0, 0);
        QVERIFY(env->server.waitFor("api/answerquestion"));
        pick(s, 0, 1);
        pick(s, 0, 2);
        pick(s, 1, 0);  // another question is not held up
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(env->settle());
        QCOMPARE(answerIds(), (QStringList{"101:1", "102:5"}));
        QVERIFY(radio(s, 0, 2)->isChecked());
        env->server.releaseOne("api/answerquestion");
        QVERIFY(env->server.waitFor("api/answerquestion", 3));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        QVERIFY(env->settle());
        QCOMPARE(answerIds(), (QStringList{"101:1", "102:5", "101:3"}));
    }

    // B may have been stored although its answer was lost, so A, the choice saved before,
    // must go again.
    void aChoiceChangedBackIsResentAfterAFailedChange() {
        ExamAnswer* s = open();
        QVERIFY(s);
        pick(s, 0, 0);
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"error", "lost"}}, 502).heldBack());
        pick(s, 0, 1);
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        pick(s, 0, 0);
        QCOMPARE(s->saver().unsavedCount(), 1);  // B may still land after A
        env->server.releaseOne("api/answerquestion");
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
        QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        setNow(env->clock.now().addSecs(1));
        s->tick();
        QVERIFY(env->server.waitFor("api/answerquestion", 3));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        QCOMPARE(answerIds(), (QStringList{"101:1", "101:2", "101:1"}));
    }

    void aNewerChoiceReplacesAFailedOneInTheResend() {
        ExamAnswer* s = open();
        QVERIFY(s);
        env->server.once("api/answerquestion",
                         ScriptedReply::json(Json{{"error", "fault"}}, 500).heldBack());
        pick(s, 0, 0);
        QVERIFY(env->server.waitFor("api/answerquestion"));
        pick(s, 0, 3);
        env->server.releaseOne("api/answerquestion");
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
        setNow(env->clock.now().addSecs(1));
        s->tick();
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        QCOMPARE(answerIds(), (QStringList{"101:1", "101:4"}));
        QCOMPARE(idempotencyKeys().size(), 2);  // a new choice, a new key
    }

    // The countdown once trusted the student's computer. Now the server's Date moves it.
    void theServersClockRulesTheCountdownAndTheCutOff() {
        // The local clock says 30 minutes are left; the server's is 10 minutes ahead.
        const QDateTime local = kEnd.addSecs(-30 * 60);
        setNow(local);
        env->server.on(
            "api/studentexam",
            ScriptedReply::json(questions()).withHeader("Date", httpDate(local.addSecs(600))));
        ExamAnswer* s = open();
        QVERIFY(s);
        QCOMPARE(s->serverClock().offsetMs(), std::optional<qint64>(600'500));
        QCOMPARE(s->badgeText(), QStringLiteral("ເຫຼືອເວລາ 19 ນາທີ"));
        setNow(kEnd.addSecs(-10 * 60 - 40));  // the server: 39.5 s before the end
        s->tick();
        QVERIFY(s->showsDoneExam());
        pick(s, 0, 0);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 0);
        QVERIFY(!s->examOpen());
    }

    void theCheckScreensClockOffsetIsUsedBeforeTheQuestionsArrive() {
        setNow(kEnd.addSecs(-5 * 60));  // 5 minutes left locally
        api::Reply checked;
        checked.headers.append({"Date", httpDate(kEnd.addSecs(-30))});  // 30 s left on the server
        ServerClock clock;
        clock.learn(checked);
        env->server.on("api/studentexam", ScriptedReply::json(questions()).heldBack());
        ExamAnswer* s = open(exam(), false, clock);
        QVERIFY(!s->examOpen());
        QVERIFY(s->showsDoneExam());
    }

    void withoutADateTheLocalClockIsUsed() {
        ServerClock clock;
        clock.learn(api::Reply{});
        QCOMPARE(clock.offsetMs(), std::nullopt);
        QCOMPARE(clock.now(), env->clock.now());
        QCOMPARE(ServerClock::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"),
                 std::optional<QDateTime>(
                     QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc())));
        QCOMPARE(ServerClock::parseHttpDate("yesterday"), std::nullopt);
    }

    // Answers chosen in the minute before the start wait for it: the server refuses
    // them until then.
    void answersChosenBeforeTheStartWaitForIt() {
        setNow(kStart.addSecs(-50));
        ExamAnswer* s = open();
        QVERIFY(s);
        pick(s, 0, 1);
        s->tick();
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/answerquestion"), 0);
        QCOMPARE(s->markText(0), QStringLiteral("ຍັງບໍ່ໄດ້ບັນທຶກ"));
        setNow(kStart);
        s->tick();
        QVERIFY(env->server.waitFor("api/answerquestion"));
        QVERIFY(ui::waitUntil([&] { return s->markText(0).isEmpty(); }));
    }

    // The server's older record once overwrote a choice made while it was loading.
    void aChoiceMadeWhileEarlierAnswersLoadWins() {
        env->server.once("api/liststudentanswer",
                         ScriptedReply::json(Json{{"101", "3"}, {"102", "6"}}).heldBack());
        ExamAnswer* s = open(exam(), false);
        QVERIFY(env->server.waitFor("api/liststudentanswer"));
        QVERIFY(ui::waitUntil([&] { return ui::find<QWidget>(s, "question_0") != nullptr; }));
        pick(s, 0, 0);
        env->server.releaseOne("api/liststudentanswer");
        QVERIFY(ui::waitUntil([&] { return s->answers().size() == 2; }));
        QCOMPARE(s->answers().value(101), 1);
        QCOMPARE(s->answers().value(102), 6);
        QVERIFY(radio(s, 0, 0)->isChecked() && !radio(s, 0, 2)->isChecked());
    }

    void failedEarlierAnswersShowNothingAndAreAskedAgain() {
        env->server.once("api/liststudentanswer", ScriptedReply::json(Json{{"error", "x"}}, 500));
        env->server.once("api/liststudentanswer", ScriptedReply::json(Json{{"102", "7"}}));
        ExamAnswer* s = open(exam(), false);
        QVERIFY(ui::waitUntil([&] { return env->console.contains("Wrong List Student Answer"); }));
        QCOMPARE(env->console.mid(env->console.indexOf("Wrong List Student Answer") - 1, 2),
                 (QStringList{R"({"error":"x"})", "Wrong List Student Answer"}));
        QVERIFY(s->answers().isEmpty());
        setNow(env->clock.now().addSecs(1));
        s->tick();
        QVERIFY(ui::waitUntil([&] { return s->answers().value(102) == 7; }));
    }

    // "Exam done" with an answer still being resent waits for it, saying so, and leaves
    // once it is saved.
    void examDoneWaitsForTheAnswersStillBeingSaved() {
        ExamAnswer* s = open();
        QVERIFY(s);
        pick(s, 0, 0);
        pick(s, 1, 0);
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "down"}}, 503));
        pick(s, 2, 0);
        QVERIFY(ui::waitUntil([&] { return !s->markText(2).isEmpty(); }));
        ui::click(ui::find<QPushButton>(s, "answerDoneButton"));
        Overlay* dialog = ui::overlay(s, "completionDialog");
        QVERIFY(dialog);
        ui::click(ui::find<QPushButton>(dialog, "examDoneButton"));
        Overlay* leaving = ui::overlay(s, "leavingDialog");
        QVERIFY(leaving);
        QCOMPARE(ui::find<QLabel>(leaving, "leavingText")->text(),
                 QStringLiteral("ກຳລັງບັນທຶກຄຳຕອບ, ກະລຸນາລໍຖ້າ (1)"));
        QCOMPARE(ui::find<QLabel>(leaving, "leavingWarning")->text(),
                 QStringLiteral("ບາງຄຳຕອບຍັງບໍ່ໄດ້ບັນທຶກ, ກະລຸນາລໍຖ້າກ່ອນອອກ ຫຼື ແຈ້ງຄູ"));
        QCOMPARE(env->top<ExamAnswer>(), s);
        QPointer<ExamAnswer> gone(s);
        setNow(env->clock.now().addSecs(1));
        s->tick();
        QVERIFY(env->server.waitFor("api/answerquestion", 4));
        QVERIFY(ui::waitUntil([&] { return gone.isNull() && env->top<Home>() != nullptr; }));
        QCOMPARE(env->nav()->count(), 1);
    }

    // The back arrow with an answer unsaved warns too; leaving anyway goes, and the answer
    // is still sent in the background, under its key, until it is saved.
    void leavingAnywaySendsTheAnswerInTheBackground() {
        ExamAnswer* s = open();
        QVERIFY(s);
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "down"}}, 503));
        pick(s, 0, 1);
        QVERIFY(ui::waitUntil([&] { return !s->saver().underWay("101"); }));
        QVERIFY(s->saver().unsaved("101"));
        ui::click(ui::find<QAbstractButton>(s->appBar(), "backButton"));
        Overlay* leaving = ui::overlay(s, "leavingDialog");
        QVERIFY(leaving);
        QCOMPARE(env->top<ExamAnswer>(), s);
        // "Cancel" stays.
        ui::click(ui::find<QPushButton>(leaving, "stayButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(s, "leavingDialog") == nullptr; }));
        QCOMPARE(env->top<ExamAnswer>(), s);
        ui::click(ui::find<QAbstractButton>(s->appBar(), "backButton"));
        leaving = ui::overlay(s, "leavingDialog");
        QVERIFY(leaving);
        QPointer<ExamAnswer> gone(s);
        ui::click(ui::find<QPushButton>(leaving, "leaveAnywayButton"));
        QVERIFY(ui::waitUntil([&] { return gone.isNull(); }));
        setNow(env->clock.now().addSecs(1));
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QCOMPARE(answerIds(), (QStringList{"101:2", "101:2"}));
        QCOMPARE(idempotencyKeys().size(), 1);
    }

    void answerDoneAsksAndWarnsWhileAnAnswerIsUnsaved() {
        ExamAnswer* s = open();
        QVERIFY(s);
        pick(s, 0, 0);
        pick(s, 1, 0);
        QVERIFY(env->server.waitFor("api/answerquestion", 2));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        env->server.once("api/answerquestion", ScriptedReply::json(Json{{"error", "down"}}, 503));
        pick(s, 2, 0);
        QVERIFY(ui::waitUntil([&] { return !s->markText(2).isEmpty(); }));
        ui::click(ui::find<QPushButton>(s, "answerDoneButton"));
        Overlay* dialog = ui::overlay(s, "completionDialog");
        QVERIFY(dialog);
        QCOMPARE(ui::find<QLabel>(dialog, "message")->text(),
                 QStringLiteral("ທ່ານຕອບຄຳຖາມຄົບແລ້ວ\nຂໍໃຫ້ໂຊກດີ"));
        auto* warning = ui::find<QLabel>(dialog, "unsavedWarning");
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("ບາງຄຳຕອບຍັງບໍ່ໄດ້ບັນທຶກ, ກະລຸນາລໍຖ້າກ່ອນອອກ ຫຼື ແຈ້ງຄູ"));
        ui::tapOutside(dialog);
        QVERIFY(ui::overlay(s, "completionDialog"));  // only its buttons close it
        // The countdown redrawn every second stays under the dialog.
        s->tick();
        QWidget* badge = ui::find<QWidget>(s, "badgeHost");
        QWidget* hit = s->childAt(badge->geometry().center());
        QVERIFY(hit == dialog || dialog->isAncestorOf(hit));
        // The resend gets through behind the dialog and the warning goes.
        setNow(env->clock.now().addSecs(1));
        s->tick();
        QVERIFY(ui::waitUntil([&] { return !warning->isVisible(); }));
        ui::click(ui::find<QPushButton>(dialog, "checkAnswerMoreButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(s, "completionDialog") == nullptr; }));
        pick(s, 2, 1);  // the student may go on changing answers
        QVERIFY(env->server.waitFor("api/answerquestion", 5));
        QVERIFY(ui::waitUntil([&] { return s->saver().unsavedCount() == 0; }));
        ui::click(ui::find<QPushButton>(s, "answerDoneButton"));
        dialog = ui::overlay(s, "completionDialog");
        QVERIFY(!ui::find<QLabel>(dialog, "unsavedWarning")->isVisible());
        ui::click(ui::find<QPushButton>(dialog, "examDoneButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<Home>() != nullptr; }));
        QCOMPARE(env->nav()->count(), 1);
    }
};

SORVANE_TEST_MAIN(TestExamAnswer)
#include "test_exam_answer.moc"
