#include <QtTest>

#include "absent/serial_sender.h"

namespace {

// A job per value that records when it starts and keeps its `finished` for the test to
// end it, like a request that is still on the way.
struct Recorder {
    QStringList started;
    QHash<QString, SerialSender::Finished> open;

    SerialSender::Job job(const QString& value) {
        return [this, value](SerialSender::Finished finished) {
            started << value;
            open.insert(value, std::move(finished));
        };
    }
    void end(const QString& value) { open.take(value)(); }
};

}  // namespace

class TestSerialSender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anIdleLaneSendsAtOnce() {
        SerialSender sender;
        Recorder rec;
        QVERIFY(!sender.busy("12"));
        sender.submit("12", "absent", rec.job("a1"));
        QCOMPARE(rec.started, QStringList{"a1"});
        QVERIFY(sender.busy("12"));
        rec.end("a1");
        QVERIFY(!sender.busy("12"));
    }

    void onlyTheNewestWaitingValueOfASlotIsSentAfterTheOneInFlight() {
        SerialSender sender;
        Recorder rec;
        sender.submit("12", "absent", rec.job("v1"));
        sender.submit("12", "absent", rec.job("v2"));
        sender.submit("12", "absent", rec.job("v3"));
        sender.submit("12", "absent", rec.job("v4"));
        QCOMPARE(rec.started, QStringList{"v1"});
        QCOMPARE(sender.waiting("12"), 1);
        rec.end("v1");
        QCOMPARE(rec.started, (QStringList{"v1", "v4"}));
        QVERIFY(sender.busy("12"));
        rec.end("v4");
        QVERIFY(!sender.busy("12"));
        QCOMPARE(rec.started, (QStringList{"v1", "v4"}));
    }

    // Marking "came" clears the reason on the server: the slots of one lane go in the
    // order of their newest changes, so the last change the user made is the last to land.
    void slotsOfALaneGoInTheOrderOfTheirNewestChanges() {
        SerialSender sender;
        Recorder rec;
        sender.submit("12", "absent", rec.job("absent=0"));
        sender.submit("12", "reason", rec.job("reason=1"));
        sender.submit("12", "absent", rec.job("absent=1"));
        QCOMPARE(sender.waiting("12"), 2);
        rec.end("absent=0");
        QCOMPARE(rec.started, (QStringList{"absent=0", "reason=1"}));
        rec.end("reason=1");
        QCOMPARE(rec.started, (QStringList{"absent=0", "reason=1", "absent=1"}));
        rec.end("absent=1");
        QVERIFY(!sender.busy("12"));
    }

    void lanesDoNotWaitForEachOther() {
        SerialSender sender;
        Recorder rec;
        sender.submit("12", "absent", rec.job("12:a"));
        sender.submit("13", "absent", rec.job("13:a"));
        sender.submit("13", "absent", rec.job("13:b"));
        QCOMPARE(rec.started, (QStringList{"12:a", "13:a"}));
        rec.end("13:a");
        QCOMPARE(rec.started, (QStringList{"12:a", "13:a", "13:b"}));
        QVERIFY(sender.busy("12"));
        QCOMPARE(sender.waiting("12"), 0);
    }

    void aOneSlotLaneIsKeyedByItsName() {
        SerialSender sender;
        Recorder rec;
        sender.submit("score:5:2", rec.job("8"));
        sender.submit("score:5:2", rec.job("9"));
        sender.submit("score:5:2", rec.job("10"));
        rec.end("8");
        QCOMPARE(rec.started, (QStringList{"8", "10"}));
    }

    void finishingTwiceStartsTheNextJobOnce() {
        SerialSender sender;
        Recorder rec;
        sender.submit("12", "absent", rec.job("v1"));
        SerialSender::Finished first = rec.open.value("v1");
        sender.submit("12", "absent", rec.job("v2"));
        sender.submit("12", "reason", rec.job("r1"));
        first();
        first();
        QCOMPARE(rec.started, (QStringList{"v1", "v2"}));
        QCOMPARE(sender.waiting("12"), 1);
    }

    void aJobThatEndsAtOnceLetsTheNextOneGo() {
        SerialSender sender;
        QStringList started;
        SerialSender::Finished held;
        sender.submit("12", "absent", [&](SerialSender::Finished f) {
            started << "held";
            held = std::move(f);
        });
        sender.submit("12", "absent", [&](SerialSender::Finished f) {
            started << "quick";
            f();
        });
        sender.submit("12", "reason", [&](SerialSender::Finished f) {
            started << "reason";
            f();
        });
        held();
        QCOMPARE(started, (QStringList{"held", "quick", "reason"}));
        QVERIFY(!sender.busy("12"));
    }

    void finishingAfterTheSenderIsGoneDoesNothing() {
        Recorder rec;
        bool laterRan = false;
        {
            SerialSender sender;
            sender.submit("12", "absent", rec.job("v1"));
            sender.submit("12", "absent", [&](SerialSender::Finished) { laterRan = true; });
        }
        rec.end("v1");
        QVERIFY(!laterRan);
    }
};

QTEST_APPLESS_MAIN(TestSerialSender)
#include "test_serial_sender.moc"
