// A connection that drops after the server has done the work but before its answer
// reaches the client: Qt's network stack sends the POST again on its own, and when that
// copy's answer is lost too, the client's sender sends the value again later. The server
// must recognise each copy and create the record once.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <optional>

#include "common/api.h"
#include "common/keyed_sender.h"
#include "config/config.h"
#include "e2e_support.h"

namespace {

// Passes bytes between the client and the server, and can cut the connection at the
// first bytes of the next answers instead of passing them on.
class DroppingProxy : public QObject {
public:
    DroppingProxy(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {
        connect(&m_listener, &QTcpServer::newConnection, this, &DroppingProxy::accept);
    }
    bool listen() { return m_listener.listen(QHostAddress::LocalHost); }
    QString address() const {
        return "http://127.0.0.1:" + QString::number(m_listener.serverPort());
    }
    void dropNextAnswers(int count = 1) { m_drop = count; }
    // How many times `action` went through to the server.
    int forwarded(const QByteArray& action) const {
        const QByteArray marker = QByteArray("r=").append(action).append(' ');
        return static_cast<int>(m_sent.count(marker));
    }

private:
    void accept() {
        while (QTcpSocket* client = m_listener.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            auto pending = std::make_shared<QByteArray>();
            connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
                upstream->write(*pending);
                pending->clear();
            });
            connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, pending] {
                const QByteArray bytes = client->readAll();
                m_sent += bytes;
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(bytes);
                else
                    *pending += bytes;
            });
            connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                const QByteArray bytes = upstream->readAll();
                if (m_drop > 0) {
                    --m_drop;
                    client->abort();
                    return;
                }
                client->write(bytes);
            });
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(m_host, m_port);
        }
    }

    QTcpServer m_listener;
    QString m_host;
    quint16 m_port;
    int m_drop = 0;
    QByteArray m_sent;
};

}  // namespace

// The suite's server is reached through a proxy of each test's own.
class E2eRepeatedPost : public E2eSuite {
    Q_OBJECT

private Q_SLOTS:
    void aCreateWhoseAnswerIsLostIsStoredOnce() {
        DroppingProxy proxy(server.host(), server.port());
        QVERIFY(proxy.listen());
        config::setServerAddress(proxy.address());
        QVERIFY(e2e::logInTeacher(*env, "noy"));

        proxy.dropNextAnswers();
        auto added =
            e2e::post("api/addclassroom", api::Form::withTeacher().add("class_room_name", "5A"));
        QVERIFY(added.has_value());
        // The first copy was handled by the server and its answer cut off; the second is
        // Qt's own resend, answered from what the server kept.
        QCOMPARE(proxy.forwarded("api/addclassroom"), 2);
        QCOMPARE(added->status, 200);
        QCOMPARE(json::textOf(added->body["class_room_name"]), QStringLiteral("5A"));

        auto list = e2e::post("api/listclassroom", api::Form::withTeacher());
        QVERIFY(list && list->status == 200);
        QVERIFY(list->body.is_array());
        QCOMPARE(list->body.size(), std::size_t(1));
        QCOMPARE(list->body[0]["id"], added->body["id"]);
    }

    // A question-and-answer score creates a record per post. Its first attempt is stored
    // but both its answer and that of Qt's own copy are lost; the sender's resend, a
    // second later, goes under the same key and gets the record already made.
    void aScoreResentAfterALostAnswerIsStoredOnce() {
        DroppingProxy proxy(server.host(), server.port());
        QVERIFY(proxy.listen());
        config::setServerAddress(proxy.address());
        QVERIFY(e2e::logInTeacher(*env, "khamla"));
        const Json room = e2e::addClassRoom("5B");
        QVERIFY(room.is_object());
        const Json student = e2e::addStudent(room.at("id"), "ST001", "Somphone", "Keo");
        QVERIFY(student.is_object());
        const Json subject = e2e::addSubject(room.at("id"), "Maths", "10", "30", "60");
        QVERIFY(subject.is_object());
        const api::Form score = api::Form::withTeacher()
                                    .add("subject_id", subject.at("id"))
                                    .add("student_id", student.at("id"))
                                    .add("activity_id", 1)
                                    .add("score", "7");

        KeyedSender sender;
        sender.setResend({{1000}});
        QObject context;
        int attempts = 0;
        std::optional<api::Reply> stored;
        proxy.dropNextAnswers(2);
        sender.submit("qa", [&](const KeyedSender::Attempt& attempt, KeyedSender::Finish finish) {
            ++attempts;
            api::post(&context, "api/inputqascore",
                      api::Form(score).withIdempotencyKey(attempt.idempotencyKey),
                      [&, finish](const api::Reply& r) {
                          const KeyedSender::Outcome outcome = KeyedSender::outcomeOf(r);
                          if (outcome == KeyedSender::Outcome::Saved) stored = r;
                          finish(outcome);
                      });
        });
        QVERIFY(ui::waitUntil([&] { return sender.state("qa") == KeyedSender::State::Waiting; },
                              15000));
        QCOMPARE(proxy.forwarded("api/inputqascore"), 2);
        env->clock.advance(1000);
        QVERIFY(ui::waitUntil([&] { return stored.has_value(); }, 15000));
        QCOMPARE(attempts, 2);
        QCOMPARE(proxy.forwarded("api/inputqascore"), 3);
        QCOMPARE(json::textOf(stored->body["score"]), QStringLiteral("7"));

        auto history = e2e::post("api/listhistoryactivity", api::Form::withTeacher()
                                                                .add("subject_id", subject.at("id"))
                                                                .add("student_id", student.at("id"))
                                                                .add("activity_id", 1));
        QVERIFY(history && history->isOk());
        QVERIFY(history->body.is_array());
        QCOMPARE(history->body.size(), std::size_t(1));
        QCOMPARE(history->body[0]["id"], stored->body["id"]);
    }
};

QTEST_MAIN(E2eRepeatedPost)
#include "e2e_repeated_post.moc"
