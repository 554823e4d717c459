#include <QUuid>
#include <QtTest>

#include <QTcpServer>

#include "common/api.h"
#include "config/config.h"
#include "test_env.h"

namespace {

// Sends `form` to `action` and waits for the answer.
api::Reply send(TestEnv& env, const QString& action, const api::Form& form) {
    QObject context;
    std::optional<api::Reply> got;
    api::post(&context, action, form, [&](const api::Reply& r) { got = r; });
    ui::waitUntil([&] { return got.has_value(); });
    Q_UNUSED(env);
    return got.value_or(api::Reply{});
}

}  // namespace

class TestEnvelope : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/echo", ScriptedReply::json(Json::object({{"ok", 1}})));
    }
    void cleanup() { env.reset(); }

    void nestedNamesFollowTheRules() {
        const Json students = Json::parse(R"([{"id": 1, "first_name": "Noy", "nick": null},
                                              {"id": "2", "first_name": "Kham"}])");
        const Json question = Json::parse(R"([{"id": "9", "question": "2+2?",
                                              "answers": [{"id": "31", "answer": "4"}, {"id": "32", "answer": "5"}]}])");
        const Json map = Json::parse(R"({"a": 1, "b": [7, {"c": 2}], "d": null})");
        api::Form form;
        form.add("students", students)
            .add("question", question)
            .add("tags", Json::array({"x", "y"}));
        form.add("m", map).add("skip", nullptr).add("n", 3);
        QStringList names;
        QStringList values;
        for (const auto& p : form.parts()) {
            names << p.name;
            values << QString::fromUtf8(p.value);
        }
        QCOMPARE(names,
                 (QStringList{"students[0][id]", "students[0][first_name]", "students[1][id]",
                              "students[1][first_name]", "question[0][id]", "question[0][question]",
                              "question[0][answers][0][id]", "question[0][answers][0][answer]",
                              "question[0][answers][1][id]", "question[0][answers][1][answer]",
                              "tags", "tags", "m[a]", "m[b]", "m[b][1][c]", "n"}));
        QCOMPARE(values, (QStringList{"1", "Noy", "2", "Kham", "9", "2+2?", "31", "4", "32", "5",
                                      "x", "y", "1", "7", "2", "3"}));
    }

    void partsArriveInOrderWithTheirHeaders() {
        QTemporaryDir dir;
        QFile file(dir.filePath("students.xlsx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x03\x04 binary\x00\xff", 14));
        file.close();
        api::Form form;
        form.add("plain", "abc").add("lao", "ຫ້ອງ 5A").add("count", 12);
        form.addFile("upfile", "students.xlsx", file.fileName());
        const api::Reply reply = send(*env, "api/echo", form);
        QVERIFY(reply.isOk());

        const RecordedRequest r = env->server.last("api/echo");
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QStringLiteral("/index.php?r=api/echo"));
        QVERIFY(r.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(r.names(), (QStringList{"plain", "lao", "count", "upfile"}));
        QVERIFY(!r.part("plain")->headers.contains("content-type"));
        QCOMPARE(r.value("lao"), QStringLiteral("ຫ້ອງ 5A"));
        QCOMPARE(r.part("lao")->headers.value("content-type"),
                 QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(r.part("lao")->headers.value("content-transfer-encoding"), QByteArray("binary"));
        QCOMPARE(r.value("count"), QStringLiteral("12"));
        const RecordedPart* upfile = r.part("upfile");
        QCOMPARE(upfile->fileName, QStringLiteral("students.xlsx"));
        QCOMPARE(upfile->headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(upfile->value, QByteArray("PK\x03\x04 binary\x00\xff", 14));
    }

    void standardFieldsComeFromTheStoreAtSendTime() {
        QCOMPARE(api::Form::withTeacher().parts().size(), 0);  // empty store: both left out
        env->loggedIn(42, "tok-abc");
        send(*env, "api/echo", api::Form::withTeacher().add("x", "1"));
        QCOMPARE(env->server.last("api/echo").names(), (QStringList{"tokenID", "teacher_id", "x"}));
        QCOMPARE(env->server.last("api/echo").value("tokenID"), QStringLiteral("tok-abc"));
        QCOMPARE(env->server.last("api/echo").value("teacher_id"), QStringLiteral("42"));
        send(*env, "api/echo", api::Form::withToken());
        QCOMPARE(env->server.last("api/echo").names(), QStringList{"tokenID"});
    }

    // A key per request, not per network-level resend, so that the server can tell a
    // repeated copy from a new request.
    void everyPostCarriesItsOwnIdempotencyKey() {
        env->server.on("api/echo", ScriptedReply::json(Json::object()));
        send(*env, "api/echo", api::Form().add("x", "1"));
        send(*env, "api/echo", api::Form().add("x", "1"));
        const auto requests = env->server.requestsFor("api/echo");
        QCOMPARE(requests.size(), 2);
        QSet<QByteArray> keys;
        for (const RecordedRequest& r : requests) {
            const QByteArray key = r.headers.value("idempotency-key");
            QVERIFY2(!QUuid::fromString(QString::fromLatin1(key)).isNull(), key.constData());
            keys.insert(key);
        }
        QCOMPARE(keys.size(), 2);
    }

    // A resend of one value is a new post under its first attempt's key.
    void aChosenIdempotencyKeyIsSentInsteadOfANewOne() {
        env->server.on("api/echo", ScriptedReply::json(Json::object()));
        const api::Form form = api::Form().add("x", "1").withIdempotencyKey("value-7-key");
        send(*env, "api/echo", form);
        send(*env, "api/echo", form);
        send(*env, "api/echo", api::Form(form).withIdempotencyKey({}));
        const auto requests = env->server.requestsFor("api/echo");
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].headers.value("idempotency-key"), QByteArray("value-7-key"));
        QCOMPARE(requests[1].headers.value("idempotency-key"), QByteArray("value-7-key"));
        const QByteArray fresh = requests[2].headers.value("idempotency-key");
        QVERIFY2(!QUuid::fromString(QString::fromLatin1(fresh)).isNull(), fresh.constData());
        QCOMPARE(requests[2].value("x"), QStringLiteral("1"));
    }

    void getSendsNoBody() {
        env->server.on("api/apitoken", ScriptedReply::text("abc"));
        QObject context;
        std::optional<api::Reply> got;
        api::get(&context, "api/apitoken", [&](const api::Reply& r) { got = r; });
        QVERIFY(ui::waitUntil([&] { return got.has_value(); }));
        const RecordedRequest r = env->server.last("api/apitoken");
        QCOMPARE(r.method, QByteArray("GET"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(!got->isJson);
        QCOMPARE(got->body, Json("abc"));
    }

    void bodyIsDecodedByContentType_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<bool>("decodeError");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("application/json") << QByteArray("application/json; charset=utf-8")
                                          << QByteArray("[1,2]") << true << false << "[1,2]";
        QTest::newRow("text/json")
            << QByteArray("text/json") << QByteArray("{\"a\":1}") << true << false << "{\"a\":1}";
        QTest::newRow("+json") << QByteArray("application/problem+json") << QByteArray("{\"a\":1}")
                               << true << false << "{\"a\":1}";
        QTest::newRow("text stays text")
            << QByteArray("text/html") << QByteArray("[1,2]") << false << false << "\"[1,2]\"";
        QTest::newRow("empty json is no body")
            << QByteArray("application/json") << QByteArray("") << true << false << "null";
        QTest::newRow("broken json")
            << QByteArray("application/json") << QByteArray("{oops") << true << true << "null";
    }
    void bodyIsDecodedByContentType() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, isJson);
        QFETCH(bool, decodeError);
        QFETCH(QString, decoded);
        ScriptedReply reply;
        reply.contentType = contentType;
        reply.body = body;
        env->server.once("api/echo", reply);
        const api::Reply r = send(*env, "api/echo", api::Form());
        QCOMPARE(r.isJson, isJson);
        QCOMPARE(r.decodeError, decodeError);
        QCOMPARE(QString::fromStdString(r.body.dump()), decoded);
    }

    void statusClasses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("failed");
        QTest::newRow("200") << 200 << true << false;
        QTest::newRow("201 changes nothing") << 201 << false << false;
        QTest::newRow("299") << 299 << false << false;
        QTest::newRow("302") << 302 << false << true;
        QTest::newRow("401") << 401 << false << true;
        QTest::newRow("422") << 422 << false << true;
        QTest::newRow("500") << 500 << false << true;
    }
    void statusClasses() {
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(bool, failed);
        env->server.once("api/echo", ScriptedReply::json(Json{{"error", "x"}}, status));
        const api::Reply r = send(*env, "api/echo", api::Form());
        QCOMPARE(r.status, status);
        QCOMPARE(r.isOk(), ok);
        QCOMPARE(r.failed(), failed);
    }

    void aRefusedConnectionIsANetworkError() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        config::setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const api::Reply r = send(*env, "api/echo", api::Form());
        QVERIFY(r.networkError);
        QVERIFY(r.exchangeFailed());
    }

    void anUnreadableFileSendsNothing() {
        api::Form form;
        form.addFile("upfile", "gone.xlsx", "/nonexistent/gone.xlsx");
        const api::Reply r = send(*env, "api/echo", form);
        QVERIFY(r.localError);
        QVERIFY(!r.exchangeFailed());
        QCOMPARE(env->server.countFor("api/echo"), 0);
    }

    void aReplyForAClosedScreenIsDropped() {
        env->server.on("api/slow", ScriptedReply::json(Json::array()).heldBack());
        bool ran = false;
        auto* screen = new QObject;
        api::post(screen, "api/slow", api::Form(), [&](const api::Reply&) { ran = true; });
        QVERIFY(env->server.waitFor("api/slow"));
        delete screen;
        QVERIFY(env->server.releaseOne("api/slow"));
        QVERIFY(env->settle());
        QVERIFY(!ran);
    }

    void whenOkReportsWrongShapesAndIgnoresOtherSuccesses() {
        const auto run = [&](const ScriptedReply& reply) {
            env->server.once("api/echo", reply);
            const api::Reply r = send(*env, "api/echo", api::Form());
            bool ranOk = false;
            api::whenOk(r, "Wrong Thing", [&] {
                ranOk = true;
                (void)r.body.at(0).at("id").get<qint64>();  // throws on the wrong shape
            });
            return ranOk;
        };
        QVERIFY(run(ScriptedReply::json(Json::parse(R"([{"id": 1}])"))));
        QCOMPARE(env->console, QStringList());
        QVERIFY(run(ScriptedReply::json(Json::parse(R"({"id": 1})"))));
        QCOMPARE(env->console, QStringList{"Wrong Thing"});
        QVERIFY(!run(ScriptedReply::json(Json::array(), 201)));
        QVERIFY(!run(ScriptedReply::empty(200)));
        ScriptedReply unreadable = ScriptedReply::text("{not json", 201);
        unreadable.contentType = "application/json";
        QVERIFY(!run(unreadable));
        QCOMPARE(env->console.size(), 1);
        QVERIFY(!run(ScriptedReply::json(Json::array(), 500)));
        QCOMPARE(env->console, (QStringList{"Wrong Thing", "Wrong Thing"}));
    }
};

SORVANE_TEST_MAIN(TestEnvelope)
#include "test_envelope.moc"
