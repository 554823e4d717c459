#include <QtTest>

#include "activity/latest_sender.h"
#include "test_env.h"

namespace {

// Jobs that record what they would send and wait for the test to end them.
struct Wire {
    struct Sent {
        QString key;
        QString value;
        LatestSender::Finish finish;
    };
    QList<Sent> sent;

    LatestSender::Job job(const QString& key, const QString& value) {
        return [this, key, value](LatestSender::Finish finish) {
            sent.append({key, value, std::move(finish)});
        };
    }
    QStringList values() const {
        QStringList out;
        for (const Sent& s : sent) out << s.key + '=' + s.value;
        return out;
    }
};

using Outcome = LatestSender::Outcome;
using State = LatestSender::State;

}  // namespace

class TestLatestSender : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void onlyTheNewestValueFollowsTheOneInFlight() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "7"));
        sender.submit("s1", wire.job("s1", "75"));
        sender.submit("s1", wire.job("s1", "7"));
        sender.submit("s1", wire.job("s1", "75"));
        QCOMPARE(wire.values(), (QStringList{"s1=7"}));
        QCOMPARE(sender.state("s1"), State::Sending);
        wire.sent[0].finish(Outcome::Saved);
        QCOMPARE(wire.values(), (QStringList{"s1=7", "s1=75"}));
        QVERIFY(sender.unsaved("s1"));
        wire.sent[1].finish(Outcome::Saved);
        QCOMPARE(sender.state("s1"), State::Saved);
        QVERIFY(!sender.anyUnsaved());
        QCOMPARE(wire.sent.size(), 2);
    }

    void keysDoNotWaitForEachOther() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "1"));
        sender.submit("s2", wire.job("s2", "2"));
        QCOMPARE(wire.values(), (QStringList{"s1=1", "s2=2"}));
        wire.sent[1].finish(Outcome::Saved);
        QCOMPARE(sender.state("s2"), State::Saved);
        QCOMPARE(sender.state("s1"), State::Sending);
        QCOMPARE(sender.state("never given"), State::Saved);
    }

    void aPassingFailureIsResentAfterAGrowingDelay() {
        LatestSender sender;
        Wire wire;
        QStringList changes;
        connect(&sender, &LatestSender::changed, &sender, [&](const QString& key) {
            changes << key + ':' + QString::number(static_cast<int>(sender.state(key)));
        });
        sender.submit("s1", wire.job("s1", "9"));
        wire.sent.last().finish(Outcome::Retry);
        QCOMPARE(sender.state("s1"), State::Waiting);
        env->clock.advance(999);
        QCOMPARE(wire.sent.size(), 1);
        env->clock.advance(1);
        QCOMPARE(wire.values(), (QStringList{"s1=9", "s1=9"}));
        QCOMPARE(sender.state("s1"), State::Sending);
        wire.sent.last().finish(Outcome::Retry);
        env->clock.advance(1999);
        QCOMPARE(wire.sent.size(), 2);
        env->clock.advance(1);
        QCOMPARE(wire.sent.size(), 3);
        wire.sent.last().finish(Outcome::Saved);
        QCOMPARE(sender.state("s1"), State::Saved);
        env->clock.advance(60000);
        QCOMPARE(wire.sent.size(), 3);
        QCOMPARE(changes, (QStringList{"s1:1", "s1:2", "s1:1", "s1:2", "s1:1", "s1:0"}));
    }

    void aNewerValueDuringTheWaitIsSentAtOnceAndOnlyOnce() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "7"));
        wire.sent.last().finish(Outcome::Retry);
        sender.submit("s1", wire.job("s1", "75"));
        QCOMPARE(wire.values(), (QStringList{"s1=7", "s1=75"}));
        env->clock.advance(5000);  // the superseded wait must not send "75" a second time
        QCOMPARE(wire.sent.size(), 2);
        wire.sent.last().finish(Outcome::Saved);
        QCOMPARE(sender.state("s1"), State::Saved);
    }

    void aFailureWithANewerValueQueuedSendsTheNewerOne() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "7"));
        sender.submit("s1", wire.job("s1", "75"));
        wire.sent[0].finish(Outcome::Retry);
        QCOMPARE(wire.values(), (QStringList{"s1=7", "s1=75"}));
        env->clock.advance(60000);
        QCOMPARE(wire.sent.size(), 2);
    }

    void aRefusalIsMarkedAndNotResent() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "5"));
        wire.sent.last().finish(Outcome::Refused);
        QCOMPARE(sender.state("s1"), State::Refused);
        QVERIFY(sender.anyUnsaved());
        env->clock.advance(60000);
        QCOMPARE(wire.sent.size(), 1);
        sender.submit("s1", wire.job("s1", "6"));
        wire.sent.last().finish(Outcome::Saved);
        QCOMPARE(sender.state("s1"), State::Saved);
    }

    void aJobThatFinishesTwiceStartsTheNextOnlyOnce() {
        LatestSender sender;
        Wire wire;
        sender.submit("s1", wire.job("s1", "1"));
        sender.submit("s1", wire.job("s1", "2"));
        wire.sent[0].finish(Outcome::Saved);
        wire.sent[0].finish(Outcome::Saved);
        QCOMPARE(wire.values(), (QStringList{"s1=1", "s1=2"}));
    }

    void retryDelays() {
        QCOMPARE(LatestSender::retryDelayMs(1), 1000);
        QCOMPARE(LatestSender::retryDelayMs(2), 2000);
        QCOMPARE(LatestSender::retryDelayMs(3), 4000);
        QCOMPARE(LatestSender::retryDelayMs(5), 16000);
        QCOMPARE(LatestSender::retryDelayMs(6), 30000);
        QCOMPARE(LatestSender::retryDelayMs(40), 30000);
    }

    void outcomesOfReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("networkError");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<int>("outcome");
        auto row = [](const char* name, int status, bool net, bool body, Outcome o) {
            QTest::newRow(name) << status << net << body << static_cast<int>(o);
        };
        row("200 with a body", 200, false, true, Outcome::Saved);
        row("200 without a body", 200, false, false, Outcome::Refused);
        row("201", 201, false, true, Outcome::Refused);
        row("no answer", 0, true, false, Outcome::Retry);
        row("500", 500, false, true, Outcome::Retry);
        row("503 queue full", 503, false, true, Outcome::Retry);
        row("404 no row today", 404, false, true, Outcome::Refused);
        row("422", 422, false, true, Outcome::Refused);
        row("401 session ended", 401, false, true, Outcome::Refused);
    }
    void outcomesOfReplies() {
        QFETCH(int, status);
        QFETCH(bool, networkError);
        QFETCH(bool, withBody);
        QFETCH(int, outcome);
        api::Reply reply;
        reply.status = status;
        reply.networkError = networkError;
        if (withBody) reply.body = Json::object({{"student_id", 1}});
        QCOMPARE(static_cast<int>(LatestSender::outcomeOf(reply)), outcome);
    }
};

SORVANE_TEST_MAIN(TestLatestSender)
#include "test_latest_sender.moc"
