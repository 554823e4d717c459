#include <QFile>
#include <QRadioButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/keyed_sender.h"
#include "common/send_journal.h"
#include "exam/exam_answer.h"
#include "exam/exam_outbox.h"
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
                                                      {"id": "3", "answer": "5"}, {"id": "4", "answer": "22"}]}
    ])");
}

// An answer as a student's earlier run left it: question 101, choice 2 of exam 31.
SendJournal::Entry answerEntry(const QString& examId, const QByteArray& key, const QDateTime& start,
                               const QDateTime& end) {
    SendJournal::Entry e;
    e.kind = SendJournal::kAnswer;
    e.path = QStringLiteral("api/answerquestion");
    e.fields = {{"tokenID", "tok-student"}, {"question_id", "101"},  {"answer_id", "2"},
                {"student_id", "11"},       {"count_question", "1"}, {"exam_id", examId}};
    e.key = key;
    e.lane = e.slot = QStringLiteral("101");
    e.examId = examId;
    e.studentId = QStringLiteral("11");
    e.id = QStringLiteral("answer:") + examId + QStringLiteral(":11:101");
    e.start = start;
    e.end = end;
    return e;
}

SendJournal::Entry markEntry(qint64 teacher, const QString& student, const QByteArray& key) {
    SendJournal::Entry e;
    e.kind = SendJournal::kMark;
    e.path = QStringLiteral("api/editabsent");
    e.fields = {{"tokenID", "tok-old"},
                {"teacher_id", QString::number(teacher)},
                {"subject_id", "21"},
                {"student_id", student},
                {"absent", "1"}};
    e.key = key;
    e.lane = QStringLiteral("absent|21/") + student;
    e.slot = QStringLiteral("absent");
    e.id = QStringLiteral("mark:") + e.lane + QStringLiteral(":absent");
    e.teacher = teacher;
    return e;
}

// A question-and-answer score of teacher 7 that replaces the records `deletes`.
SendJournal::Entry qaEntry(qint64 teacher, const QByteArray& key, const QStringList& deletes) {
    SendJournal::Entry e;
    e.kind = SendJournal::kQaScore;
    e.path = QStringLiteral("api/inputqascore");
    e.fields = {{"tokenID", "tok-old"}, {"teacher_id", QString::number(teacher)},
                {"subject_id", "21"},   {"student_id", "14"},
                {"activity_id", "1"},   {"score", "8"}};
    for (const QString& id : deletes)
        e.before.append({QStringLiteral("api/deleteqascore"),
                         {{"tokenID", "tok-old"},
                          {"teacher_id", QString::number(teacher)},
                          {"delete_id", id}}});
    e.key = key;
    e.lane = e.slot = QStringLiteral("qa|tag|0|21|1|14");
    e.id = QStringLiteral("qa:") + e.lane + QString::number(teacher);
    e.teacher = teacher;
    return e;
}

QStringList idsIn(const QString& path) {
    QStringList out;
    for (const SendJournal::Entry& e : SendJournal(path).entries()) out << e.id;
    return out;
}

}  // namespace

