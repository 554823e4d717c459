#include <QtTest>

#include "activity/activity_state.h"

// The activity screen's state with no window: the score sheet's boxes and inputs, and the
// question-and-answer sets and the records a new score replaces.
class TestActivityState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theScoreInputShowsWhatTwoDigitsCan_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("text");
        QTest::newRow("a number") << QByteArray(R"({"student_id": 11, "send": 1, "score": 7})")
                                  << true << "7";
        QTest::newRow("a text") << QByteArray(R"({"student_id": 11, "send": 1, "score": "15"})")
                                << true << "15";
        QTest::newRow("three digits")
            << QByteArray(R"({"student_id": 11, "send": 1, "score": "150"})") << true << "";
        QTest::newRow("a fraction")
            << QByteArray(R"({"student_id": 11, "send": 1, "score": 7.5})") << true << "";
        QTest::newRow("no score") << QByteArray(R"({"student_id": 11, "send": 1})") << true << "";
        QTest::newRow("not handed in")
            << QByteArray(R"({"student_id": 11, "send": 0, "score": 7})") << false << "";
        QTest::newRow("send as text")
            << QByteArray(R"({"student_id": 11, "send": "1", "score": 7})") << false << "";
        QTest::newRow("another student")
            << QByteArray(R"({"student_id": 12, "send": 1, "score": 7})") << false << "";
    }
    void theScoreInputShowsWhatTwoDigitsCan() {
        QFETCH(QByteArray, row);
        QFETCH(bool, input);
        ScoreSheet sheet;
        QCOMPARE(sheet.sentBox(Json(11)), std::nullopt);
        sheet.answered(Json::array({Json::parse(row)}), [](const QString&) { return true; });
        QVERIFY(sheet.generated());
        QCOMPARE(sheet.sentBox(Json(11)), std::optional<bool>(input));
        const std::optional<QString> text = sheet.scoreText(Json(11), "k11");
        QCOMPARE(text.has_value(), input);
        if (text) QTEST(*text, "text");
        // A typed text stands in the input, only where there is one.
        sheet.typed("k11", "9");
        QCOMPARE(sheet.scoreText(Json(11), "k11"),
                 input ? std::optional<QString>("9") : std::nullopt);
    }

    // Typed texts give way to the server's rows once their save has ended; an empty check
    // keeps the rows of before but shows no sheet.
    void typedScoresGiveWayOnceSaved() {
        ScoreSheet sheet;
        const Json rows = Json::parse(R"([{"student_id": 11, "send": 1, "score": 4},
                                          {"student_id": 12, "send": 1, "score": 5}])");
        sheet.answered(rows, [](const QString&) { return true; });
        sheet.typed("k11", "8");
        sheet.typed("k12", "9");
        sheet.answered(rows, [](const QString& key) { return key == "k11"; });
        QCOMPARE(sheet.scoreText(Json(11), "k11"), std::optional<QString>("4"));
        QCOMPARE(sheet.scoreText(Json(12), "k12"), std::optional<QString>("9"));
        sheet.answered(Json::array(), [](const QString&) { return true; });
        QVERIFY(!sheet.generated());
        QCOMPARE(sheet.rows().size(), std::size_t(2));
        QCOMPARE(sheet.sentBox(Json(11)), std::nullopt);
        sheet.removed();
        QVERIFY(sheet.rows().empty());
    }

    // A new score replaces the records of the same student, subject and activity, ids as
    // numbers or texts alike, and never another subject's.
    void aScoreReplacesOnlyItsOwnRecords() {
        AnswerRound round;
        const quint64 set = round.set();
        round.stored(set, Json{{"id", 41}, {"student_id", "12"}, {"score", "4"}}, Json(23),
                     Json(1));
        round.stored(set,
                     Json{{"id", 42}, {"student_id", 12}, {"subject_id", "24"}, {"score", "5"}},
                     Json(23), Json(1));
        round.stored(set, Json{{"id", 43}, {"student_id", 13}, {"score", "6"}}, Json("23"),
                     Json(1));
        QCOMPARE(round.replacedBy(set, Json(12), Json("23"), Json("1")), QList<Json>{Json(41)});
        QCOMPARE(round.replacedBy(set, Json(12), Json(24), Json(1)), QList<Json>{Json(42)});
        QCOMPARE(round.answerText("k12", Json("12"), Json(23), Json(1)), QStringLiteral("4"));
        round.deleted(set, Json(41));
        QVERIFY(round.replacedBy(set, Json(12), Json(23), Json(1)).isEmpty());
        QCOMPARE(round.answerText("k12", Json(12), Json(23), Json(1)), QString());
        round.typed("k12", "7");
        QCOMPARE(round.answerText("k12", Json(12), Json(23), Json(1)), QStringLiteral("7"));
        QCOMPARE(round.records().size(), std::size_t(2));
    }

    // "End" starts a new set; a save of the ended set still finds that set's records, only
    // while saves are on their way.
    void anEndedSetKeepsItsRecordsForItsSaves() {
        AnswerRound round;
        round.picked(Json{{"id", 12}});
        round.stored(0, Json{{"id", 41}, {"student_id", 12}, {"score", "4"}}, Json(23), Json(1));
        round.typed("k12", "4");
        round.startNewSet(true);
        QCOMPARE(round.set(), quint64(1));
        QVERIFY(round.picks().empty());
        QVERIFY(round.records().empty());
        QCOMPARE(round.answerText("k12", Json(12), Json(23), Json(1)), QString());
        QCOMPARE(round.replacedBy(0, Json(12), Json(23), Json(1)), QList<Json>{Json(41)});
        QVERIFY(round.replacedBy(1, Json(12), Json(23), Json(1)).isEmpty());
        round.stored(1, Json{{"id", 50}, {"student_id", 12}, {"score", "2"}}, Json(23), Json(1));
        round.startNewSet(false);
        QVERIFY(round.recordsOf(1).empty());
        QCOMPARE(round.recordsOf(0).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestActivityState)
#include "test_activity_state.moc"
