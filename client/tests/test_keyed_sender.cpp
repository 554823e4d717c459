#include <QtTest>

#include "common/keyed_sender.h"
#include "test_env.h"

namespace {

using Outcome = KeyedSender::Outcome;
using State = KeyedSender::State;

const char* const kStateNames[] = {"Saved", "Sending", "Waiting", "Refused"};

QString nameOf(State s) { return QString::fromLatin1(kStateNames[static_cast<int>(s)]); }

// Plays a scenario against a sender whose jobs record each attempt and keep its Finish for
// the scenario to end, like a request still on its way. Every value given is its own
// instance, even when its text repeats, and keeps the Idempotency-Key it was first sent
// under.
struct Player {
    struct Sent {
        QString value;
        int instance;
        QByteArray key;
        KeyedSender::Finish finish;
        bool ended = false;
    };
    TestEnv& env;
    KeyedSender sender;
    QList<Sent> sent;
    QStringList told;  // "slot:State" for each changed()
    bool held = false;
    int instances = 0;

    explicit Player(TestEnv& e, const QString& resend) : env(e) {
        if (resend == "per value")
            sender.setResend({KeyedSender::doublingDelays(1000, 30000)});
        else if (resend == "per key")
            sender.setResend(
                {KeyedSender::doublingDelays(1000, 10000), KeyedSender::Resend::Backoff::PerKey});
        sender.setHold([this] { return held; });
        QObject::connect(&sender, &KeyedSender::changed, &sender,
                         [this](const QString& lane, const QString& slot) {
                             told << slot + ':' + nameOf(sender.state(lane, slot));
                         });
    }

    KeyedSender::Job job(const QString& value) {
        const int instance = ++instances;
        return [this, value, instance](const KeyedSender::Attempt& a, KeyedSender::Finish f) {
            sent.append({value, instance, a.idempotencyKey, std::move(f)});
        };
    }
    QStringList values() const {
        QStringList out;
        for (const Sent& s : sent) out << s.value;
        return out;
    }
    // The newest attempt of `value`; `open` asks for one that has not ended.
    Sent* attemptOf(const QString& value, bool open) {
        for (auto i = sent.size() - 1; i >= 0; --i)
            if (sent[i].value == value && (!open || !sent[i].ended)) return &sent[i];
        return nullptr;
    }

    static Outcome outcome(const QString& word) {
        if (word == "saved") return Outcome::Saved;
        if (word == "retry") return Outcome::Retry;
        return Outcome::Refused;
    }

    // One step; false (with `why`) when it does not hold.
    bool step(const QString& line, QString& why) {
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        const QString verb = w.value(0);
        const QStringList args = w.mid(1);
        auto expect = [&](const QString& got, const QString& wanted) {
            if (got == wanted) return true;
            why = QStringLiteral("%1: got \"%2\"").arg(line, got);
            return false;
        };
        if (verb == "give") {
            // give KEY VALUE, or give LANE SLOT VALUE
            if (args.size() == 2) sender.submit(args[0], job(args[1]));
            if (args.size() == 3) sender.submit(args[0], args[1], job(args[2]));
            return true;
        }
        if (verb == "end" || verb == "again") {
            // end VALUE OUTCOME ends its open attempt; again calls that Finish once more
            Sent* s = attemptOf(args.value(0), verb == "end");
            if (!s) return expect("no such attempt", args.value(0));
            s->ended = true;
            const KeyedSender::Finish finish = s->finish;  // the call may append to `sent`
            finish(outcome(args.value(1)));
            return true;
        }
        if (verb == "advance") {
            env.clock.advance(args.value(0).toInt());
            return true;
        }
        if (verb == "hold") {
            held = args.value(0) == "on";
            return true;
        }
        if (verb == "resume") {
            sender.resume();
            return true;
        }
        if (verb == "sent") return expect(values().join(' '), args.join(' '));
        if (verb == "told") return expect(told.join(' '), args.join(' '));
        if (verb == "state") {
            const State s =
                args.size() == 3 ? sender.state(args[0], args[1]) : sender.state(args.value(0));
            return expect(nameOf(s), args.last());
        }
        if (verb == "waiting") return expect(QString::number(sender.waiting(args[0])), args[1]);
        if (verb == "busy") return expect(sender.busy(args[0]) ? "yes" : "no", args[1]);
        if (verb == "unsaved") return expect(QString::number(sender.unsavedCount()), args[0]);
        if (verb == "due") {
            const QDateTime wanted = env.clock.now().addMSecs(args.value(1).toInt());
            return expect(sender.retryAt(args[0]).toString(Qt::ISODateWithMs),
                          wanted.toString(Qt::ISODateWithMs));
        }
        why = "unknown step: " + line;
        return false;
    }

    // Every attempt of one value went under one key, and no two values shared one.
    bool keysHold(QString& why) const {
        for (const Sent& a : sent) {
            if (a.key.isEmpty()) {
                why = a.value + " went without a key";
                return false;
            }
            for (const Sent& b : sent) {
                if ((a.instance == b.instance) == (a.key == b.key)) continue;
                why = QStringLiteral("%1 and %2: %3")
                          .arg(a.value, b.value,
                               a.instance == b.instance ? "one value, two keys"
                                                        : "two values, one key");
                return false;
            }
        }
        return true;
    }
};

}  // namespace