class TestSendJournal : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QString path() const { return SendJournal::defaultPath(); }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->clock.set(kStart.addSecs(30 * 60));
    }
    void cleanup() { env.reset(); }

    void keepsEntriesAcrossReadsAndForgetsOnlyTheValueAnswered() {
        const QString file = path();
        QVERIFY(file.startsWith(services().dataFolder));
        {
            SendJournal j(file);
            QVERIFY(j.entries().isEmpty());
            j.put(answerEntry("31", "key-1", kStart, kEnd));
            j.put(markEntry(7, "12", "key-m"));
        }
        QCOMPARE(idsIn(file), (QStringList{"answer:31:11:101", "mark:absent|21/12:absent"}));
        const QList<SendJournal::Entry> read = SendJournal(file).entries();
        const SendJournal::Entry& a = read.at(0);
        QCOMPARE(a.key, QByteArray("key-1"));
        QCOMPARE(a.fields.size(), 6);
        QCOMPARE(a.fields.at(0).second, QStringLiteral("tok-student"));
        QVERIFY(a.start && *a.start == kStart);
        QVERIFY(a.end && *a.end == kEnd);
        QVERIFY(!a.offsetMs);
        QCOMPARE(read.at(1).teacher, 7);
        QCOMPARE(read.at(1).form().parts().at(0).value, QByteArray("tok-old"));
        QCOMPARE(read.at(1).form(QStringLiteral("tok-new")).parts().at(0).value,
                 QByteArray("tok-new"));
        // For this user only: it holds the tokens.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        SendJournal j(file);
        // A newer value of the same question replaces the older, whose answer then
        // clears nothing.
        j.put(answerEntry("31", "key-2", kStart, kEnd));
        QCOMPARE(j.entries().size(), 2);
        j.remove("answer:31:11:101", "key-1");
        QCOMPARE(idsIn(file).size(), 2);
        j.remove("answer:31:11:101", "key-2");
        QCOMPARE(idsIn(file), QStringList{"mark:absent|21/12:absent"});
    }

    void aDamagedFileIsSetAsideNotTrusted_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");
        QTest::newRow("garbage") << QByteArray("\x01\xff not json at all") << 0;
        QTest::newRow("cut short")
            << QByteArray(R"({"version":1,"entries":[{"id":"mark:a","kind":"mark")") << 0;
        QTest::newRow("another shape") << QByteArray(R"([1, 2, 3])") << 0;
        QTest::newRow("a later version") << QByteArray(R"({"version":9,"entries":[]})") << 0;
        QTest::newRow("one entry unreadable")
            << QByteArray(R"({"version":1,"entries":[{"id":"x","kind":"mark"},)"
                          R"({"id":"mark:l:s","kind":"mark","path":"api/editabsent",)"
                          R"("fields":[["absent","1"]],"key":"k","lane":"l","slot":"s",)"
                          R"("teacher":"7"}]})")
            << 1;
    }
    void aDamagedFileIsSetAsideNotTrusted() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        const QString file = path();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        SendJournal j(file);
        QCOMPARE(j.entries().size(), kept);
        QVERIFY(!env->console.isEmpty());
        QVERIFY(env->console.last().startsWith("Pending saves: "));
        if (kept == 0) QVERIFY(QFile::exists(file + ".damaged"));
        // It goes on working.
        j.put(markEntry(7, "12", "key-m"));
        QCOMPARE(idsIn(file).size(), kept + 1);
    }

    void anAnswerIsWrittenDownBeforeItGoesAndClearedWhenAnswered_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("taken") << ScriptedReply::json(Json{{"question_id", "101"}});
        QTest::newRow("refused") << ScriptedReply::json(Json{{"error", "no"}}, 422);
    }
    void anAnswerIsWrittenDownBeforeItGoesAndClearedWhenAnswered() {
        QFETCH(ScriptedReply, reply);
        env->server.on("api/studentexam", ScriptedReply::json(questions()));
        env->server.on("api/liststudentanswer", ScriptedReply::json(Json::object()));
        env->server.once("api/answerquestion", reply.heldBack());
        env->loggedIn(7, "tok-s");
        env->startApp();
        auto* screen = new ExamAnswer(exam(), student());
        env->nav()->push(screen);
        QVERIFY(env->server.waitFor("api/liststudentanswer"));
        QVERIFY(ui::waitUntil([&] { return ui::find<QRadioButton>(screen, "choice_0_1"); }));
        screen->choose(0, 1);
        QVERIFY(env->server.waitFor("api/answerquestion"));

        // On disk while the request is on its way, under the key it went with.
        const QList<SendJournal::Entry> onDisk = SendJournal(path()).entries();
        QCOMPARE(onDisk.size(), 1);
        const RecordedRequest sent = env->server.last("api/answerquestion");
        QCOMPARE(onDisk.at(0).key, sent.headers.value("idempotency-key"));
        QCOMPARE(onDisk.at(0).fields.at(0).second, QStringLiteral("tok-s"));
        QVERIFY(onDisk.at(0).end && *onDisk.at(0).end == kEnd);

        QVERIFY(env->server.releaseOne("api/answerquestion"));
        QVERIFY(ui::waitUntil([&] { return screen->saver().pendingCount() == 0; }));
        QVERIFY(SendJournal(path()).entries().isEmpty());
    }

    void whatAnEarlierRunLeftIsSentAtStart() {
        env->loggedIn(7, "tok-now");
        {
            SendJournal j(path());
            j.put(answerEntry("31", "key-open", kStart, kEnd));
            // Ended an hour ago by the clock of now.
            j.put(answerEntry("30", "key-ended", kStart.addSecs(-3 * 3600), kStart.addSecs(-3600)));
            j.put(markEntry(7, "12", "key-mine"));
            j.put(markEntry(8, "13", "key-theirs"));
            SendJournal::Entry score = markEntry(7, "14", "key-score");
            score.kind = SendJournal::kScore;
            score.path = QStringLiteral("api/editinpuscore");
            score.fields = {{"tokenID", "tok-old"}, {"teacher_id", "7"},  {"subject_id", "21"},
                            {"student_id", "14"},   {"activity_id", "5"}, {"score", "9"}};
            score.lane = score.slot = QStringLiteral("activity|21|5|14");
            score.id = QStringLiteral("score:activity|21|5|14");
            j.put(score);
        }
        // The first attempt fails for a passing reason: the score is sent again, the key kept.
        env->server.once("api/editinpuscore", ScriptedReply::empty(503));
        env->server.on("api/editinpuscore", ScriptedReply::json(Json{{"id", 2}}));
        env->server.on("api/answerquestion", ScriptedReply::json(Json{{"question_id", "101"}}));
        env->server.on("api/editabsent", ScriptedReply::json(Json{{"id", 1}}));
        env->startApp();

        QVERIFY(env->server.waitFor("api/answerquestion"));
        QVERIFY(env->server.waitFor("api/editabsent"));
        QVERIFY(env->server.waitFor("api/editinpuscore"));
        QVERIFY(ui::waitUntil([&] {
            return services().scoreSaves->state("activity|21|5|14") == KeyedSender::State::Waiting;
        }));
        QVERIFY(idsIn(path()).contains("score:activity|21|5|14"));
        env->clock.advance(1000);  // the resend's delay
        QVERIFY(env->server.waitFor("api/editinpuscore", 2));
        // Every request that went has had its answer and its entry is gone: what is left is
        // what was never to go.
        QVERIFY(ui::waitUntil([&] { return idsIn(path()).size() == 1; }));
        QCOMPARE(idsIn(path()), QStringList{"mark:absent|21/13:absent"});

        // The answer of the open exam, as it was first sent: the student's token and key.
        QCOMPARE(env->server.countFor("api/answerquestion"), 1);
        const RecordedRequest a = env->server.last("api/answerquestion");
        QCOMPARE(a.names(), (QStringList{"tokenID", "question_id", "answer_id", "student_id",
                                         "count_question", "exam_id"}));
        QCOMPARE(a.value("tokenID"), QStringLiteral("tok-student"));
        QCOMPARE(a.value("exam_id"), QStringLiteral("31"));
        QCOMPARE(a.headers.value("idempotency-key"), QByteArray("key-open"));
        QVERIFY(env->console.contains("Pending answer dropped: the exam has ended"));

        // The mark of the teacher logged in now, under the login of now.
        QCOMPARE(env->server.countFor("api/editabsent"), 1);
        const RecordedRequest m = env->server.last("api/editabsent");
        QCOMPARE(m.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "absent"}));
        QCOMPARE(m.value("tokenID"), QStringLiteral("tok-now"));
        QCOMPARE(m.value("student_id"), QStringLiteral("12"));
        QCOMPARE(m.headers.value("idempotency-key"), QByteArray("key-mine"));

        // The score under the login of now, both attempts under the key first written down.
        for (const RecordedRequest& r : env->server.requestsFor("api/editinpuscore")) {
            QCOMPARE(r.value("tokenID"), QStringLiteral("tok-now"));
            QCOMPARE(r.value("score"), QStringLiteral("9"));
            QCOMPARE(r.headers.value("idempotency-key"), QByteArray("key-score"));
        }
    }

    void theStepsBeforeASaveAreKeptAndOnlyTheirOwnValueUpdatesThem() {
        SendJournal j(path());
        j.put(qaEntry(7, "key-1", {"41", "42"}));
        j.put(markEntry(7, "12", "key-m"));
        SendJournal::Entry read = SendJournal(path()).entries().at(0);
        QCOMPARE(read.before.size(), 2);
        QCOMPARE(read.before.at(1).path, QStringLiteral("api/deleteqascore"));
        QCOMPARE(read.before.at(1).fields.at(2), (QPair<QString, QString>{"delete_id", "42"}));
        QCOMPARE(SendJournal::formOf(read.before.at(0).fields, QStringLiteral("tok-new"))
                     .parts()
                     .at(0)
                     .value,
                 QByteArray("tok-new"));
        // The older value's progress does not overwrite the newer value's entry.
        j.put(qaEntry(7, "key-2", {"41", "42"}));
        SendJournal::Entry older = qaEntry(7, "key-1", {});
        j.update(older);
        QCOMPARE(SendJournal(path()).entries().at(0).before.size(), 2);
        SendJournal::Entry newer = qaEntry(7, "key-2", {"42"});
        j.update(newer);
        read = SendJournal(path()).entries().at(0);
        QCOMPARE(read.key, QByteArray("key-2"));
        QCOMPARE(read.before.size(), 1);
        QCOMPARE(SendJournal(path()).entries().size(), 2);
        // Nothing is added by an update.
        j.remove(newer.id, "key-2");
        j.update(newer);
        QCOMPARE(idsIn(path()), QStringList{"mark:absent|21/12:absent"});
    }

    void aStepThatCannotBeReadLeavesTheEntryOut() {
        QFile file(path());
        QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "entries": [
            {"id": "qa:1", "kind": "qascore", "path": "api/inputqascore", "fields": [],
             "key": "k", "lane": "l", "slot": "l", "teacher": "7",
             "before": [{"path": "api/deleteqascore", "fields": [["delete_id", 41]]}]}]})");
        file.close();
        QVERIFY(SendJournal(path()).entries().isEmpty());
        QVERIFY(env->console.contains("Pending saves: an entry that cannot be read is left out"));
    }

    void anAnswerScoreLeftIsSentAfterTheRecordsItReplaces() {
        env->loggedIn(7, "tok-now");
        {
            SendJournal j(path());
            j.put(qaEntry(7, "key-qa", {"41", "42"}));
            j.put(qaEntry(8, "key-theirs", {"43"}));
        }
        env->server.once("api/deleteqascore",
                         ScriptedReply::json(Json{{"id", 41}, {"student_id", 14}}));
        // Gone already is as good as deleted.
        env->server.once("api/deleteqascore", ScriptedReply::json(Json{{"error", "x"}}, 404));
        env->server.once("api/inputqascore",
                         ScriptedReply::json(Json{{"id", 50}, {"score", "8"}}).heldBack());
        env->startApp();
        QVERIFY(env->server.waitFor("api/inputqascore"));
        // The deletes done are off the journal while the score is on its way.
        const QList<SendJournal::Entry> mid = SendJournal(path()).entries();
        QCOMPARE(mid.size(), 2);
        QVERIFY(mid.at(0).before.isEmpty());
        QCOMPARE(mid.at(1).before.size(), 1);
        QVERIFY(env->server.releaseOne("api/inputqascore"));
        QVERIFY(ui::waitUntil([&] { return idsIn(path()).size() == 1; }));
        QCOMPARE(SendJournal(path()).entries().at(0).teacher, 8);

        QStringList order;
        for (const RecordedRequest& r : env->server.requests())
            if (r.action == "api/deleteqascore" || r.action == "api/inputqascore")
                order << r.action + ' ' + r.value("delete_id") + r.value("score") + ' ' +
                             r.value("tokenID");
        QCOMPARE(order, (QStringList{"api/deleteqascore 41 tok-now", "api/deleteqascore 42 tok-now",
                                     "api/inputqascore 8 tok-now"}));
        const RecordedRequest stored = env->server.last("api/inputqascore");
        QCOMPARE(stored.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "student_id",
                                              "activity_id", "score"}));
        QCOMPARE(stored.headers.value("idempotency-key"), QByteArray("key-qa"));
        QCOMPARE(env->console, (QStringList{"41", "delete", "42"}));
    }

    void aFailedStepKeepsTheScoreAndItsStepsForTheNextTry() {
        env->loggedIn(7, "tok-now");
        {
            SendJournal j(path());
            j.put(qaEntry(7, "key-qa", {"41"}));
        }
        env->server.once("api/deleteqascore", ScriptedReply::empty(503));
        env->server.on("api/deleteqascore", ScriptedReply::json(Json{{"id", 41}}));
        env->server.on("api/inputqascore", ScriptedReply::json(Json{{"id", 50}, {"score", "8"}}));
        env->startApp();
        QVERIFY(env->server.waitFor("api/deleteqascore"));
        QVERIFY(ui::waitUntil([&] {
            return services().scoreSaves->state("qa|tag|0|21|1|14") == KeyedSender::State::Waiting;
        }));
        // Nothing stored before its record is gone, and the step still written down.
        QCOMPARE(env->server.countFor("api/inputqascore"), 0);
        QCOMPARE(SendJournal(path()).entries().at(0).before.size(), 1);
        env->clock.advance(1000);
        QVERIFY(env->server.waitFor("api/inputqascore"));
        QVERIFY(ui::waitUntil([&] { return idsIn(path()).isEmpty(); }));
        QCOMPARE(env->server.countFor("api/deleteqascore"), 2);
        QCOMPARE(env->server.last("api/inputqascore").headers.value("idempotency-key"),
                 QByteArray("key-qa"));
    }

    void anAnswerHeldBeforeTheStartWaitsForIt() {
        env->clock.set(kStart.addSecs(-600));
        {
            SendJournal j(path());
            j.put(answerEntry("31", "key-early", kStart, kEnd));
        }
        env->server.on("api/answerquestion", ScriptedReply::json(Json{{"question_id", "101"}}));
        env->startApp();
        // Given to the exam's outbox and held there, not sent.
        auto* outbox = env->nav()->findChild<ExamOutbox*>("examOutbox:31:11");
        QVERIFY(outbox);
        QCOMPARE(outbox->sender().state("101"), KeyedSender::State::Waiting);
        QCOMPARE(env->server.countFor("api/answerquestion"), 0);
        // The outbox's hold lifts on its tick once the start has passed.
        QCOMPARE(idsIn(path()).size(), 1);
        env->clock.set(kStart.addSecs(5));
        QVERIFY(env->server.waitFor("api/answerquestion"));
        QVERIFY(ui::waitUntil([&] { return idsIn(path()).isEmpty(); }));
        QCOMPARE(env->server.last("api/answerquestion").headers.value("idempotency-key"),
                 QByteArray("key-early"));
    }
};

SORVANE_TEST_MAIN(TestSendJournal)
#include "test_send_journal.moc"
