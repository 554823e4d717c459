// A student's answers outlive the client: the client is killed (SIGKILL) while answers
// wait for a server that has gone away, and started again once the server is back. The
// server must end up holding exactly those answers, sent from the journal the killed run
// left on disk.
#include <sqlite3.h>
#include <QProcess>
#include <QtTest>
#include <map>

#include "common/send_journal.h"
#include "e2e_support.h"

#ifndef SORVANE_JOURNAL_DRIVER
#error "SORVANE_JOURNAL_DRIVER must name the client driver executable"
#endif

namespace {

// Waits for `line` from the driver; false when it ends or says nothing of the kind in time.
bool heard(QProcess& driver, const QByteArray& line, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (driver.canReadLine()) {
            if (driver.readLine().trimmed() == line) return true;
            continue;
        }
        if (driver.state() != QProcess::Running) {
            qWarning("the driver ended (status %d, code %d) before saying %s",
                     int(driver.exitStatus()), driver.exitCode(), line.constData());
            return false;
        }
        driver.waitForReadyRead(100);
    }
    return false;
}

// The rows `sql` (one student id bound) reads from the server's database, each row's
// columns as numbers joined by ':'.
QStringList storedRows(const QString& database, const char* sql, qint64 student) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, student);
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    columns << QString::number(sqlite3_column_int64(st, i));
                out << columns.join(':');
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The rows the server holds of a student's answers, "question:answer".
QStringList storedAnswers(const QString& database, qint64 student) {
    return storedRows(database,
                      "SELECT question_id, answer_id FROM student_answers"
                      " WHERE student_id = ? ORDER BY question_id",
                      student);
}

// The live answer scores the server holds of a student, in the order they were made.
QStringList storedQaScores(const QString& database, qint64 student) {
    return storedRows(database,
                      "SELECT score FROM qa_scores WHERE student_id = ?"
                      " AND deleted_at IS NULL ORDER BY id",
                      student);
}

// The entries of the journal file; none while there is no file to read.
std::optional<QList<SendJournal::Entry>> onDisk(const QString& file) {
    if (!QFile::exists(file)) return std::nullopt;
    return SendJournal(file).entries();
}

}  // namespace

class E2eJournal : public E2eSuite {
    Q_OBJECT
    Clock realClock;

private Q_SLOTS:
    void init() {
        E2eSuite::init();
        services().clock = &realClock;
    }

    void answersUnsentWhenTheClientIsKilledReachTheServerOnItsNextStart() {
        // A teacher's exam room with two questions, open now, and one student.
        QVERIFY(e2e::logInTeacher(*env));
        const Json room = e2e::addClassRoom("5A");
        const Json subject = e2e::addSubject(room.at("id"), "Maths", "20", "30", "50");
        const Json studentId = e2e::addStudent(room.at("id"), "ST001", "Ana", "Kham").at("id");
        const QDateTime now = QDateTime::currentDateTime();
        const Json exam = e2e::body(
            "api/createexam",
            api::Form::withTeacher()
                .add("subject_id", subject.at("id"))
                .add("start_date", json::toStd(now.addSecs(-120).toString("yyyy-MM-dd HH:mm")))
                .add("end_date", json::toStd(now.addSecs(1800).toString("yyyy-MM-dd HH:mm")))
                .add("url_answer", "Jr48TnWq2b")
                .add("time_answer", "30"));
        QVERIFY(exam.is_object());
        for (int i = 1; i <= 2; ++i) {
            const std::string q = "Question " + std::to_string(i);
            QVERIFY(!e2e::body("api/creatquestion", api::Form::withTeacher()
                                                        .add("exam_id", exam.at("id"))
                                                        .add("question", q)
                                                        .add("answer1", q + " A")
                                                        .add("answer2", q + " B")
                                                        .add("answer3", q + " C")
                                                        .add("answer4", q + " D")
                                                        .add("answer_correct", i))
                         .is_null());
        }
        // The student's entry, as the entry screen makes it.
        env->prefs->clear();
        const QString token = e2e::apiToken();
        QVERIFY(!token.isEmpty());
        env->prefs->setApiToken(token);
        const Json checked = e2e::body(
            "api/checkexam",
            api::Form::withToken().add("code_student", "ST001").add("code_exam", "Jr48TnWq2b"));
        QVERIFY(checked.is_object() && checked.contains("exam") && checked.contains("student"));

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString journalFile = data.filePath("pending-saves.json");
        QProcess driver;
        driver.setProgram(QStringLiteral(SORVANE_JOURNAL_DRIVER));
        driver.setArguments({server.address(), data.path(), token,
                             json::fromStd(checked.at("exam").dump()),
                             json::fromStd(checked.at("student").dump())});
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start();
        QVERIFY(driver.waitForStarted(10000));
        QVERIFY(heard(driver, "ready"));

        // One answer the server takes, and then the server goes away.
        driver.write("choose 0 0\nwait-saved\n");
        QVERIFY(heard(driver, "chosen"));
        QVERIFY(heard(driver, "saved"));
        server.stop();
        driver.write("choose 0 2\nchoose 1 3\n");
        QVERIFY(heard(driver, "chosen"));
        QVERIFY(heard(driver, "chosen"));
        // Both on disk before they are sent; then the client dies at once.
        const QList<SendJournal::Entry> keys = SendJournal(journalFile).entries();
        QCOMPARE(keys.size(), 2);
        driver.kill();
        QVERIFY(driver.waitForFinished(10000));
        QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
        QCOMPARE(SendJournal(journalFile).entries().size(), 2);

        // The server is back; the client starts again and sends what the journal holds.
        QVERIFY(server.start(dir.path(), server.host() + ":" + QString::number(server.port())));
        QProcess again;
        again.setProgram(QStringLiteral(SORVANE_JOURNAL_DRIVER));
        again.setArguments({server.address(), data.path()});
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start();
        QVERIFY(again.waitForStarted(10000));
        QVERIFY(heard(again, "started"));
        QVERIFY(ui::waitUntil([&] { return SendJournal(journalFile).entries().isEmpty(); }, 30000));
        again.kill();
        again.waitForFinished(10000);

        // The server holds exactly the answers the killed run had not got through.
        const std::optional<api::Reply> held =
            e2e::post("api/liststudentanswer", api::Form::withToken().add("student_id", studentId));
        QVERIFY(held && held->isOk());
        const Json questions =
            e2e::body("api/studentexam", api::Form::withToken()
                                             .add("exam_id", checked.at("exam").at("id"))
                                             .add("subject_id", subject.at("id")));
        QVERIFY(questions.is_array() && questions.size() == 2);
        std::map<std::string, std::string> expected;
        const std::size_t last[] = {2, 3};
        for (std::size_t i = 0; i < 2; ++i) {
            const Json& q = questions.at(i);
            expected[json::toStd(json::textOf(q.at("id")))] =
                json::toStd(json::textOf(q.at("answers").at(last[i]).at("id")));
        }
        using Choices = std::map<std::string, std::string>;
        QVERIFY(held->body.get<Choices>() == expected);

        // And once each: one row per question, nothing left of the earlier choice.
        QStringList rows;
        for (const auto& [question, answer] : expected)
            rows << json::fromStd(question) + ':' + json::fromStd(answer);
        QCOMPARE(storedAnswers(dir.filePath("e2e.db"), *json::normaliseId(studentId)), rows);
    }

