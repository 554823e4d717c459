#include <QtTest>

#include "common/json_util.h"
#include "common/text_util.h"
#include "common/time_util.h"
#include "test_env.h"

class TestHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textOf_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << R"("5A")"
                                << "5A";
        QTest::newRow("integer") << "12"
                                 << "12";
        QTest::newRow("negative") << "-3"
                                  << "-3";
        QTest::newRow("float") << "1.5"
                               << "1.5";
        QTest::newRow("missing sum") << "null"
                                     << "null";
        QTest::newRow("flag") << "true"
                              << "true";
        QTest::newRow("string of digits") << R"("007")"
                                          << "007";
    }
    void textOf() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(json::textOf(Json::parse(json.toStdString())), expected);
    }

    void flagIsTheNumberOne_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("flag");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("text 1") << R"("1")" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("2") << "2" << false;
    }
    void flagIsTheNumberOne() {
        QFETCH(QString, json);
        QFETCH(bool, flag);
        QCOMPARE(json::isFlag(Json::parse(json.toStdString())), flag);
    }

    void lookupTakesTheLastMatch() {
        const Json rooms = Json::parse(R"([{"id": 1, "class_room_name": "5A"},
                                           {"id": 2, "class_room_name": "5B"},
                                           {"id": 3, "class_room_name": "5A"}])");
        QCOMPARE(json::lookupId(rooms, "class_room_name", "5A"), std::optional<Json>(3));
        QCOMPARE(json::lookupId(rooms, "class_room_name", "5B"), std::optional<Json>(2));
        QCOMPARE(json::lookupId(rooms, "class_room_name", "6C"), std::nullopt);
    }

    void lookupRefusesANameThatIsNotText() {
        const Json rooms = Json::parse(R"([{"id": 1, "class_room_name": 5}])");
        QVERIFY_THROWS_EXCEPTION(Json::exception, json::lookupId(rooms, "class_room_name", "5"));
        QVERIFY_THROWS_EXCEPTION(Json::exception,
                                 json::lookupId(Json::object(), "class_room_name", "5"));
    }

    void normaliseId_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("integer") << "12" << qint64(12) << true;
        QTest::newRow("digits") << R"("12")" << qint64(12) << true;
        QTest::newRow("leading zero") << R"("007")" << qint64(7) << true;
        QTest::newRow("empty") << R"("")" << qint64(0) << false;
        QTest::newRow("letters") << R"("12a")" << qint64(0) << false;
        QTest::newRow("float") << "1.5" << qint64(0) << false;
        QTest::newRow("null") << "null" << qint64(0) << false;
    }
    void normaliseId() {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QFETCH(bool, valid);
        const auto id = json::normaliseId(Json::parse(json.toStdString()));
        QCOMPARE(id.has_value(), valid);
        if (valid) QCOMPARE(*id, expected);
    }

    void wholeMinutesTruncateTowardZero_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("89:59") << qint64(89 * 60 + 59) << qint64(89);
        QTest::newRow("90:00") << qint64(90 * 60) << qint64(90);
        QTest::newRow("59 s") << qint64(59) << qint64(0);
        QTest::newRow("61 s") << qint64(61) << qint64(1);
        QTest::newRow("-30 min") << qint64(-30 * 60) << qint64(-30);
        QTest::newRow("-59 s") << qint64(-59) << qint64(0);
        QTest::newRow("-61 s") << qint64(-61) << qint64(-1);
    }
    void wholeMinutesTruncateTowardZero() {
        QFETCH(qint64, seconds);
        QFETCH(qint64, minutes);
        const QDateTime from(QDate(2024, 3, 5), QTime(8, 0));
        QCOMPARE(timeutil::wholeMinutes(from, from.addSecs(seconds)), minutes);
    }

    void isoReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime t(QDate(2024, 3, 5), QTime(8, 0), Qt::LocalTime);
        QTest::newRow("server form") << "2024-03-05 08:00:00" << t;
        QTest::newRow("picker form") << "2024-03-05 08:00" << t;
        QTest::newRow("T separator") << "2024-03-05T08:00:00" << t;
        QTest::newRow("date alone is midnight")
            << "2024-03-05" << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("microseconds") << "2024-03-05 08:00:00.000000" << t;
        QTest::newRow("utc") << "2024-03-05T08:00:00Z"
                             << QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC).toLocalTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("half a date") << "2024-03" << QDateTime();
        QTest::newRow("words") << "tomorrow" << QDateTime();
    }
    void isoReading() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto t = timeutil::parseIsoLocal(text);
        QCOMPARE(t.has_value(), expected.isValid());
        if (t) QCOMPARE(t->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void clockPatternUsesTwelveHours_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 PM is 01") << QTime(13, 5, 9) << "03/05/2024 01:05:09";
        QTest::newRow("noon is 12") << QTime(12, 0, 0) << "03/05/2024 12:00:00";
        QTest::newRow("midnight is 12") << QTime(0, 30, 0) << "03/05/2024 12:30:00";
        QTest::newRow("morning") << QTime(9, 59, 59) << "03/05/2024 09:59:59";
        QTest::newRow("11 PM") << QTime(23, 1, 2) << "03/05/2024 11:01:02";
    }
    void clockPatternUsesTwelveHours() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        const QDateTime t(QDate(2024, 3, 5), time);
        QCOMPARE(timeutil::formatDateTime12(t), expected);
        QCOMPARE(timeutil::formatTime12(t), expected.mid(11));
    }

    void imageNames_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "a1b2.png" << true;
        QTest::newRow("upper PNG") << "scan.PNG" << true;
        QTest::newRow("jpg") << "photo.jpg" << true;
        QTest::newRow("JPG") << "photo.JPG" << true;
        QTest::newRow("mixed Png") << "photo.Png" << false;
        QTest::newRow("jpeg") << "photo.jpeg" << false;
        QTest::newRow("last dot counts") << "my.png.txt" << false;
        QTest::newRow("no dot") << "What is 2 + 2" << false;
        QTest::newRow("whole value is an ending") << "png" << true;
        QTest::newRow("sentence ending in a dot") << "Which is right." << false;
    }
    void imageNames() {
        QFETCH(QString, value);
        QFETCH(bool, image);
        QCOMPARE(text::isImageName(value), image);
    }

    void bodyLengthAndPresence() {
        QCOMPARE(json::lengthOf(Json::parse(R"({"id": 1})")), std::size_t(1));
        QCOMPARE(json::lengthOf(Json::parse("[1, 2, 3]")), std::size_t(3));
        QCOMPARE(json::lengthOf(Json("ສະບາຍດີ")), std::size_t(7));
        QVERIFY(!json::isPresent(Json()));
        QVERIFY(!json::isPresent(Json("")));
        QVERIFY(json::isPresent(Json::array()));
        QVERIFY(json::isPresent(Json(0)));
    }
};

SORVANE_TEST_MAIN(TestHelpers)
#include "test_helpers.moc"
