#include <QtTest>
#include <optional>

#include "absent/attendance_requests.h"
#include "activity/score_requests.h"
#include "common/records.h"
#include "report/results_requests.h"
#include "report/sum_requests.h"
#include "test_env.h"

Q_DECLARE_METATYPE(Json)

// The attendance, activity and report requests below their screens: how an answer is read
// into records and what counts as success, each sent to the recording server as a screen
// would send it.
class TestAreaRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QObject> owner;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->loggedIn(7, "tok-123");
        owner = std::make_unique<QObject>();
    }
    void cleanup() {
        owner.reset();
        env.reset();
    }

    // "absent" equal to the number 1 means came; a row without a readable student is none.
    void aRowReadsAsAMark_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("student");
        QTest::addColumn<bool>("came");
        QTest::addColumn<bool>("reason");
        const auto row = [](const char* text) { return Json::parse(text); };
        QTest::newRow("came") << row(R"({"student_id": 12, "absent": 1, "reason": 0})") << true
                              << qint64(12) << true << false;
        QTest::newRow("id as text") << row(R"({"student_id": "12", "absent": 0, "reason": 1})")
                                    << true << qint64(12) << false << true;
        QTest::newRow("flag as text") << row(R"({"student_id": 12, "absent": "1", "reason": "1"})")
                                      << true << qint64(12) << false << false;
        QTest::newRow("flag missing")
            << row(R"({"student_id": 12})") << true << qint64(12) << false << false;
        QTest::newRow("no student")
            << row(R"({"absent": 1})") << false << qint64(0) << false << false;
        QTest::newRow("student not an id")
            << row(R"({"student_id": "Noy", "absent": 1})") << false << qint64(0) << false << false;
    }
    void aRowReadsAsAMark() {
        QFETCH(Json, row);
        QFETCH(bool, read);
        const std::optional<attendance::AttendanceMark> mark = attendance::markOf(row);
        QCOMPARE(mark.has_value(), read);
        if (!mark) return;
        QTEST(mark->studentId, "student");
        QTEST(mark->came, "came");
        QTEST(mark->reason, "reason");
    }

    void aCheckIsAListOfRecords() {
        const attendance::Check none = attendance::checkOf(Json::array());
        QVERIFY(!none.generated);
        const attendance::Check some = attendance::checkOf(
            Json::parse(R"([{"student_id": 11, "absent": 1}, {"absent": 1}, {"student_id": 12}])"));
        QVERIFY(some.generated);
        QCOMPARE(some.marks.size(), 2);
        QCOMPARE(some.marks.at(1).studentId, qint64(12));
        QCOMPARE(some.rows.size(), std::size_t(3));
        QVERIFY_THROWS_EXCEPTION(records::WrongShape,
                                 attendance::checkOf(Json::parse(R"({"student_id": 11})")));
        QVERIFY_THROWS_EXCEPTION(records::WrongShape,
                                 attendance::checkOf(Json::parse(R"([{"student_id": 11}, 3])")));
    }

    // Only a stored mark is saved: status 200 with a body. A failed exchange is told.
    void aMarkIsStoredOnlyWithABody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("body");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("console");
        QTest::newRow("stored") << 200 << true << true << QStringList{};
        QTest::newRow("no body") << 200 << false << false << QStringList{};
        QTest::newRow("created") << 201 << true << false << QStringList{};
        QTest::newRow("refused") << 422 << true << false << QStringList{"Wrong Edit Absent"};
    }
    void aMarkIsStoredOnlyWithABody() {
        QFETCH(int, status);
        QFETCH(bool, body);
        env->server.on("api/editabsentreason", body ? ScriptedReply::json(Json{{"id", 1}}, status)
                                                    : ScriptedReply::empty(status));
        const attendance::MarkSave save =
            attendance::reasonSave("lane", Json("23"), Json(12), true);
        QCOMPARE(save.entry.path, QStringLiteral("api/editabsentreason"));
        QCOMPARE(save.entry.slot, QStringLiteral("reason"));
        QCOMPARE(save.entry.teacher, qint64(7));
        std::optional<bool> got;
        attendance::sendMark(owner.get(), save, "key-1", [&](bool stored) { got = stored; });
        QVERIFY(ui::waitUntil([&] { return got.has_value(); }));
        QTEST(*got, "stored");
        QTEST(env->console, "console");
        const RecordedRequest r = env->server.last("api/editabsentreason");
        QCOMPARE(r.names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "reason"}));
        QCOMPARE(r.value("reason"), QStringLiteral("1"));
        QCOMPARE(r.headers.value("idempotency-key"), QByteArray("key-1"));
    }

    // A check's answer that is no longer wanted is dropped unread, a wrong one is told.
    void aCheckAnswersOnlyWhileWanted() {
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json{{"id", 1}}));
        env->server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json{{"id", 1}}));
        int told = 0;
        bool wanted = false;
        attendance::checkList(
            owner.get(), Json(23), Json::array(), [&] { return wanted; },
            [&](std::optional<attendance::Check>) { ++told; });
        QVERIFY(env->server.waitFor("api/absentcheckgeneratedate"));
        QVERIFY(env->settle());
        QCOMPARE(told, 0);
        QVERIFY(env->console.isEmpty());
        wanted = true;
        std::optional<attendance::Check> got{attendance::Check{}};
        attendance::checkList(
            owner.get(), Json(23), Json::array(), [&] { return wanted; },
            [&](std::optional<attendance::Check> c) {
                ++told;
                got = std::move(c);
            });
        QVERIFY(ui::waitUntil([&] { return told == 1; }));
        QVERIFY(!got);
        QCOMPARE(env->console.last(), QStringLiteral("Wrong check generadate date"));
    }

    // The last activity of the name wins, as the drop-downs' lookups do.
    void anActivityIsFoundByItsLastName() {
        const Json list = Json::parse(
            R"([{"id": 1, "name": "Q&A"}, {"id": 2, "name": "Homework"}, {"id": 5, "name": "Q&A"}])");
        QCOMPARE(score::activityIdOf(list, "Q&A"), std::optional<Json>(Json(5)));
        QCOMPARE(score::activityIdOf(list, "Project"), std::nullopt);
    }

    // The names before a bad one are offered; every ending tells the caller once.
    void activitiesAreToldOnceHoweverTheyEnd_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("complete");
        QTest::newRow("list") << 200
                              << QByteArray(R"([{"id": 1, "name": "A"}, {"id": 2, "name": "B"}])")
                              << true << QStringList{"A", "B"} << true;
        QTest::newRow("bad name") << 200
                                  << QByteArray(R"([{"id": 1, "name": "A"}, {"id": 2, "name": 3}])")
                                  << true << QStringList{"A"} << false;
        QTest::newRow("no list") << 200 << QByteArray(R"({"id": 1})") << false << QStringList{}
                                 << false;
        QTest::newRow("failed") << 500 << QByteArray(R"({"error": "x"})") << false << QStringList{}
                                << false;
    }
    void activitiesAreToldOnceHoweverTheyEnd() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        env->server.on("api/listactivity", ScriptedReply::json(Json::parse(body), status));
        QList<score::ActivityList> told;
        score::listActivities(owner.get(), [&](const score::ActivityList& a) { told << a; });
        QVERIFY(ui::waitUntil([&] { return !told.isEmpty(); }));
        QVERIFY(env->settle());
        QCOMPARE(told.size(), 1);
        QTEST(told.at(0).arrived, "arrived");
        QTEST(told.at(0).names, "names");
        QTEST(told.at(0).complete, "complete");
        const bool wrong = !told.at(0).complete;
        QCOMPARE(env->console.contains("Wrong List Activity"), wrong);
        QCOMPARE(env->server.last("api/listactivity").names(), QStringList{"tokenID"});
    }

    // A record the server no longer has is gone, which is all a delete asks.
    void anAnswerScoreDeleteSaysHowItWent_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("console");
        using O = KeyedSender::Outcome;
        QTest::newRow("deleted") << 200 << int(O::Saved) << QStringList{"delete"};
        QTest::newRow("gone") << 404 << int(O::Saved) << QStringList{};
        QTest::newRow("server failed")
            << 503 << int(O::Retry) << QStringList{"Wrong Delete Q&A score"};
        QTest::newRow("refused") << 403 << int(O::Refused) << QStringList{"Wrong Delete Q&A score"};
    }
    void anAnswerScoreDeleteSaysHowItWent() {
        QFETCH(int, status);
        env->server.on("api/deleteqascore", ScriptedReply::json(Json{{"id", 41}}, status));
        std::optional<int> got;
        score::deleteQAScore(owner.get(), score::deleteQAScoreForm(Json(41)),
                             [&](KeyedSender::Outcome o, const api::Reply&) { got = int(o); });
        QVERIFY(ui::waitUntil([&] { return got.has_value(); }));
        QTEST(*got, "outcome");
        QTEST(env->console, "console");
        QCOMPARE(env->server.last("api/deleteqascore").value("delete_id"), QStringLiteral("41"));
    }

    // A stored score is saved only with the record the server made: without its id it
    // could never be replaced.
    void anAnswerScoreIsSavedOnlyWithItsRecord_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        using O = KeyedSender::Outcome;
        QTest::newRow("record") << QByteArray(R"({"id": 42, "score": "6"})") << int(O::Saved);
        QTest::newRow("no id") << QByteArray(R"({"score": "6"})") << int(O::Refused);
        QTest::newRow("null id") << QByteArray(R"({"id": null, "score": "6"})") << int(O::Refused);
        QTest::newRow("score a number")
            << QByteArray(R"({"id": 42, "score": 6})") << int(O::Refused);
        QTest::newRow("a list") << QByteArray(R"([{"id": 42, "score": "6"}])") << int(O::Refused);
    }
    void anAnswerScoreIsSavedOnlyWithItsRecord() {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        env->server.on("api/inputqascore", ScriptedReply::json(Json::parse(body)));
        std::optional<int> got;
        Json made;
        score::inputQAScore(owner.get(), score::qaScoreForm(Json(23), Json(12), Json(1), "6"),
                            [&](KeyedSender::Outcome o, const Json& record, const api::Reply&) {
                                got = int(o);
                                made = record;
                            });
        QVERIFY(ui::waitUntil([&] { return got.has_value(); }));
        QCOMPARE(*got, outcome);
        const bool saved = outcome == int(KeyedSender::Outcome::Saved);
        QCOMPARE(made.is_object(), saved);
        QCOMPARE(env->console.contains("Wrong input Q&A score"), !saved);
        QCOMPARE(env->server.last("api/inputqascore").names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id", "student_id", "activity_id",
                              "score"}));
    }

    // Each sum is a map of student id to value; the exam sum tells only a failed exchange.
    void aSumIsAMapByStudent_data() {
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QString>("failure");  // the console's last line; empty: none at all
        const int room = int(sums::Sum::ClassRoom), exam = int(sums::Sum::Exam);
        QTest::newRow("class room") << room << "api/sumscoreclassroom" << 200
                                    << QByteArray(R"({"11": 17, "12": "8"})") << true << "";
        QTest::newRow("class room, a list")
            << room << "api/sumscoreclassroom" << 200 << QByteArray("[1, 2]") << false
            << "Wrong List sum score class room";
        QTest::newRow("activity, failed")
            << int(sums::Sum::Activity) << "api/sumscoreactivity" << 500
            << QByteArray(R"({"error": "x"})") << false << "Wrong List sum score activity";
        QTest::newRow("exam") << exam << "api/sumscoreexam" << 200 << QByteArray(R"({"11": 40})")
                              << true << "";
        QTest::newRow("exam, a list")
            << exam << "api/sumscoreexam" << 200 << QByteArray("[1]") << false << "";
        QTest::newRow("exam, failed")
            << exam << "api/sumscoreexam" << 500 << QByteArray(R"({"error": "x"})") << false
            << "Wrong List sum score exam";
    }
    void aSumIsAMapByStudent() {
        QFETCH(int, sum);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, arrived);
        QFETCH(QString, failure);
        env->server.on(path, ScriptedReply::json(Json::parse(body), status));
        bool told = false;
        std::optional<sums::Table> table;
        sums::requestSum(owner.get(), static_cast<sums::Sum>(sum),
                         Json::parse(R"([{"id": 11}, {"id": "12"}])"), Json("23"),
                         [&](std::optional<sums::Table> t) {
                             told = true;
                             table = std::move(t);
                         });
        QVERIFY(ui::waitUntil([&] { return told; }));
        QCOMPARE(table.has_value(), arrived);
        if (failure.isEmpty())
            QVERIFY(env->console.isEmpty());
        else
            QCOMPARE(env->console.last(), failure);
        QCOMPARE(env->server.last(path).value("subject_id"), QStringLiteral("23"));
        if (table) QVERIFY(table->contains("11"));
        if (table && sum == int(sums::Sum::ClassRoom)) QCOMPARE(table->value("12"), Json("8"));
    }

    // A student's sum is found by the text of its id, whichever type the id has.
    void aStudentsSumIsFoundByTheTextOfItsId_data() {
        QTest::addColumn<Json>("student");
        QTest::addColumn<Json>("sum");
        QTest::newRow("id a number") << Json::parse(R"({"id": 11})") << Json(17);
        QTest::newRow("id a text") << Json::parse(R"({"id": "12"})") << Json("8");
        QTest::newRow("text key, number id") << Json::parse(R"({"id": 12})") << Json("8");
        QTest::newRow("no sum") << Json::parse(R"({"id": 13})") << Json();
        QTest::newRow("no id") << Json::parse(R"({"first_name": "Noy"})") << Json();
    }
    void aStudentsSumIsFoundByTheTextOfItsId() {
        QFETCH(Json, student);
        const auto table = sums::tableOf(Json::parse(R"({"11": 17, "12": "8"})"));
        QVERIFY(table);
        QTEST(sums::sumOf(*table, student), "sum");
    }

    // A sum counts only as a whole number, given as one or as its decimal text; the total
    // of the three is none as soon as one of them is anything else.
    void aSumCountsOnlyAsAWholeNumber_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("shown");
        QTest::newRow("integer") << Json(17) << true << qint64(17) << "17";
        QTest::newRow("digits") << Json("8") << true << qint64(8) << "8";
        QTest::newRow("negative digits") << Json("-3") << true << qint64(-3) << "-3";
        QTest::newRow("fraction text") << Json("8.5") << false << qint64(0) << "8.5";
        QTest::newRow("fraction") << Json(8.5) << false << qint64(0) << "8.5";
        QTest::newRow("null") << Json() << false << qint64(0) << "null";
        QTest::newRow("empty text") << Json("") << false << qint64(0) << "";
        QTest::newRow("a minus alone") << Json("-") << false << qint64(0) << "-";
        QTest::newRow("digits and a letter") << Json("12a") << false << qint64(0) << "12a";
        QTest::newRow("true") << Json(true) << false << qint64(0) << "true";
    }
    void aSumCountsOnlyAsAWholeNumber() {
        QFETCH(Json, value);
        QFETCH(bool, whole);
        QFETCH(qint64, number);
        QFETCH(QString, shown);
        const auto n = sums::wholeOf(value);
        QCOMPARE(n.has_value(), whole);
        if (n) QCOMPARE(*n, number);
        QCOMPARE(sums::textOf(value), shown);
        // Read back from its text, a shown value counts the same.
        const auto fromText = sums::wholeOfText(shown);
        QCOMPARE(fromText.has_value(), whole);
        if (fromText) QCOMPARE(*fromText, number);
        const auto total = sums::totalOf(Json(10), value, Json("20"));
        QCOMPARE(total.has_value(), whole);
        if (total) QCOMPARE(*total, 30 + number);
    }

    // Each sum has its weight in the subject record; a record without one gives null.
    void aSumsWeightIsTheSubjects_data() {
        QTest::addColumn<Json>("subject");
        QTest::addColumn<int>("sum");
        QTest::addColumn<Json>("weight");
        const Json subject =
            Json::parse(R"({"id": 23, "score_class_room": 10, "score_activity": "30"})");
        QTest::newRow("class room") << subject << int(sums::Sum::ClassRoom) << Json(10);
        QTest::newRow("activity, as text") << subject << int(sums::Sum::Activity) << Json("30");
        QTest::newRow("exam, none") << subject << int(sums::Sum::Exam) << Json();
        QTest::newRow("no subject") << Json() << int(sums::Sum::ClassRoom) << Json();
        QTest::newRow("a list") << Json::array({subject}) << int(sums::Sum::ClassRoom) << Json();
    }
    void aSumsWeightIsTheSubjects() {
        QFETCH(Json, subject);
        QFETCH(int, sum);
        QTEST(sums::weightOf(subject, static_cast<sums::Sum>(sum)), "weight");
    }

    // The exam results' table rows read back as they were built; a row without a field,
    // or with one of another type, reads it as empty.
    void anExamResultsRowReadsBack() {
        examresults::Sitter noy{5, "S-5", "Noy", "Sy", true, 3, "2026-12-24 09:10:00"};
        examresults::Sitter kham{6, "S-6", "Kham", "Vong", false, 0, ""};
        examresults::Results results;
        results.students = {{noy, 2, 40}, {kham, 0, 0}};
        const Json score = examresults::scoreRows(results);
        QCOMPARE(score.size(), std::size_t(2));
        const examresults::Row first = examresults::rowOf(score.at(0));
        QCOMPARE(first.no, qint64(1));
        QCOMPARE(first.code, QStringLiteral("S-5"));
        QCOMPARE(first.name, QStringLiteral("Noy Sy"));
        QVERIFY(first.checkedIn);
        QCOMPARE(first.answers, qint64(3));
        QCOMPARE(first.correct, qint64(2));
        QCOMPARE(first.score, qint64(40));
        const examresults::Row second = examresults::rowOf(score.at(1));
        QCOMPARE(second.no, qint64(2));
        QVERIFY(!second.checkedIn);

        examresults::Progress progress;
        progress.questionCount = 4;
        progress.students = {kham, noy};
        const Json live = examresults::liveRows(progress);
        QCOMPARE(live.at(1).value("questions", 0), 4);
        QCOMPARE(live.at(1).value("last", std::string()), std::string("2026-12-24 09:10:00"));
        const examresults::Row liveNoy = examresults::rowOf(live.at(1));
        QCOMPARE(liveNoy.no, qint64(2));
        QCOMPARE(liveNoy.answers, qint64(3));
        QCOMPARE(liveNoy.score, qint64(0));

        const examresults::Row odd = examresults::rowOf(
            Json::parse(R"({"no": "3", "code": 7, "checked_in": 1, "answers": 2})"));
        QCOMPARE(odd.no, qint64(0));
        QVERIFY(odd.code.isEmpty());
        QVERIFY(!odd.checkedIn);
        QCOMPARE(odd.answers, qint64(2));
        QCOMPARE(examresults::rowOf(Json::array()).answers, qint64(0));
    }

    // A history day: a student who came has no absence to excuse, whatever "reason" says;
    // only the number 1 counts, as in the day's list.
    void aHistoryDayReadsItsFlags_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("date");
        const int came = int(attendance::Day::Came);
        const int excused = int(attendance::Day::AbsentWithReason);
        const int unexcused = int(attendance::Day::AbsentWithoutReason);
        const auto row = [](const char* text) { return Json::parse(text); };
        QTest::newRow("came") << row(R"({"date": "2026-12-24", "absent": 1, "reason": 0})") << came
                              << "2026-12-24";
        QTest::newRow("came, with a reason")
            << row(R"({"date": "2026-12-23", "absent": 1, "reason": 1})") << came << "2026-12-23";
        QTest::newRow("reason") << row(R"({"date": "d", "absent": 0, "reason": 1})") << excused
                                << "d";
        QTest::newRow("no reason")
            << row(R"({"date": "d", "absent": 0, "reason": 0})") << unexcused << "d";
        QTest::newRow("absent as text")
            << row(R"({"date": "d", "absent": "1", "reason": "1"})") << unexcused << "d";
        QTest::newRow("no flags, no date") << row(R"({"id": 4})") << unexcused << "null";
        QTest::newRow("a date as a number")
            << row(R"({"date": 20261224, "absent": null})") << unexcused << "20261224";
    }
    void aHistoryDayReadsItsFlags() {
        QFETCH(Json, row);
        QTEST(int(attendance::dayOf(row)), "day");
        QTEST(attendance::dateOf(row), "date");
    }

    // A student of the list is known by an id that is a number or its digits; a subject's
    // lane is the same whichever type its id came in.
    void aStudentIsKnownByItsId_data() {
        QTest::addColumn<Json>("student");
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("id");
        QTest::newRow("number") << Json::parse(R"({"id": 12})") << true << qint64(12);
        QTest::newRow("digits") << Json::parse(R"({"id": "12"})") << true << qint64(12);
        QTest::newRow("letters") << Json::parse(R"({"id": "x12"})") << false << qint64(0);
        QTest::newRow("fraction") << Json::parse(R"({"id": 12.5})") << false << qint64(0);
        QTest::newRow("null") << Json::parse(R"({"id": null})") << false << qint64(0);
        QTest::newRow("none") << Json::parse(R"({"first_name": "Noy"})") << false << qint64(0);
    }
    void aStudentIsKnownByItsId() {
        QFETCH(Json, student);
        QFETCH(bool, known);
        QFETCH(qint64, id);
        const auto got = attendance::studentIdOf(student);
        QCOMPARE(got.has_value(), known);
        if (got) QCOMPARE(*got, id);
        QCOMPARE(attendance::laneOf(Json(23), 12), QStringLiteral("absent|23/12"));
        QCOMPARE(attendance::laneOf(Json("23"), 12), attendance::laneOf(Json(23), 12));
        QVERIFY(attendance::laneOf(Json(23), 12) != attendance::laneOf(Json(24), 12));
    }

    // Two ways of matching a student: a score sheet's row by the very JSON value of its
    // "student_id", a question-and-answer record by the id's text (12 and "12" the same).
    void aScoreIsMatchedToItsStudent_data() {
        QTest::addColumn<Json>("record");
        QTest::addColumn<Json>("student");
        QTest::addColumn<bool>("sentRow");
        QTest::addColumn<bool>("answerScore");
        const auto rec = [](const char* text) { return Json::parse(text); };
        QTest::newRow("same number")
            << rec(R"({"student_id": 12, "send": 1, "subject_id": 23, "activity_id": 1})")
            << Json(12) << true << true;
        QTest::newRow("number and its text")
            << rec(R"({"student_id": "12", "send": 1, "subject_id": "23", "activity_id": "1"})")
            << Json(12) << false << true;
        QTest::newRow("not sent")
            << rec(R"({"student_id": 12, "send": 0, "subject_id": 23, "activity_id": 1})")
            << Json(12) << false << true;
        QTest::newRow("sent as text")
            << rec(R"({"student_id": 12, "send": "1", "subject_id": 23, "activity_id": 1})")
            << Json(12) << false << true;
        QTest::newRow("another subject")
            << rec(R"({"student_id": 12, "send": 1, "subject_id": 24, "activity_id": 1})")
            << Json(12) << true << false;
        QTest::newRow("another activity")
            << rec(R"({"student_id": 12, "send": 1, "subject_id": 23, "activity_id": 2})")
            << Json(12) << true << false;
        QTest::newRow("another student")
            << rec(R"({"student_id": 13, "send": 1, "subject_id": 23, "activity_id": 1})")
            << Json(12) << false << false;
        QTest::newRow("no student") << rec(R"({"send": 1, "subject_id": 23, "activity_id": 1})")
                                    << Json(12) << false << false;
    }
    void aScoreIsMatchedToItsStudent() {
        QFETCH(Json, record);
        QFETCH(Json, student);
        QTEST(score::isSentRowOf(record, student), "sentRow");
        QTEST(score::isAnswerScoreOf(record, student, Json(23), Json(1)), "answerScore");
    }

    // A sheet's stored score is a whole number or a text; a history day tells whether the
    // work was handed in, and its score as text.
    void aStoredScoreIsAWholeNumberOrAText_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("historyScore");
        const auto row = [](const char* text) { return Json::parse(text); };
        QTest::newRow("number") << row(R"({"send": 1, "score": 7})") << true << "7" << true << true
                                << "7";
        QTest::newRow("three digits")
            << row(R"({"send": 1, "score": 150})") << true << "150" << true << true << "150";
        QTest::newRow("text") << row(R"({"send": 1, "score": "15"})") << true << "15" << false
                              << true << "15";
        QTest::newRow("fraction") << row(R"({"send": 0, "score": 7.5})") << false << "" << false
                                  << false << "7.5";
        QTest::newRow("null") << row(R"({"send": "1", "score": null})") << false << "" << false
                              << false << "null";
        QTest::newRow("none") << row(R"({"send": true})") << false << "" << false << false
                              << "null";
    }
    void aStoredScoreIsAWholeNumberOrAText() {
        QFETCH(Json, row);
        QFETCH(bool, stored);
        const auto got = score::storedScoreOf(row);
        QCOMPARE(got.has_value(), stored);
        if (got) {
            QTEST(got->text, "text");
            QTEST(got->whole, "whole");
        }
        const score::HistoryDay day = score::historyDayOf(row);
        QTEST(day.sent, "sent");
        QTEST(day.score, "historyScore");
        QTEST(score::answerScoreText(row), "historyScore");
    }

    // Only the number 1 is the question-and-answer activity; the keys a score is saved under
    // name the subject, activity and student whichever type their ids came in.
    void anActivityIdAndTheSaveKeys() {
        QVERIFY(score::isQuestionAndAnswer(Json(1)));
        QVERIFY(score::isQuestionAndAnswer(Json(1.0)));
        QVERIFY(!score::isQuestionAndAnswer(Json("1")));
        QVERIFY(!score::isQuestionAndAnswer(Json(2)));
        QVERIFY(!score::isQuestionAndAnswer(Json()));
        const Json noy = Json::parse(R"({"id": 12, "first_name": "Noy"})");
        QCOMPARE(score::scoreKey(Json(23), Json(2), noy), QStringLiteral("activity|23|2|12"));
        QCOMPARE(score::scoreKey(Json("23"), Json("2"), Json::parse(R"({"id": "12"})")),
                 score::scoreKey(Json(23), Json(2), noy));
        QCOMPARE(score::scoreKey(Json(23), Json(2), Json::object()),
                 QStringLiteral("activity|23|2|null"));
        QCOMPARE(score::answerKey(QStringLiteral("t"), 3, Json(23), Json(1), noy),
                 QStringLiteral("qa|t|3|23|1|12"));
        QVERIFY(score::answerKey(QStringLiteral("t"), 3, Json(23), Json(1), noy) !=
                score::answerKey(QStringLiteral("t"), 4, Json(23), Json(1), noy));
        QCOMPARE(score::recordIdOf(Json::parse(R"({"id": "9"})")), Json("9"));
        QCOMPARE(score::recordIdOf(Json::object()), Json());
        QCOMPARE(score::idText(Json(9)), QStringLiteral("9"));
    }
};

SORVANE_TEST_MAIN(TestAreaRequests)
#include "test_area_requests.moc"
