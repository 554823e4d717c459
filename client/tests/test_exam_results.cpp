#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/my_app.h"
#include "common/data_table.h"
#include "common/screen.h"
#include "common/translation.h"
#include "report/exam_results.h"
#include "report/results_requests.h"
#include "report/score_charts.h"
#include "test_env.h"
#include "xlsx_reader.h"

namespace {

const Json kExamRoom = Json::parse(R"({"id": "41", "subject_id": "21",
  "subject": {"title": "Maths", "classRoom": {"class_room_name": "5A"}},
  "start_time": "2026-03-05 08:00:00", "end_time": "2026-03-05 09:30:00",
  "url_answer": "AbCdEf1234", "time_answer": "90"})");

const QDateTime kDuring = QDateTime(QDate(2026, 3, 5), QTime(8, 30));
const QDateTime kAfter = QDateTime(QDate(2026, 3, 5), QTime(10, 0));

Json sitter(qint64 id, const char* code, const char* first, bool checkedIn, int answers,
            const char* last = nullptr) {
    return {{"id", id},
            {"student_code", code},
            {"first_name", first},
            {"last_name", "L"},
            {"checked_in", checkedIn ? 1 : 0},
            {"checked_in_at", checkedIn ? Json("2026-03-05 08:01:00") : Json()},
            {"answers", answers},
            {"last_answer_at", last ? Json(last) : Json()}};
}

// Four students of a ten-question exam: done, answering, checked in without an answer,
// not checked in.
Json progressBody(int firstAnswers = 10) {
    return {{"exam_id", "41"},
            {"server_time", "2026-03-05 08:30:00"},
            {"question_count", 10},
            {"students",
             {sitter(14, "S4", "ສົມພອນ", true, firstAnswers, "2026-03-05 08:29:10"),
              sitter(13, "S3", "Noy", true, 4, "2026-03-05 08:20:00"),
              sitter(12, "S2", "Bua", true, 0), sitter(11, "S1", "Chan", false, 0)}}};
}

Json result(qint64 id, const char* code, const char* first, bool checkedIn, int answers,
            int correct, int score) {
    Json s = sitter(id, code, first, checkedIn, answers);
    s["correct"] = correct;
    s["score"] = score;
    return s;
}

Json choice(const char* answer, bool right, int count) {
    return {{"answer", answer}, {"answer_true", right ? 1 : 0}, {"count", count}};
}

// Scores 60, 30, 36 of 60 and one student who did not come; two questions.
Json resultsBody() {
    return {{"exam_id", "41"},
            {"server_time", "2026-03-05 10:00:00"},
            {"question_count", 2},
            {"score_max", 60},
            {"students",
             {result(14, "S4", "ສົມພອນ", true, 2, 2, 60), result(13, "S3", "Noy", true, 2, 1, 30),
              result(12, "S2", "Bua", true, 2, 1, 36), result(11, "S1", "Chan", false, 0, 0, 0)}},
            {"questions",
             {{{"id", "7"},
               {"question", "ນະຄອນຫຼວງຂອງລາວ?"},
               {"answers", 3},
               {"correct", 2},
               {"choices",
                {choice("ວຽງຈັນ", true, 2), choice("Luang Prabang", false, 1),
                 choice("Pakse", false, 0), choice("Savannakhet", false, 0)}}},
              {{"id", "8"},
               {"question", "2 + 2"},
               {"answers", 3},
               {"correct", 2},
               {"choices",
                {choice("3", false, 0), choice("4", true, 2), choice("5", false, 1),
                 choice("22", false, 0)}}}}}};
}

QStringList column(DataTable* table, int c) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << table->cellText(r, c);
    return out;
}

}  // namespace

