#include <QtTest>

#include "common/records.h"
#include "common/send_journal.h"
#include "exam/answer_requests.h"
#include "exam/entry_requests.h"
#include "exam/question_requests.h"
#include "exam/room_requests.h"
#include "test_env.h"

Q_DECLARE_METATYPE(KeyedSender::Outcome)

namespace {

api::Reply replyOf(int status, bool networkError = false) {
    api::Reply r;
    r.status = status;
    r.networkError = networkError;
    r.errorText = QStringLiteral("the error's response");
    return r;
}

}  // namespace

// What the exam area reads of the server's answers and how it judges them, without a screen.
class TestExamRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QObject> host;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->loggedIn(7, "tok-123");
        host = std::make_unique<QObject>();
    }
    void cleanup() {
        host.reset();
        env.reset();
    }

    void questionsAreReadWithTheirChoices() {
        const auto read = examanswer::readQuestions(Json::parse(R"([
            {"id": "7", "question": "2 + 2?", "answers": [{"id": 70, "answer": "4"},
                                                         {"id": "71", "answer": 5}]},
            {"id": 8, "question": "triangle.png", "answers": []}])"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).id, qint64(7));
        QCOMPARE(read.at(0).rawId, Json("7"));  // sent back as it came
        QCOMPARE(read.at(0).question, QStringLiteral("2 + 2?"));
        QCOMPARE(read.at(0).choices.size(), 2);
        QCOMPARE(read.at(0).choices.at(1).id, qint64(71));
        QCOMPARE(read.at(0).choices.at(1).rawId, Json("71"));
        QCOMPARE(read.at(0).choices.at(1).value, QStringLiteral("5"));
        QCOMPARE(read.at(1).question, QStringLiteral("triangle.png"));
        QVERIFY(read.at(1).choices.isEmpty());
    }

    void aQuestionListThatCannotBeShownThrows_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("not a list") << R"({"id": 1})";
        QTest::newRow("an id that is no id") << R"([{"id": "x", "question": "q", "answers": []}])";
        QTest::newRow("no question") << R"([{"id": 1, "answers": []}])";
        QTest::newRow("choices not a list") << R"([{"id": 1, "question": "q", "answers": 3}])";
        QTest::newRow("a choice without an id")
            << R"([{"id": 1, "question": "q", "answers": [{"answer": "a"}]}])";
        QTest::newRow("a choice without its text")
            << R"([{"id": 1, "question": "q", "answers": [{"id": 2}]}])";
    }
    void aQuestionListThatCannotBeShownThrows() {
        QFETCH(QString, body);
        bool threw = false;
        try {
            examanswer::readQuestions(Json::parse(body.toStdString()));
        } catch (const records::WrongShape&) {
            threw = true;
        } catch (const Json::exception&) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // Asked again is only what may change: a failure worth a resend, an exam not shown
    // yet, a list still empty.
    void aQuestionsAnswerSaysWhetherToAskAgain_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("networkError");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("questions");  // -1: none
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("told");
        const QString one = R"([{"id": 1, "question": "q", "answers": []}])";
        QTest::newRow("a question") << 200 << false << one << 1 << false << false;
        QTest::newRow("none yet") << 200 << false << "[]" << -1 << true << false;
        QTest::newRow("not shown yet") << 409 << false << "{}" << -1 << true << true;
        QTest::newRow("server failed") << 503 << false << "{}" << -1 << true << true;
        QTest::newRow("unreached") << 0 << true << "null" << -1 << true << true;
        QTest::newRow("refused") << 403 << false << "{}" << -1 << false << true;
        QTest::newRow("cannot be shown")
            << 200 << false << R"([{"id": "x"}])" << -1 << false << true;
    }
    void aQuestionsAnswerSaysWhetherToAskAgain() {
        QFETCH(int, status);
        QFETCH(bool, networkError);
        QFETCH(QString, body);
        QFETCH(int, questions);
        QFETCH(bool, again);
        QFETCH(bool, told);
        api::Reply r = replyOf(status, networkError);
        r.isJson = true;
        r.body = Json::parse(body.toStdString());
        const examanswer::QuestionsReply read = examanswer::questionsOf(r);
        QCOMPARE(read.questions ? int(read.questions->size()) : -1, questions);
        QCOMPARE(read.again, again);
        QCOMPARE(env->console.contains(QStringLiteral("Wrong List Question")), told);
    }

    void aStoredAnswersReplyIsReadOrAskedAgain_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("told");
        QTest::newRow("read") << 200 << R"({"7": 70})" << true << false << false;
        QTest::newRow("another success status") << 201 << R"({"7": 70})" << false << false << false;
        QTest::newRow("a record that is no record")
            << 200 << R"({"7": "x"})" << false << false << false;
        QTest::newRow("server failed") << 500 << "{}" << false << true << true;
        QTest::newRow("refused") << 422 << "{}" << false << false << true;
    }
    void aStoredAnswersReplyIsReadOrAskedAgain() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, read);
        QFETCH(bool, again);
        QFETCH(bool, told);
        api::Reply r = replyOf(status);
        r.isJson = true;
        r.body = Json::parse(body.toStdString());
        const examanswer::StoredAnswersReply stored = examanswer::storedAnswersOf(r);
        QCOMPARE(stored.answers.has_value(), read);
        QCOMPARE(stored.again, again);
        QCOMPARE(env->console.contains(QStringLiteral("Wrong List Student Answer")), told);
    }

    void storedAnswersAreReadOnlyWhole_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("count");
        QTest::newRow("ids as numbers and texts") << R"({"7": 70, "8": "81"})" << true << 2;
        QTest::newRow("none yet") << R"({})" << true << 0;
        QTest::newRow("a choice that is no id") << R"({"7": 70, "8": "b"})" << false << 0;
        QTest::newRow("a question that is no id") << R"({"x": 70})" << false << 0;
        QTest::newRow("a list") << R"([70])" << false << 0;
    }
    void storedAnswersAreReadOnlyWhole() {
        QFETCH(QString, body);
        QFETCH(bool, read);
        QFETCH(int, count);
        const auto answers = examanswer::readStoredAnswers(Json::parse(body.toStdString()));
        QCOMPARE(answers.has_value(), read);
        if (!answers) return;
        QCOMPARE(answers->size(), count);
        if (count == 2) {
            QCOMPARE(answers->value(7), qint64(70));
            QCOMPARE(answers->value(8), qint64(81));
        }
    }

    // A journal keeps an answer's fields as texts; the ids come back from them.
    void anAnswersIdsComeBackFromItsFields() {
        const api::Form form = examanswer::answerForm(Json("7"), Json(71), Json(5), 3, Json(41));
        const auto [question, choice] = examanswer::answerIdsOf(SendJournal::Entry::fieldsOf(form));
        QCOMPARE(question, Json("7"));
        QCOMPARE(choice, Json("71"));
        const auto [none, alsoNone] = examanswer::answerIdsOf({{"student_id", "5"}});
        QVERIFY(none.is_null());
        QVERIFY(alsoNone.is_null());
    }

    void anAnswersReplyIsJudged_data() {
        using Outcome = KeyedSender::Outcome;
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("networkError");
        QTest::addColumn<bool>("early");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("closed");  // -1: none, 0: refused otherwise, 1: too late
        QTest::addColumn<QStringList>("console");
        const QStringList failed{"the error's response", "Wrong Answer Question"};
        QTest::newRow("saved") << 200 << false << false << Outcome::Saved << -1
                               << QStringList{"answer"};
        QTest::newRow("another success status")
            << 201 << false << false << Outcome::Refused << -1 << QStringList{};
        QTest::newRow("not yet open") << 409 << false << true << Outcome::Retry << -1 << failed;
        QTest::newRow("over") << 409 << false << false << Outcome::Refused << 1 << failed;
        QTest::newRow("refused") << 422 << false << true << Outcome::Refused << 0 << failed;
        QTest::newRow("server failed") << 500 << false << false << Outcome::Retry << -1 << failed;
        QTest::newRow("unreached") << 0 << true << false << Outcome::Retry << -1 << failed;
    }
    void anAnswersReplyIsJudged() {
        QFETCH(int, status);
        QFETCH(bool, networkError);
        QFETCH(bool, early);
        QFETCH(KeyedSender::Outcome, outcome);
        QFETCH(int, closed);
        QFETCH(QStringList, console);
        const examanswer::Verdict v = examanswer::judgeAnswer(replyOf(status, networkError), early);
        QCOMPARE(v.outcome, outcome);
        QCOMPARE(v.closed.has_value(), closed >= 0);
        if (v.closed) QCOMPARE(*v.closed, closed == 1);
        QCOMPARE(env->console, console);
    }

    void anExamRoomFillsTheFormOnlyWhole_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("editable");
        const char* whole = R"({"id": "41", "start_time": "2024-03-05 08:00", "end_time":
            "2024-03-05 09:30", "url_answer": "O0lI1aB7xQ", "time_answer": 90,
            "subject": {"title": "Maths", "classRoom": {"class_room_name": "5A"}}})";
        QTest::newRow("whole") << whole << true;
        QTest::newRow("no id") << QString(whole).replace(R"("id": "41", )", "") << false;
        QTest::newRow("an id that is no id")
            << QString(whole).replace(R"("id": "41")", R"("id": "x")") << false;
        QTest::newRow("a title that is a number")
            << QString(whole).replace(R"("title": "Maths")", R"("title": 3)") << false;
        QTest::newRow("no class room")
            << QString(whole).replace(R"(, "classRoom": {"class_room_name": "5A"})", "") << false;
        QTest::newRow("not a record") << R"([1])" << false;
    }
    void anExamRoomFillsTheFormOnlyWhole() {
        QFETCH(QString, room);
        QFETCH(bool, editable);
        const auto e = examroom::editableOf(Json::parse(room.toStdString()));
        QCOMPARE(e.has_value(), editable);
        if (!e) return;
        QCOMPARE(e->id, qint64(41));
        QCOMPARE(e->subjectTitle, QStringLiteral("Maths"));
        QCOMPARE(e->classRoomName, QStringLiteral("5A"));
        QCOMPARE(e->start, QStringLiteral("2024-03-05 08:00"));
        QCOMPARE(e->end, QStringLiteral("2024-03-05 09:30"));
        QCOMPARE(e->code, QStringLiteral("O0lI1aB7xQ"));
        QCOMPARE(e->totalTime, QStringLiteral("90"));
    }

    // A list answer no longer wanted is dropped unread: no rows, and no failure told.
    void anUnwantedListIsDroppedUnread_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QStringList>("console");
        const ScriptedReply list = ScriptedReply::json(Json::parse(R"([{"id": 1}])"));
        const ScriptedReply refused = ScriptedReply::json(Json::array(), 500);
        QTest::newRow("wanted") << true << list << true << QStringList();
        QTest::newRow("wanted, refused")
            << true << refused << false << QStringList{"Wrong List Exam"};
        QTest::newRow("wanted, not a list") << true << ScriptedReply::json(Json{{"id", 1}}) << false
                                            << QStringList{"Wrong List Exam"};
        QTest::newRow("stale") << false << list << false << QStringList();
        QTest::newRow("stale, refused") << false << refused << false << QStringList();
    }
    void anUnwantedListIsDroppedUnread() {
        QFETCH(bool, wanted);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, delivered);
        QFETCH(QStringList, console);
        env->server.on("api/listexam", reply);
        bool got = false;
        examroom::listExamRooms(
            host.get(), Json(21), [wanted] { return wanted; }, [&got](const Json&) { got = true; });
        QVERIFY(env->server.waitFor("api/listexam"));
        QVERIFY(ui::waitUntil([&] { return ui::allAnswered(host.get()); }));
        QCOMPARE(env->server.last("api/listexam").names(),
                 (QStringList{"tokenID", "teacher_id", "subject_id"}));
        QCOMPARE(got, delivered);
        QCOMPARE(env->console.filter(QStringLiteral("Wrong")), console);
    }

    // The editor's form: the marked choice is the one whose "answer_true" reads 1, and
    // fewer than four choices leave the rest empty.
    void aQuestionFillsTheEditor() {
        const auto e = examquestion::editableOf(Json::parse(R"({"id": "9", "question": "q.png",
            "answers": [{"answer": "a", "answer_true": "0"}, {"answer": "b", "answer_true": "1"},
                        {"answer": 3, "answer_true": "yes"}]})"));
        QVERIFY(e);
        QCOMPARE(e->id, qint64(9));
        QCOMPARE(e->question, QStringLiteral("q.png"));
        QCOMPARE(e->answers.size(), std::size_t(3));  // sent back as they came
        QCOMPARE(e->choices.size(), 4);
        QList<bool> marked;
        QStringList values;
        for (const examquestion::StoredChoice& c : e->choices) {
            marked << c.marked;
            values << c.value;
        }
        QCOMPARE(marked, (QList<bool>{false, true, false, false}));
        QCOMPARE(values, (QStringList{"a", "b", "3", ""}));
        QVERIFY(!examquestion::editableOf(Json::parse(R"({"id": "x", "answers": []})")));
        QVERIFY(!examquestion::editableOf(Json::parse(R"({"id": 9, "answers": {}})")));
        QVERIFY(!examquestion::editableOf(Json::parse(R"([9])")));
        QVERIFY(examquestion::choicesOf(Json::parse(R"({"answers": 5})")).isEmpty());
    }

    void aCheckAnswerIsAConfirmationOrNone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("console");
        const QString whole = R"({"exam": {"id": 41, "start_time": "2024-03-05 08:00:00",
            "end_time": "2024-03-05 09:30:00", "subject": {"id": 21, "title": "Maths"}},
            "student": {"id": 5, "first_name": "Noy", "last_name": "Keo", "student_code": "S1"}})";
        const QStringList wrong{"Wrong check Exam"};
        QTest::newRow("whole") << 200 << whole << true << QStringList();
        QTest::newRow("codes that match nothing")
            << 200 << R"({"exam": null})" << false << QStringList();
        QTest::newRow("not found") << 404 << R"({"error": "no"})" << false << wrong;
        QTest::newRow("no end") << 200
                                << QString(whole).replace(R"("end_time": "2024-03-05 09:30:00",)",
                                                          "")
                                << false << wrong;
        QTest::newRow("a student that is no record")
            << 200 << R"({"exam": {"id": 41}, "student": 5})" << false << wrong;
    }
    void aCheckAnswerIsAConfirmationOrNone() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, console);
        api::Reply r;
        r.status = status;
        r.isJson = true;
        r.body = Json::parse(body.toStdString());
        const auto c = examentry::confirmationOf(r);
        QCOMPARE(c.has_value(), confirmed);
        QCOMPARE(env->console, console);
        if (!c) return;
        QCOMPARE(c->subject, QStringLiteral("Maths"));
        QCOMPARE(c->name, QStringLiteral("Noy Keo"));
        QCOMPARE(c->code, QStringLiteral("S1"));
        QCOMPARE(c->start, QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        QCOMPARE(c->end, QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
        QCOMPARE(c->exam.value("id", 0), 41);
        QCOMPARE(c->student.value("id", 0), 5);
    }
};

SORVANE_TEST_MAIN(TestExamRequests)
#include "test_exam_requests.moc"
