#include <QtTest>

#include "exam/answer_sheet.h"
#include "test_env.h"

Q_DECLARE_METATYPE(AnswerSheet::Mark)
Q_DECLARE_METATYPE(KeyedSender::State)

namespace {

const Json kExam = Json::parse(R"({"id": "41", "start_time": "2024-03-05 08:00:00",
    "end_time": "2024-03-05 09:30:00", "subject": {"id": 21}})");
const Json kStudent = Json::parse(R"({"id": 5})");

QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s)); }

// Two questions of two choices; the ids come as texts, as some servers send them.
QList<examanswer::ExamQuestion> twoQuestions() {
    return examanswer::readQuestions(Json::parse(R"([
        {"id": "7", "question": "a", "answers": [{"id": "70", "answer": "x"}, {"id": 71, "answer": "y"}]},
        {"id": 8, "question": "b", "answers": [{"id": 80, "answer": "x"}, {"id": 81, "answer": "y"}]}])"));
}

}  // namespace

// A sitting's state and its rules, without a window.
class TestAnswerSheet : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    AnswerSheet sheet(std::optional<qint64> offsetMs = {}) {
        AnswerSheet s(kExam, kStudent, ServerClock(offsetMs));
        s.setQuestions(twoQuestions(), Json::array());
        return s;
    }

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void theTimeIsTheServers_data() {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<bool>("little");
        QTest::newRow("before the start")
            << at(7, 59) << qint64(0) << true << true << false << qint64(91) << false;
        QTest::newRow("early on") << at(8, 30) << qint64(0) << false << true << false << qint64(60)
                                  << false;
        QTest::newRow("past the middle")
            << at(8, 46) << qint64(0) << false << false << false << qint64(44) << false;
        QTest::newRow("five minutes left")
            << at(9, 25) << qint64(0) << false << false << false << qint64(5) << true;
        QTest::newRow("a whole minute left")
            << at(9, 29) << qint64(0) << false << false << false << qint64(1) << true;
        QTest::newRow("less than a minute")
            << at(9, 29, 1) << qint64(0) << false << false << true << qint64(0) << false;
        // The local clock is ten minutes behind: by the server's the exam is over.
        QTest::newRow("a clock behind")
            << at(9, 25) << qint64(10 * 60 * 1000) << true << false << true << qint64(0) << false;
        QTest::newRow("a clock ahead")
            << at(9, 35) << qint64(-10 * 60 * 1000) << false << false << false << qint64(5) << true;
    }
    void theTimeIsTheServers() {
        QFETCH(QDateTime, local);
        QFETCH(qint64, offsetMs);
        QFETCH(bool, outside);
        QFETCH(bool, early);
        QFETCH(bool, finished);
        QFETCH(qint64, minutes);
        QFETCH(bool, little);
        env->clock.set(local);
        AnswerSheet s = sheet(offsetMs);
        QCOMPARE(s.outsideTheExam(), outside);
        QCOMPARE(s.earlyInTheExam(), early);
        const AnswerSheet::Badge b = s.badge();
        QCOMPARE(b.finished, finished);
        QCOMPARE(b.minutes, minutes);
        QCOMPARE(b.little, little);
        s.checkTimeEnd();
        QCOMPARE(s.isOpen(), !finished);
    }

    // An end that cannot be read leaves nothing open to answer.
    void anExamWithoutAReadableEndIsClosed() {
        env->clock.set(at(8, 30));
        Json exam = kExam;
        exam["end_time"] = 930;
        AnswerSheet s(exam, kStudent);
        s.setQuestions(twoQuestions(), Json::array());
        QVERIFY(!s.end());
        QCOMPARE(s.minutesLeft(), qint64(0));
        QVERIFY(!s.choose(0, 0));
        QVERIFY(!s.isOpen());
    }

    void aChoiceIsSentOnceAndOnlyWhileOpen() {
        env->clock.set(at(8, 30));
        AnswerSheet s = sheet();
        const auto pick = s.choose(0, 1);
        QVERIFY(pick);
        QCOMPARE(pick->question, qint64(7));
        QCOMPARE(pick->questionId, Json("7"));  // as the server sent them
        QCOMPARE(pick->choiceId, Json(71));
        QCOMPARE(s.chosen(0), std::optional<qint64>(71));
        QVERIFY(!s.choose(0, 1));  // it stands already
        QVERIFY(!s.choose(0, 2));  // no such choice
        QVERIFY(!s.choose(2, 0));  // no such question
        QVERIFY(s.choose(0, 0));
        QVERIFY(!s.allAnswered());
        env->clock.set(at(9, 29, 30));
        QVERIFY(!s.choose(1, 0));
        QVERIFY(!s.isOpen());
        QVERIFY(!s.chosen(1));
        // A clock set back does not open it again.
        env->clock.set(at(8, 30));
        QVERIFY(!s.choose(1, 0));
    }

    // The server's record of earlier answers is older than a choice made here.
    void storedAnswersFillWhatWasNotChosenHere() {
        env->clock.set(at(8, 30));
        AnswerSheet s = sheet();
        QVERIFY(s.choose(0, 0));
        s.takeStored({{7, 71}, {8, 81}});
        QCOMPARE(s.chosen(0), std::optional<qint64>(70));
        QCOMPARE(s.chosen(1), std::optional<qint64>(81));
        QVERIFY(s.allAnswered());
        // A stored answer is not one made here: a later list may replace it.
        s.takeStored({{8, 80}});
        QCOMPARE(s.chosen(1), std::optional<qint64>(80));
    }

    void choicesFoldPerQuestion() {
        AnswerSheet s = sheet();
        QVERIFY(s.unfolded(0));
        QVERIFY(s.unfolded(1));
        s.setFolded(1, true);
        QVERIFY(s.unfolded(0));
        QVERIFY(!s.unfolded(1));
        s.setFolded(1, false);
        QVERIFY(s.unfolded(1));
    }

    void theMarkSaysWhatIsNotSaved_data() {
        QTest::addColumn<KeyedSender::State>("state");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("sentMsAgo");  // -1: not sent yet
        QTest::addColumn<int>("refusedAs");  // -1: not refused, 0: otherwise, 1: too late
        QTest::addColumn<AnswerSheet::Mark>("mark");
        using S = KeyedSender::State;
        using M = AnswerSheet::Mark;
        QTest::newRow("saved") << S::Saved << 0 << -1 << -1 << M::None;
        QTest::newRow("a young first attempt") << S::Sending << 0 << 2999 << -1 << M::None;
        QTest::newRow("a slow first attempt") << S::Sending << 0 << 3000 << -1 << M::NotSavedYet;
        QTest::newRow("a resend") << S::Sending << 1 << 10 << -1 << M::NotSavedYet;
        QTest::newRow("waiting to be resent") << S::Waiting << 1 << -1 << -1 << M::NotSavedYet;
        QTest::newRow("too late") << S::Refused << 0 << -1 << 1 << M::TimeOver;
        QTest::newRow("refused") << S::Refused << 0 << -1 << 0 << M::Refused;
    }
    void theMarkSaysWhatIsNotSaved() {
        QFETCH(KeyedSender::State, state);
        QFETCH(int, failures);
        QFETCH(int, sentMsAgo);
        QFETCH(int, refusedAs);
        QFETCH(AnswerSheet::Mark, mark);
        env->clock.set(at(8, 30));
        AnswerSheet s = sheet();
        if (refusedAs >= 0) s.refused(7, refusedAs == 1);
        KeyedSender::Status status;
        status.state = state;
        status.failures = failures;
        const QDateTime now = env->clock.now();
        if (sentMsAgo >= 0) status.sentAt = now.addMSecs(-sentMsAgo);
        QCOMPARE(s.markOf(7, status, now), mark);
        // Another question's refusal says nothing of this one's.
        if (refusedAs >= 0) QCOMPARE(s.markOf(8, status, now), AnswerSheet::Mark::Refused);
    }
};

SORVANE_TEST_MAIN(TestAnswerSheet)
#include "test_answer_sheet.moc"