class TestExamResults : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir dir;

    ExamResults* open(const QDateTime& now) {
        env->clock.set(now);
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new ExamResults(kExamRoom, "Maths", "5A");
        env->nav()->push(screen);
        return screen;
    }
    // The dashboard switches to Lao once it is up, which has happened by the time an
    // answer arrived; the screen shows its texts again in English.
    void english() { QVERIFY(env->translation.switchLang("en")); }
    QProgressBar* firstBar(ExamResults* s) {
        DataTable* t = s->liveTable();
        return t->indexWidget(t->model()->index(0, 4))->findChild<QProgressBar*>();
    }
    QLabel* failure(ExamResults* s) { return ui::find<QLabel>(s, "refreshFailed"); }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        QVERIFY(dir.isValid());
    }
    void cleanup() { env.reset(); }

    void whileOpenTheProgressIsAskedForTheExamRoom() {
        env->server.on("api/examprogress", ScriptedReply::json(progressBody()));
        ExamResults* s = open(kDuring);
        QVERIFY(env->server.waitFor("api/examprogress"));
        const RecordedRequest r = env->server.last("api/examprogress");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "exam_id"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        QVERIFY(ui::waitUntil([&] { return s->progress().has_value(); }));
        QCOMPARE(env->server.countFor("api/examresults"), 0);
        english();

        QCOMPARE(ui::find<QLabel>(s, "liveCounts")->text(),
                 QStringLiteral("Checked in: 3 | Answering: 2 | Done: 1 | Students: 4"));
        DataTable* t = s->liveTable();
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(column(t, 2), (QStringList{"ສົມພອນ L", "Noy L", "Bua L", "Chan L"}));
        QCOMPARE(column(t, 3), (QStringList{"Yes", "Yes", "Yes", "No"}));
        QCOMPARE(column(t, 5), (QStringList{"08:29:10", "08:20:00", "", ""}));
        const auto bars = t->findChildren<QProgressBar*>("answeredBar");
        QCOMPARE(bars.size(), 4);
        QList<int> values;
        QStringList texts;
        for (int row = 0; row < 4; ++row) {
            auto* bar = t->indexWidget(t->model()->index(row, 4))->findChild<QProgressBar*>();
            QCOMPARE(bar->maximum(), 10);
            values << bar->value();
            texts << bar->text();
        }
        QCOMPARE(values, (QList<int>{10, 4, 0, 0}));
        QCOMPARE(texts, (QStringList{"10 / 10", "4 / 10", "0 / 10", "0 / 10"}));
        QVERIFY(!failure(s)->isVisible());
    }

    void theProgressIsAskedForAgainEveryFiveSecondsOnlyWhileShown() {
        env->server.on("api/examprogress", ScriptedReply::json(progressBody()));
        ExamResults* s = open(kDuring);
        QVERIFY(ui::waitUntil([&] { return s->progress().has_value(); }));
        QCOMPARE(env->server.countFor("api/examprogress"), 1);
        env->clock.advance(ExamResults::kRefreshMs - 1);
        QCOMPARE(env->clock.waiting(), 1);  // not yet due
        env->clock.advance(1);
        QVERIFY(env->server.waitFor("api/examprogress", 2));
        QVERIFY(ui::waitUntil([&] { return env->clock.waiting() == 1; }));

        // Another screen over this one: the next tick asks nothing and starts no new one.
        auto* cover = new Screen("Exam", false);
        env->nav()->push(cover);
        QVERIFY(!s->isVisible());
        env->clock.advance(ExamResults::kRefreshMs * 3);
        QCOMPARE(env->clock.waiting(), 0);
        // Back on top it asks at once, and only once: the paused ticks sent nothing.
        env->nav()->pop();
        QVERIFY(env->server.waitFor("api/examprogress", 3));
        QVERIFY(ui::waitUntil([&] { return env->clock.waiting() == 1; }));
        QCOMPARE(env->server.countFor("api/examprogress"), 3);
        env->clock.advance(ExamResults::kRefreshMs);
        QVERIFY(env->server.waitFor("api/examprogress", 4));
    }

    void aFailedRefreshIsShownAndTheLastTableKept() {
        env->server.once("api/examprogress", ScriptedReply::json(progressBody(10)));
        env->server.once("api/examprogress", ScriptedReply::empty(500));
        env->server.once("api/examprogress", ScriptedReply::json(progressBody(9)));
        ExamResults* s = open(kDuring);
        QVERIFY(ui::waitUntil([&] { return s->progress().has_value(); }));
        english();
        env->clock.advance(ExamResults::kRefreshMs);
        QVERIFY(ui::waitUntil([&] { return s->refreshFailed(); }));
        QVERIFY(failure(s)->isVisible());
        QVERIFY(env->console.contains("Wrong exam progress"));
        QCOMPARE(s->liveTable()->rowCount(), 4);
        QCOMPARE(firstBar(s)->text(), QStringLiteral("10 / 10"));
        QCOMPARE(ui::find<QLabel>(s, "liveCounts")->text(),
                 QStringLiteral("Checked in: 3 | Answering: 2 | Done: 1 | Students: 4"));
        // The next tick tries again, and its answer replaces the table.
        env->clock.advance(ExamResults::kRefreshMs);
        QVERIFY(ui::waitUntil([&] { return !s->refreshFailed(); }));
        QVERIFY(!failure(s)->isVisible());
        QCOMPARE(firstBar(s)->text(), QStringLiteral("9 / 10"));
    }

    void atTheEndTheLiveViewGivesWayToTheResults() {
        env->server.on("api/examprogress", ScriptedReply::json(progressBody()));
        env->server.on("api/examresults", ScriptedReply::json(resultsBody()));
        env->clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 29, 58)));
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* s = new ExamResults(kExamRoom, "Maths", "5A");
        env->nav()->push(s);
        QVERIFY(ui::waitUntil([&] { return s->progress().has_value(); }));
        env->clock.advance(ExamResults::kRefreshMs);
        QVERIFY(env->server.waitFor("api/examresults"));
        const RecordedRequest r = env->server.last("api/examresults");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "exam_id"}));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        QVERIFY(ui::waitUntil([&] { return s->results().has_value(); }));
        QVERIFY(!ui::find<QWidget>(s, "liveTable")->isVisible());
        QVERIFY(s->scoreTable()->isVisible());
        // Nothing more is polled once the scores are in.
        QCOMPARE(env->clock.waiting(), 0);
        QCOMPARE(env->server.countFor("api/examprogress"), 1);
    }

    void afterTheExamTheScoresChartsAndQuestionsAreShown() {
        env->server.on("api/examresults", ScriptedReply::json(resultsBody()));
        ExamResults* s = open(kAfter);
        QVERIFY(ui::waitUntil([&] { return s->results().has_value(); }));
        QCOMPARE(env->server.countFor("api/examprogress"), 0);
        english();
        DataTable* t = s->scoreTable();
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(column(t, 2), (QStringList{"ສົມພອນ L", "Noy L", "Bua L", "Chan L"}));
        QCOMPARE(column(t, 6), (QStringList{"60", "30", "36", "0"}));

        // Best first, numbered as in the report; again turns the order round.
        s->sortBy(ExamResults::SortBy::Score);
        QCOMPARE(column(t, 6), (QStringList{"60", "36", "30", "0"}));
        QCOMPARE(column(t, 0), (QStringList{"1", "3", "2", "4"}));
        QVERIFY(t->pressHeader(6));
        QCOMPARE(column(t, 6), (QStringList{"0", "30", "36", "60"}));
        // Names in the collation of the language shown; the Latin ones among themselves.
        QVERIFY(t->pressHeader(2));
        QStringList names = column(t, 2);
        QStringList latin = names;
        latin.removeAll(QStringLiteral("ສົມພອນ L"));
        QCOMPARE(latin, (QStringList{"Bua L", "Chan L", "Noy L"}));
        QVERIFY(t->pressHeader(2));
        std::reverse(names.begin(), names.end());
        QCOMPARE(column(t, 2), names);
        QVERIFY(t->pressHeader(0));
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3", "4"}));

        // Only those who checked in, in ten bins of 0..60.
        QList<int> counts;
        QStringList labels;
        for (const auto& b : s->histogram()->bins()) {
            counts << b.count;
            labels << b.label;
        }
        QCOMPARE(counts, (QList<int>{0, 0, 0, 0, 1, 1, 0, 0, 0, 1}));
        QCOMPARE(labels.at(4), QStringLiteral("25-30"));
        QCOMPARE(labels.at(5), QStringLiteral("31-36"));
        QCOMPARE(labels.at(9), QStringLiteral("55-60"));

        const auto lines = s->questionBars()->lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].label, QStringLiteral("1. ນະຄອນຫຼວງຂອງລາວ?"));
        QCOMPARE(lines[0].shareText, QStringLiteral("67% (2/3)"));
        QCOMPARE(lines[0].wrongText,
                 QStringLiteral("Most chosen wrong answer: B. Luang Prabang (1)"));
        QCOMPARE(lines[1].wrongText, QStringLiteral("Most chosen wrong answer: C. 5 (1)"));
    }

    void histogramBins_data() {
        QTest::addColumn<QList<qint64>>("scores");
        QTest::addColumn<qint64>("scoreMax");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("one bin per score when few")
            << QList<qint64>{0, 2, 2, 4} << qint64(4) << QList<int>{1, 0, 2, 0, 1};
        QTest::newRow("ten bins of 0..60, ends included")
            << QList<qint64>{0, 6, 7, 54, 55, 60} << qint64(60)
            << QList<int>{2, 1, 0, 0, 0, 0, 0, 0, 1, 2};
        QTest::newRow("out of range counts at the ends")
            << QList<qint64>{-3, 70} << qint64(9) << QList<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("no questions: one bin") << QList<qint64>{0, 0} << qint64(0) << QList<int>{2};
        QTest::newRow("nobody") << QList<qint64>{} << qint64(100) << QList<int>(10, 0);
    }
    void histogramBins() {
        QFETCH(QList<qint64>, scores);
        QFETCH(qint64, scoreMax);
        QFETCH(QList<int>, counts);
        QCOMPARE(examresults::histogram(scores, scoreMax), counts);
        // The ranges cover 0..scoreMax without gaps or overlaps.
        qint64 next = 0;
        for (int i = 0; i < counts.size(); ++i) {
            const auto [low, high] = examresults::binRange(i, scoreMax);
            QCOMPARE(low, next);
            QVERIFY(high >= low);
            next = high + 1;
        }
        QCOMPARE(next, scoreMax + 1);
    }

    void aResultOfTheWrongShapeKeepsWhatWasShown() {
        Json wrong = resultsBody();
        wrong["students"][0]["score"] = "60";  // a string where an integer belongs
        env->server.once("api/examresults", ScriptedReply::json(wrong));
        env->server.once("api/examresults", ScriptedReply::json(resultsBody()));
        ExamResults* s = open(kAfter);
        QVERIFY(ui::waitUntil([&] { return s->refreshFailed(); }));
        QVERIFY(env->console.contains("Wrong exam results"));
        QVERIFY(!s->results().has_value());
        ui::click(ui::find<QPushButton>(s, "retryResults"));
        QVERIFY(ui::waitUntil([&] { return s->results().has_value(); }));
        QVERIFY(!s->refreshFailed());
    }

    void bothTablesAreSavedAsSpreadsheetsWithLaoIntact() {
        env->server.on("api/examresults", ScriptedReply::json(resultsBody()));
        ExamResults* s = open(kAfter);
        QVERIFY(ui::waitUntil([&] { return s->results().has_value(); }));
        QVERIFY(env->translation.switchLang("lo"));
        const QString scores = dir.filePath("scores");
        const QString questions = dir.filePath("questions.xlsx");
        env->savePicker.next(scores);
        ui::click(ui::find<QPushButton>(s, "scoresExcel"));
        env->savePicker.next(questions);
        ui::click(ui::find<QPushButton>(s, "questionsExcel"));
        QCOMPARE(env->savePicker.suggested.size(), 2);
        QCOMPARE(env->savePicker.suggested.at(0),
                 QStringLiteral("ຜົນການສອບເສັງ 5A Maths 2026-03-05.xlsx"));

        QString error;
        const xlsx::Sheet a = xlsx::read(scores + ".xlsx", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(a.text(0, 0), QStringLiteral("ຜົນການສອບເສັງ"));
        // Find the header row by its first cell, then the first student below it.
        int header = -1;
        for (int row = 0; row < 20 && header < 0; ++row) {
            if (a.text(row, 0) == tx("No.")) header = row;
        }
        QVERIFY(header > 0);
        QCOMPARE(a.text(header, 6), tx("Score"));
        QVERIFY(tx("Score") != QStringLiteral("Score"));
        QCOMPARE(a.text(header + 1, 2), QStringLiteral("ສົມພອນ L"));
        QVERIFY(a.isNumber(header + 1, 6));
        QCOMPARE(a.number(header + 1, 6), 60.0);

        const xlsx::Sheet b = xlsx::read(questions, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        header = -1;
        for (int row = 0; row < 20 && header < 0; ++row) {
            if (b.text(row, 0) == tx("No.")) header = row;
        }
        QVERIFY(header > 0);
        QCOMPARE(b.text(header + 1, 1), QStringLiteral("ນະຄອນຫຼວງຂອງລາວ?"));
        QCOMPARE(b.text(header + 1, 4), QStringLiteral("67%"));
        QCOMPARE(b.text(header + 1, 5), QStringLiteral("B. Luang Prabang (1)"));
    }

    void bothTablesAreSavedAsPdf() {
        env->server.on("api/examresults", ScriptedReply::json(resultsBody()));
        ExamResults* s = open(kAfter);
        QVERIFY(ui::waitUntil([&] { return s->results().has_value(); }));
        QVERIFY(env->translation.switchLang("lo"));
        // What each PDF must say, read back as a PDF reader extracts its text.
        const QList<std::pair<const char*, QStringList>> files{
            {"scoresPdf", {"ຜົນການສອບເສັງ", "ສົມພອນ L", "Noy L"}},
            {"questionsPdf", {"ຜົນການຕອບແຕ່", "ນະຄອນຫຼວງຂອງລາວ?", "Prabang"}}};
        for (const auto& [button, expected] : files) {
            const QString path = dir.filePath(QString::fromLatin1(button) + ".pdf");
            env->savePicker.next(path);
            ui::click(ui::find<QPushButton>(s, button));
            QProcess p;
            p.start(QStandardPaths::findExecutable("pdftotext"), {path, "-"});
            QVERIFY2(p.waitForFinished(30000) && p.exitCode() == 0, button);
            const QString text = QString::fromUtf8(p.readAllStandardOutput());
            for (const QString& e : expected)
                QVERIFY2(text.contains(e), qPrintable(e + " in " + text));
        }
    }
};

SORVANE_TEST_MAIN(TestExamResults)
#include "test_exam_results.moc"
