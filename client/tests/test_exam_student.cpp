#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/form.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "login/login.h"
#include "test_env.h"

namespace {

const QDateTime kStart(QDate(2025, 3, 5), QTime(8, 0), Qt::LocalTime);

Json checkAnswer(const QString& start = QStringLiteral("2025-03-05 08:00:00"),
                 const QString& end = QStringLiteral("2025-03-05 09:30:00")) {
    Json body = Json::parse(R"({"exam": {"id": "31", "subject_id": "21",
        "subject": {"id": "21", "title": "ຄະນິດສາດ", "classRoom": {"id": 3, "class_room_name": "5A"}},
        "url_answer": "ExamCode01", "time_answer": "90"},
      "student": {"id": 11, "student_code": "S001", "first_name": "Ana", "last_name": "Kham"}})");
    body["exam"]["start_time"] = start.toStdString();
    body["exam"]["end_time"] = end.toStdString();
    return body;
}

QByteArray httpDate(const QDateTime& t) {
    return QLocale::c()
        .toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

}  // namespace

class TestExamStudent : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // As a student arrives: the login screen (no teacher), then "Exam for student".
    ExamStudent* open() {
        env->startApp();
        if (!ui::waitUntil([&] { return env->top<Login>() && !env->top<Login>()->tokenLoading(); }))
            return nullptr;
        ui::click(ui::find<QAbstractButton>(env->top<Login>(), "examStudentLink"));
        return env->top<ExamStudent>();
    }
    void check(ExamStudent* s, const QString& studentCode = "S001",
               const QString& examCode = "ExamCode01") {
        ui::type(ui::find<TextField>(s, "studentCode"), studentCode);
        ui::type(ui::find<TextField>(s, "examCode"), examCode);
        ui::click(ui::find<QAbstractButton>(s, "examRoomButton"));
    }
    Overlay* waitForDialog(ExamStudent* s) {
        ui::waitUntil([&] { return ui::overlay(s, "confirmDialog") != nullptr; });
        return ui::overlay(s, "confirmDialog");
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/apitoken", ScriptedReply::text("tok-s"));
        env->server.on("api/checkexam", ScriptedReply::json(checkAnswer()));
        env->clock.set(kStart.addSecs(-30));
    }
    void cleanup() { env.reset(); }

    void theLoginLinkOpensTheEntryAndBackReturns() {
        ExamStudent* s = open();
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QStringLiteral("ຫ້ອງສອບເສັງ"));
        QVERIFY(s->appBar()->showsBack() && !s->appBar()->showsMenu());
        ui::click(ui::find<QAbstractButton>(s->appBar(), "backButton"));
        QVERIFY(env->top<Login>());
    }

    void theClockShowsTheTimeOnTheTwelveHourDial() {
        ExamStudent* s = open();
        QVERIFY(s);
        env->clock.set(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::LocalTime));
        s->tick();
        QCOMPARE(ui::find<QLabel>(s, "clockLabel")->text(),
                 QStringLiteral("03/05/2025 02:07:09\u00a0ຫຼັງທ່ຽງ"));
        env->clock.set(QDateTime(QDate(2025, 12, 31), QTime(0, 0, 1), Qt::LocalTime));
        env->translation.switchLang("en");
        s->tick();
        QCOMPARE(ui::find<QLabel>(s, "clockLabel")->text(),
                 QStringLiteral("12/31/2025 12:00:01\u00a0AM"));
    }

    void emptyCodesAreRefusedAndNothingIsSent() {
        ExamStudent* s = open();
        QVERIFY(s);
        ui::click(ui::find<QAbstractButton>(s, "examRoomButton"));
        QCOMPARE(ui::find<TextField>(s, "studentCode")->errorText(),
                 QStringLiteral("ກະລຸນາປ້ອນລະຫັດນັກຮຽນ"));
        QCOMPARE(ui::find<TextField>(s, "examCode")->errorText(),
                 QStringLiteral("ກະລຸນາປ້ອນລະຫັດສອບເສັງ"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/checkexam"), 0);
    }

    void theCodesAreSentAsTypedBehindTheSpinner() {
        ExamStudent* s = open();
        QVERIFY(s);
        env->server.once("api/checkexam", ScriptedReply::json(checkAnswer()).heldBack());
        check(s, " S001 ", "ExamCode01 ");
        QVERIFY(env->server.waitFor("api/checkexam"));
        QVERIFY(s->checking());
        QVERIFY(!ui::find<QAbstractButton>(s, "examRoomButton")->isVisible());
        QVERIFY(ui::find<QWidget>(s, "waveSpinner")->isVisible());
        const RecordedRequest r = env->server.last("api/checkexam");
        QCOMPARE(r.names(), (QStringList{"tokenID", "code_student", "code_exam"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-s"));
        QCOMPARE(r.value("code_student"), QStringLiteral(" S001 "));
        QCOMPARE(r.value("code_exam"), QStringLiteral("ExamCode01 "));
        env->server.releaseOne("api/checkexam");
        QVERIFY(waitForDialog(s));
        QVERIFY(!s->checking());
        QVERIFY(ui::find<QAbstractButton>(s, "examRoomButton")->isVisible());
    }

    void anExamMayBeStartedFromAMinuteBeforeItsStart_data() {
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("inTime");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("59 s ahead") << 59 << "2025-03-05 09:30:00" << true << "0";
        QTest::newRow("61 s ahead") << 61 << "2025-03-05 09:30:00" << false << "1";
        QTest::newRow("tomorrow") << 86400 << "2025-03-06 09:30:00" << false << "1440";
        QTest::newRow("hours past, end past too")
            << -5 * 3600 << "2025-03-05 04:00:00" << true << "-300";
    }
    void anExamMayBeStartedFromAMinuteBeforeItsStart() {
        QFETCH(int, secondsAhead);
        QFETCH(QString, end);
        QFETCH(bool, inTime);
        QFETCH(QString, minutes);
        env->server.on("api/checkexam",
                       ScriptedReply::json(checkAnswer(
                           kStart.addSecs(secondsAhead).toString("yyyy-MM-dd HH:mm:ss"), end)));
        ExamStudent* s = open();
        QVERIFY(s);
        env->clock.set(kStart);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        QCOMPARE(s->inTime(), inTime);
        QVERIFY(env->console.contains(minutes));
        QCOMPARE(ui::find<QAbstractButton>(dialog, "correctButton") != nullptr, inTime);
        QCOMPARE(ui::find<QAbstractButton>(dialog, "incorrectButton") != nullptr, inTime);
        QCOMPARE(ui::find<QAbstractButton>(dialog, "closeButton") != nullptr, !inTime);
        if (inTime) {
            QCOMPARE(ui::find<QLabel>(dialog, "questionLine")->text(),
                     QStringLiteral("ຊື່ຂອງທ່ານຖືກຕ້ອງບໍ່?"));
        } else {
            QCOMPARE(ui::find<QLabel>(dialog, "notYetLine")->text(),
                     QStringLiteral("ຍັງບໍ່ທັນຮອດເວລາສອບເສັງ"));
            ui::click(ui::find<QAbstractButton>(dialog, "closeButton"));
            QVERIFY(ui::waitUntil([&] { return ui::overlay(s, "confirmDialog") == nullptr; }));
            QCOMPARE(env->top<ExamStudent>(), s);
        }
    }

    void theDialogShowsTheExamAndTheStudent() {
        ExamStudent* s = open();
        QVERIFY(s);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        QCOMPARE(ui::find<QLabel>(dialog, "subjectLine")->text(),
                 QStringLiteral("ວິຊາສອບເສັງ: ຄະນິດສາດ"));
        QCOMPARE(
            ui::find<QLabel>(dialog, "timeLine")->text(),
            QStringLiteral(
                "ເວລາສອບເສັງ: 03/05/2025 08:00:00\u00a0ກ່ອນທ່ຽງ - 09:30:00\u00a0ກ່ອນທ່ຽງ\u00a0ໂມງ"));
        QCOMPARE(ui::find<QLabel>(dialog, "nameLine")->text(), QStringLiteral("ຊື່: Ana Kham"));
        QCOMPARE(ui::find<QLabel>(dialog, "codeLine")->text(), QStringLiteral("ລະຫັດ: S001"));
        ui::tapOutside(dialog);
        QVERIFY(env->settle());
        QVERIFY(ui::overlay(s, "confirmDialog"));  // only its buttons close it
    }

    // The 12-hour clock of the dialog says which half of the day: 14:00 once read 02:00.
    void theExamTimesSayMorningOrAfternoon_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("line");
        QTest::newRow("morning, Lao")
            << "lo"
            << "2025-03-05 09:00:00"
            << "2025-03-05 10:00:00"
            << "ເວລາສອບເສັງ: 03/05/2025 09:00:00\u00a0ກ່ອນທ່ຽງ - 10:00:00\u00a0ກ່ອນທ່ຽງ\u00a0ໂມງ";
        QTest::newRow("afternoon, Lao")
            << "lo"
            << "2025-03-05 14:00:00"
            << "2025-03-05 15:30:00"
            << "ເວລາສອບເສັງ: 03/05/2025 02:00:00\u00a0ຫຼັງທ່ຽງ - 03:30:00\u00a0ຫຼັງທ່ຽງ\u00a0ໂມງ";
        // No "Clock" word in English.
        QTest::newRow("afternoon, English")
            << "en"
            << "2025-03-05 14:00:00"
            << "2025-03-05 15:30:00"
            << "Exam time: 03/05/2025 02:00:00\u00a0PM - 03:30:00\u00a0PM";
        QTest::newRow("across noon, English")
            << "en"
            << "2025-03-05 11:30:00"
            << "2025-03-05 12:30:00"
            << "Exam time: 03/05/2025 11:30:00\u00a0AM - 12:30:00\u00a0PM";
        QTest::newRow("after midnight, Lao")
            << "lo"
            << "2025-03-05 00:15:00"
            << "2025-03-05 01:00:00"
            << "ເວລາສອບເສັງ: 03/05/2025 12:15:00\u00a0ກ່ອນທ່ຽງ - 01:00:00\u00a0ກ່ອນທ່ຽງ\u00a0ໂມງ";
    }
    void theExamTimesSayMorningOrAfternoon() {
        QFETCH(QString, lang);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, line);
        env->server.on("api/checkexam", ScriptedReply::json(checkAnswer(start, end)));
        ExamStudent* s = open();
        QVERIFY(s);
        env->translation.switchLang(lang);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        QCOMPARE(ui::find<QLabel>(dialog, "timeLine")->text(), line);
    }

    // As on the exam-room screens the code was read from: 0 and O, 1 and l apart.
    void theExamCodeIsTypedInTheCodeTypeface() {
        ExamStudent* s = open();
        QVERIFY(s);
        QLineEdit* input = ui::find<TextField>(s, "examCode")->input();
        QCOMPARE(QFontInfo(input->font()).family(), QStringLiteral("Inconsolata"));
        QVERIFY(QFontInfo(input->font()).fixedPitch());
    }

    // A name or title that looked like markup once lost its tags in the dialog.
    void theDialogShowsServerTextsAsTheyAre() {
        Json body = checkAnswer();
        body["exam"]["subject"]["title"] = "HTML <b> and <i>";
        body["student"]["last_name"] = "<br>";
        env->server.on("api/checkexam", ScriptedReply::json(body));
        ExamStudent* s = open();
        QVERIFY(s);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        auto* subject = ui::find<QLabel>(dialog, "subjectLine");
        QCOMPARE(subject->text(), QStringLiteral("ວິຊາສອບເສັງ: HTML <b> and <i>"));
        QCOMPARE(subject->textFormat(), Qt::PlainText);
        auto* name = ui::find<QLabel>(dialog, "nameLine");
        QCOMPARE(name->text(), QStringLiteral("ຊື່: Ana <br>"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
    }

    void correctOpensTheAnsweringScreenWithTheRecords() {
        env->server.on("api/studentexam", ScriptedReply::json(Json::array()).heldBack());
        ExamStudent* s = open();
        QVERIFY(s);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        ui::click(ui::find<QAbstractButton>(dialog, "correctButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<ExamAnswer>() != nullptr; }));
        QVERIFY(env->server.waitFor("api/studentexam"));
        const RecordedRequest r = env->server.last("api/studentexam");
        QCOMPARE(r.value("exam_id"), QStringLiteral("31"));
        QCOMPARE(r.value("subject_id"), QStringLiteral("21"));
        QVERIFY(ui::overlays(s).isEmpty());
    }

    void incorrectThenACheckForTomorrowSaysNotYet() {
        ExamStudent* s = open();
        QVERIFY(s);
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog && s->inTime());
        ui::click(ui::find<QAbstractButton>(dialog, "incorrectButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(s, "confirmDialog") == nullptr; }));
        QCOMPARE(env->top<ExamStudent>(), s);
        env->server.on("api/checkexam", ScriptedReply::json(checkAnswer("2025-03-06 08:00:00",
                                                                        "2025-03-06 09:00:00")));
        check(s, "S001", "Tomorrow01");
        dialog = waitForDialog(s);
        QVERIFY(dialog);
        QVERIFY(!s->inTime());
        QVERIFY(ui::find<QLabel>(dialog, "notYetLine"));
    }

    void failedChecksShowTheCodeError_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("console");
        QTest::addColumn<QString>("text");
        const QString codes = QStringLiteral("ລະຫັດນັກຮຽນ ຫຼື ລະຫັດສອບເສັງບໍ່ຖືກຕ້ອງ");
        QTest::newRow("wrong codes")
            << ScriptedReply::json(Json{{"error", "not correct"}}, 404) << true << codes;
        // The codes were never looked at: the student is told so, not to retype them.
        QTest::newRow("no connection")
            << ScriptedReply::networkFailure() << true << QStringLiteral("ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້");
        QTest::newRow("server fault")
            << ScriptedReply::json(Json{{"error", "boom"}, {"code", "server_error"}}, 500) << true
            << QStringLiteral("ເຊີບເວີມີບັນຫາ");
        QTest::newRow("one entry")
            << ScriptedReply::json(Json{{"exam", checkAnswer()["exam"]}}) << false << codes;
        QTest::newRow("other success") << ScriptedReply::json(checkAnswer(), 201) << false << codes;
        Json noStart = checkAnswer();
        noStart["exam"].erase("start_time");
        QTest::newRow("exam without start") << ScriptedReply::json(noStart) << true << codes;
        QTest::newRow("text") << ScriptedReply::text("hello") << true << codes;
    }
    void failedChecksShowTheCodeError() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, console);
        QFETCH(QString, text);
        ExamStudent* s = open();
        QVERIFY(s);
        // Standing: the network stack may send a request again on a dropped connection.
        env->server.on("api/checkexam", reply);
        check(s);
        QVERIFY(ui::waitUntil([&] { return s->codeError() && !s->checking(); }));
        QCOMPARE(env->console.contains("Wrong check Exam"), console);
        QLabel* error = ui::find<QLabel>(s, "codeErrorText");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), text);
        QVERIFY(ui::overlays(s).isEmpty());
        // The text stays while the next check runs and goes when one succeeds.
        const int sent = env->server.countFor("api/checkexam");
        env->server.on("api/checkexam", ScriptedReply::json(checkAnswer()).heldBack());
        check(s);
        QVERIFY(env->server.waitFor("api/checkexam", sent + 1));
        QVERIFY(error->isVisible());
        env->server.releaseOne("api/checkexam");
        QVERIFY(waitForDialog(s));
        QVERIFY(!error->isVisible());
    }

    void aRefusedTokenIsRenewedAndTheCheckSentOnceMore_data() {
        QTest::addColumn<bool>("stillRefused");
        QTest::newRow("the new token is taken") << false;
        QTest::newRow("the server refuses it too") << true;
    }
    void aRefusedTokenIsRenewedAndTheCheckSentOnceMore() {
        QFETCH(bool, stillRefused);
        env->server.once("api/apitoken", ScriptedReply::text("tok-stale"));
        ExamStudent* s = open();
        QVERIFY(s);
        const int tokens = env->server.countFor("api/apitoken");
        const ScriptedReply expired =
            ScriptedReply::json(Json{{"error", "The exam screen has expired."}}, 401);
        env->server.once("api/checkexam", expired);
        if (stillRefused) env->server.once("api/checkexam", expired);
        check(s);
        QVERIFY(env->server.waitFor("api/checkexam", 2));
        QCOMPARE(env->server.countFor("api/apitoken"), tokens + 1);
        QCOMPARE(env->server.last("api/checkexam").value("tokenID"), QStringLiteral("tok-s"));
        if (stillRefused) {
            QVERIFY(ui::waitUntil([&] { return s->codeError() && !s->checking(); }));
            QVERIFY(ui::overlays(s).isEmpty());
        } else {
            QVERIFY(waitForDialog(s));
            QVERIFY(!s->codeError());
        }
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/checkexam"), 2);  // renewed once, not in a loop
    }

    void wrongCodesDoNotRenewTheToken() {
        ExamStudent* s = open();
        QVERIFY(s);
        const int tokens = env->server.countFor("api/apitoken");
        env->server.once("api/checkexam", ScriptedReply::json(Json{{"error", "not found"}}, 404));
        check(s);
        QVERIFY(ui::waitUntil([&] { return s->codeError() && !s->checking(); }));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/checkexam"), 1);
        QCOMPARE(env->server.countFor("api/apitoken"), tokens);
    }

    // The server's clock, not the student's computer, decides whether the exam may start.
    void theServersClockDecidesTheStart() {
        ExamStudent* s = open();
        QVERIFY(s);
        env->clock.set(kStart.addSecs(-10 * 60));  // the computer is ten minutes slow
        env->server.on(
            "api/checkexam",
            ScriptedReply::json(checkAnswer()).withHeader("Date", httpDate(kStart.addSecs(5))));
        check(s);
        Overlay* dialog = waitForDialog(s);
        QVERIFY(dialog);
        QVERIFY(s->inTime());
        QCOMPARE(s->serverClock().offsetMs(), std::optional<qint64>(605'500));
        QCOMPARE(ui::find<QLabel>(s, "clockLabel")->text(),
                 QStringLiteral("03/05/2025 08:00:05\u00a0ກ່ອນທ່ຽງ"));
        // The answering screen goes on with the same clock.
        env->server.on("api/studentexam", ScriptedReply::json(Json::array()).heldBack());
        ui::click(ui::find<QAbstractButton>(dialog, "correctButton"));
        QVERIFY(ui::waitUntil([&] { return env->top<ExamAnswer>() != nullptr; }));
        QCOMPARE(env->top<ExamAnswer>()->serverClock().offsetMs(), std::optional<qint64>(605'500));
    }

    // The login screen's token reply sets the entry's clock before any check is made.
    void theClockShowsTheServersTimeFromTheStart() {
        env->clock.set(kStart.addSecs(7 * 60));  // the computer is seven minutes fast
        env->server.on("api/apitoken",
                       ScriptedReply::text("tok-s").withHeader("Date", httpDate(kStart)));
        ExamStudent* s = open();
        QVERIFY(s);
        QCOMPARE(ui::find<QLabel>(s, "clockLabel")->text(),
                 QStringLiteral("03/05/2025 08:00:00\u00a0ກ່ອນທ່ຽງ"));
        env->clock.advance(1000);
        s->tick();
        QCOMPARE(ui::find<QLabel>(s, "clockLabel")->text(),
                 QStringLiteral("03/05/2025 08:00:01\u00a0ກ່ອນທ່ຽງ"));
    }

    void aComputerClockAheadKeepsTheExamClosed() {
        ExamStudent* s = open();
        QVERIFY(s);
        env->clock.set(kStart);  // the computer says it has started
        env->server.on("api/checkexam", ScriptedReply::json(checkAnswer())
                                            .withHeader("Date", httpDate(kStart.addSecs(-5 * 60))));
        check(s);
        QVERIFY(waitForDialog(s));
        QVERIFY(!s->inTime());
    }
};

SORVANE_TEST_MAIN(TestExamStudent)
#include "test_exam_student.moc"
