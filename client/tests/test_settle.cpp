#include <QTimer>
#include <QtTest>

#include "common/api.h"
#include "exam/remote_image.h"
#include "test_env.h"

// TestEnv::settle is what every "nothing was sent" check stands on: it must not return
// while a request is still on its way or an answer still waits to be handled, and it must
// not wait for answers that a test keeps back on purpose.
class TestSettle : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QObject> context;  // the callbacks' owner, gone before the next case

    void post(
        const QString& action, api::Callback done = [](const api::Reply&) {}) {
        api::post(context.get(), action, api::Form(), std::move(done));
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        context = std::make_unique<QObject>();
    }
    void cleanup() {
        context.reset();
        env.reset();
    }

    void aRequestJustSentIsRecordedAndItsLateAnswerHandled() {
        env->server.on("api/late", ScriptedReply::json(Json::array()).after(50));
        bool answered = false;
        post("api/late", [&](const api::Reply&) { answered = true; });
        QCOMPARE(env->server.countFor("api/late"), 0);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/late"), 1);
        QVERIFY(answered);
    }

    void whatAnAnswerOrAZeroTimerSetsOffIsWaitedFor() {
        env->server.on("api/first", ScriptedReply::json(Json::array()));
        env->server.on("api/second", ScriptedReply::json(Json::array()));
        int chained = 0;
        post("api/first",
             [&](const api::Reply&) { post("api/second", [&](const api::Reply&) { ++chained; }); });
        QTimer::singleShot(0, context.get(), [&] { post("api/third"); });  // answered 404
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/second"), 1);
        QCOMPARE(chained, 1);
        QCOMPARE(env->server.countFor("api/third"), 1);
    }

    void aScreensPictureFetchIsWaitedForToo() {
        env->server.on("/files/a.png", ScriptedReply::empty(404).after(50));
        QWidget screen;
        auto* cache = new ImageCache(&screen);
        cache->request("a.png");
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("/files/a.png"), 1);
        QCOMPARE(cache->state("a.png"), ImageCache::State::Failed);
    }

    void answersKeptBackDoNotHoldItUp_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("hold") << "hold";
        QTest::newRow("held back") << "heldBack";
        QTest::newRow("hanging") << "hang";
    }
    void answersKeptBackDoNotHoldItUp() {
        QFETCH(QString, how);
        ScriptedReply reply = ScriptedReply::json(Json::array());
        if (how == "hold") env->server.hold("api/kept");
        if (how == "heldBack") reply.heldBack();
        if (how == "hang") reply.hang = true;
        env->server.on("api/kept", reply);
        env->server.on("api/other", ScriptedReply::json(Json::array()));
        bool keptAnswered = false;
        bool otherAnswered = false;
        post("api/kept", [&](const api::Reply&) { keptAnswered = true; });
        post("api/other", [&](const api::Reply&) { otherAnswered = true; });
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/kept"), 1);
        QVERIFY(otherAnswered);
        QVERIFY(!keptAnswered);
        QCOMPARE(env->server.kept(), 1);
        if (how == "hang") return;
        if (how == "hold") env->server.release("api/kept");
        if (how == "heldBack") QVERIFY(env->server.releaseOne("api/kept"));
        QVERIFY(env->settle());
        QVERIFY(keptAnswered);
        QCOMPARE(env->server.kept(), 0);
    }

    // A kept request whose sender gave up (its connection closed) is no longer waited on.
    void aKeptRequestTheClientAbandonedIsNotCounted() {
        env->server.on("api/kept", ScriptedReply::json(Json::array()).heldBack());
        post("api/kept");
        QVERIFY(env->server.waitFor("api/kept"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.kept(), 1);
        api::endNetwork();  // aborts the request and closes its connection
        QVERIFY(ui::waitUntil([&] { return env->server.kept() == 0; }));
        QVERIFY(env->settle());
    }
};

SORVANE_TEST_MAIN(TestSettle)
#include "test_settle.moc"