    void anAnswerScoreUnsentWhenTheClientIsKilledReplacesTheEarlierOneOnTheNextStart() {
        QVERIFY(e2e::logInTeacher(*env, QStringLiteral("kham")));
        const Json room = e2e::addClassRoom("5A");
        const Json subject = e2e::addSubject(room.at("id"), "Maths", "20", "30", "50");
        const Json studentId = e2e::addStudent(room.at("id"), "ST001", "Ana", "Kham").at("id");
        QVERIFY(subject.is_object() && !studentId.is_null());
        const std::optional<QString> token = env->prefs->apiToken();
        const std::optional<qint64> teacher = env->prefs->userId();
        QVERIFY(token && teacher);

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString journalFile = data.filePath("pending-saves.json");
        QProcess driver;
        driver.setProgram(QStringLiteral(SORVANE_JOURNAL_DRIVER));
        driver.setArguments(
            {server.address(), data.path(), "qa", *token, QString::number(*teacher)});
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start();
        QVERIFY(driver.waitForStarted(10000));
        QVERIFY(heard(driver, "ready"));

        // A score the server takes; then the server goes away and the teacher corrects it.
        driver.write("pick\n");
        QVERIFY(heard(driver, "picked"));
        driver.write("score 4\nwait-saved\n");
        QVERIFY(heard(driver, "scored"));
        QVERIFY(heard(driver, "saved"));
        const qint64 student = *json::normaliseId(studentId);
        QCOMPARE(storedQaScores(dir.filePath("e2e.db"), student), QStringList{"4"});
        server.stop();
        driver.write("score 7\n");
        QVERIFY(heard(driver, "scored"));
        // On disk before it is sent, with the record it replaces to be deleted first.
        QVERIFY(ui::waitUntil([&] {
            const QList<SendJournal::Entry> kept = SendJournal(journalFile).entries();
            return kept.size() == 1 && kept.at(0).before.size() == 1;
        }));
        const SendJournal::Entry kept = SendJournal(journalFile).entries().at(0);
        QCOMPARE(kept.kind, SendJournal::kQaScore);
        driver.kill();
        QVERIFY(driver.waitForFinished(10000));
        QCOMPARE(driver.exitStatus(), QProcess::CrashExit);

        QVERIFY(server.start(dir.path(), server.host() + ":" + QString::number(server.port())));
        QProcess again;
        again.setProgram(QStringLiteral(SORVANE_JOURNAL_DRIVER));
        again.setArguments({server.address(), data.path()});
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start();
        QVERIFY(again.waitForStarted(10000));
        QVERIFY(heard(again, "started"));
        // The corrected score alone: the first one was deleted before it was stored; and
        // then the entry is cleared.
        QVERIFY(ui::waitUntil(
            [&] { return storedQaScores(dir.filePath("e2e.db"), student) == QStringList{"7"}; },
            30000));
        QVERIFY(ui::waitUntil(
            [&] {
                const auto left = onDisk(journalFile);
                return left && left->isEmpty();
            },
            30000));
        again.kill();
        again.waitForFinished(10000);
        QCOMPARE(storedQaScores(dir.filePath("e2e.db"), student), QStringList{"7"});
    }
};

SORVANE_TEST_MAIN(E2eJournal)
#include "e2e_journal.moc"