class TestKeyedSender : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        // Time stands still between steps, so that a resend's due time can be compared.
        env->clock.set(QDateTime(QDate(2025, 3, 5), QTime(8, 0), Qt::LocalTime));
    }
    void cleanup() { env.reset(); }

    void scenarios_data() {
        QTest::addColumn<QString>("resend");
        QTest::addColumn<QStringList>("steps");
        auto row = [](const char* name, const char* resend, QStringList steps) {
            QTest::newRow(name) << QString::fromLatin1(resend) << steps;
        };
        // Serialising, without resends (attendance boxes).
        row("an idle lane sends at once", "none",
            {"busy 12 no", "give 12 absent a1", "sent a1", "busy 12 yes", "end a1 saved",
             "busy 12 no"});
        row("only the newest waiting value of a slot follows the one in flight", "none",
            {"give 12 absent v1", "give 12 absent v2", "give 12 absent v3", "give 12 absent v4",
             "sent v1", "waiting 12 1", "end v1 saved", "sent v1 v4", "busy 12 yes", "end v4 saved",
             "busy 12 no", "sent v1 v4"});
        // Marking "came" clears the reason on the server: the slots of one lane go in the
        // order of their newest changes, so the last change the user made is the last to land.
        row("slots of a lane go in the order of their newest changes", "none",
            {"give 12 absent absent=0", "give 12 reason reason=1", "give 12 absent absent=1",
             "waiting 12 2", "end absent=0 saved", "sent absent=0 reason=1", "end reason=1 saved",
             "sent absent=0 reason=1 absent=1", "end absent=1 saved", "busy 12 no"});
        row("lanes do not wait for each other", "none",
            {"give 12 absent 12:a", "give 13 absent 13:a", "give 13 absent 13:b", "sent 12:a 13:a",
             "end 13:a saved", "sent 12:a 13:a 13:b", "busy 12 yes", "waiting 12 0"});
        row("a one-slot lane is keyed by its name", "none",
            {"give score:5:2 8", "give score:5:2 9", "give score:5:2 10", "end 8 saved",
             "sent 8 10", "state score:5:2 Sending", "end 10 saved", "state score:5:2 Saved"});
        row("finishing twice starts the next value once", "none",
            {"give 12 absent v1", "give 12 absent v2", "give 12 reason r1", "end v1 saved",
             "again v1 saved", "sent v1 v2", "waiting 12 1"});
        row("without a resend policy a passing failure is given up", "none",
            {"give s1 9", "end 9 retry", "state s1 Refused", "unsaved 1", "advance 60000",
             "sent 9"});

        // Newest value wins, resent per value (scores).
        row("only the newest value follows the one in flight", "per value",
            {"give s1 7", "give s1 75", "give s1 7", "give s1 75", "sent 7", "state s1 Sending",
             "end 7 saved", "sent 7 75", "state s1 Sending", "unsaved 1", "end 75 saved",
             "state s1 Saved", "unsaved 0", "sent 7 75"});
        row("keys do not wait for each other", "per value",
            {"give s1 1", "give s2 2", "sent 1 2", "end 2 saved", "state s2 Saved",
             "state s1 Sending", "state never-given Saved"});
        row("a passing failure is resent after a growing delay under the same key", "per value",
            {"give s1 9",
             "end 9 retry",
             "state s1 Waiting",
             "due s1 1000",
             "advance 999",
             "sent 9",
             "advance 1",
             "sent 9 9",
             "state s1 Sending",
             "end 9 retry",
             "due s1 2000",
             "advance 1999",
             "sent 9 9",
             "advance 1",
             "sent 9 9 9",
             "end 9 saved",
             "state s1 Saved",
             "advance 60000",
             "sent 9 9 9",
             "told s1:Sending s1:Waiting s1:Sending s1:Waiting s1:Sending s1:Saved"});
        row("a newer value during the wait is sent at once and only once", "per value",
            {"give s1 7", "end 7 retry", "give s1 75", "sent 7 75", "advance 5000", "sent 7 75",
             "end 75 saved", "state s1 Saved"});
        row("per value a newer value behind a failure goes at once", "per value",
            {"give s1 7", "give s1 75", "end 7 retry", "sent 7 75", "advance 60000", "sent 7 75"});
        row("a refusal is marked and not resent", "per value",
            {"give s1 5", "end 5 refused", "state s1 Refused", "unsaved 1", "advance 60000",
             "sent 5", "give s1 6", "sent 5 6", "end 6 saved", "state s1 Saved", "unsaved 0"});
        row("only the value refused is given up, a newer one still goes", "per value",
            {"give s1 5", "give s1 6", "end 5 refused", "sent 5 6", "state s1 Sending",
             "end 6 saved", "state s1 Saved"});
        row("a resend keeps its place in its lane", "per value",
            {"give 12 absent a0", "give 12 reason r1", "end a0 retry", "sent a0",
             "state 12 reason Waiting", "advance 1000", "sent a0 a0", "end a0 saved",
             "sent a0 a0 r1"});

        // Resent per key (exam answers).
        row("per key a newer value given in flight rides in the resend", "per key",
            {"give 101 c1", "give 101 c2", "end c1 retry", "sent c1", "state 101 Waiting",
             "due 101 1000", "advance 999", "sent c1", "advance 1", "sent c1 c2", "end c2 saved",
             "state 101 Saved", "unsaved 0"});
        row("per key failures in a row count across values", "per key",
            {"give 101 a", "end a retry", "give 101 b", "sent a b", "end b retry", "due 101 2000",
             "advance 1999", "sent a b", "advance 1", "sent a b b", "end b saved", "give 101 c",
             "end c retry", "due 101 1000"});
        row("per key the delays stop growing at their cap", "per key",
            {"give 101 a", "end a retry", "advance 1000", "end a retry", "advance 2000",
             "end a retry", "advance 4000", "end a retry", "advance 8000", "end a retry",
             "due 101 10000", "advance 10000", "end a retry", "due 101 10000", "sent a a a a a a"});

        // The hold (an exam's time).
        row("values given while held wait for resume", "per key",
            {"hold on", "give q 1", "state q Waiting", "unsaved 1", "resume", "sent", "hold off",
             "resume", "sent 1", "state q Sending"});
        row("a resend due while held waits for the hold to lift", "per key",
            {"give q 1", "end 1 retry", "hold on", "advance 1000", "sent 1", "state q Waiting",
             "advance 60000", "sent 1", "hold off", "resume", "sent 1 1", "end 1 saved",
             "state q Saved"});
    }
    void scenarios() {
        QFETCH(QString, resend);
        QFETCH(QStringList, steps);
        Player player(*env, resend);
        for (const QString& step : steps) {
            QString why;
            QVERIFY2(player.step(step, why), qPrintable(why));
        }
        QString why;
        QVERIFY2(player.keysHold(why), qPrintable(why));
    }

    void aJobThatEndsAtOnceLetsTheNextOneGo() {
        KeyedSender sender;
        QStringList started;
        KeyedSender::Finish held;
        sender.submit("12", "absent", [&](const KeyedSender::Attempt&, KeyedSender::Finish f) {
            started << "held";
            held = std::move(f);
        });
        sender.submit("12", "absent", [&](const KeyedSender::Attempt&, KeyedSender::Finish f) {
            started << "quick";
            f(Outcome::Saved);
        });
        sender.submit("12", "reason", [&](const KeyedSender::Attempt&, KeyedSender::Finish f) {
            started << "reason";
            f(Outcome::Refused);
        });
        held(Outcome::Saved);
        QCOMPARE(started, (QStringList{"held", "quick", "reason"}));
        QVERIFY(!sender.busy("12"));
        QCOMPARE(sender.state("12", "absent"), State::Saved);
        QCOMPARE(sender.state("12", "reason"), State::Refused);
    }

    void finishingAfterTheSenderIsGoneDoesNothing() {
        KeyedSender::Finish first;
        bool laterRan = false;
        {
            KeyedSender sender;
            sender.setResend({{1000}});
            sender.submit("12", [&](const KeyedSender::Attempt&, KeyedSender::Finish f) {
                first = std::move(f);
            });
            sender.submit(
                "12", [&](const KeyedSender::Attempt&, KeyedSender::Finish) { laterRan = true; });
        }
        first(Outcome::Retry);
        env->clock.advance(60000);
        QVERIFY(!laterRan);
    }

    void delays_data() {
        QTest::addColumn<int>("capMs");
        QTest::addColumn<QList<int>>("delays");  // before the 1st, 2nd, ... resend
        QTest::newRow("scores: up to 30 s")
            << 30000 << QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        QTest::newRow("answers: up to 10 s")
            << 10000 << QList<int>{1000, 2000, 4000, 8000, 10000, 10000};
    }
    void delays() {
        QFETCH(int, capMs);
        QFETCH(QList<int>, delays);
        const KeyedSender::Resend resend{KeyedSender::doublingDelays(1000, capMs)};
        for (int n = 1; n <= delays.size(); ++n) QCOMPARE(resend.delayMs(n), delays.at(n - 1));
        QCOMPARE(resend.delayMs(40), capMs);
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
        row("408 request timeout", 408, false, true, Outcome::Retry);
        row("429 too many requests", 429, false, true, Outcome::Retry);
        row("404 no row today", 404, false, true, Outcome::Refused);
        row("409", 409, false, true, Outcome::Refused);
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
        QCOMPARE(static_cast<int>(KeyedSender::outcomeOf(reply)), outcome);
    }

    void nothingSentIsNoPassingFailure() {
        api::Reply reply;
        reply.localError = true;  // a file part could not be read: it would fail again
        QVERIFY(!KeyedSender::worthRetrying(reply));
        QCOMPARE(KeyedSender::outcomeOf(reply), Outcome::Refused);
    }
};

SORVANE_TEST_MAIN(TestKeyedSender)
#include "test_keyed_sender.moc"
