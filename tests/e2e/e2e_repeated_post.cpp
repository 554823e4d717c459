// A connection that drops after the server has done the work but before its answer
// reaches the client: Qt's network stack sends the POST again on its own. The server
// must recognise the copy and create the record once.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "common/api.h"
#include "config/config.h"
#include "server_process.h"
#include "test_env.h"

namespace {

// Passes bytes between the client and the server, and can cut the connection at the
// first bytes of the next answer instead of passing them on.
class DroppingProxy : public QObject {
public:
    DroppingProxy(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {
        connect(&m_listener, &QTcpServer::newConnection, this, &DroppingProxy::accept);
    }
    bool listen() { return m_listener.listen(QHostAddress::LocalHost); }
    QString address() const {
        return "http://127.0.0.1:" + QString::number(m_listener.serverPort());
    }
    void dropNextAnswer() { m_dropNext = true; }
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
                if (m_dropNext) {
                    m_dropNext = false;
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
    bool m_dropNext = false;
    QByteArray m_sent;
};

std::optional<api::Reply> post(const QString& action, const api::Form& form) {
    QObject context;
    std::optional<api::Reply> got;
    api::post(&context, action, form, [&](const api::Reply& r) { got = r; });
    ui::waitUntil([&] { return got.has_value(); }, 15000);
    return got;
}

}  // namespace

class E2eRepeatedPost : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ServerProcess server;
    std::unique_ptr<TestEnv> env;

    // Signs a teacher up and logs in directly through the server, as the login screen would.
    void logIn() {
        QObject context;
        std::optional<api::Reply> token;
        api::get(&context, "api/apitoken", [&](const api::Reply& r) { token = r; });
        QVERIFY(ui::waitUntil([&] { return token.has_value(); }, 15000));
        QCOMPARE(token->status, 200);
        const QString tok = json::textOf(token->body);
        env->prefs->setApiToken(tok);
        auto signUp = post("api/submitsignup", api::Form::withToken()
                                                   .add("first_name", "Noy")
                                                   .add("last_name", "Phommachanh")
                                                   .add("phone_number", "02055555555")
                                                   .add("email", "noy@example.com")
                                                   .add("username", "noy")
                                                   .add("password", "a long secret"));
        QVERIFY(signUp && signUp->status == 200);
        auto login =
            post("api/login",
                 api::Form::withToken().add("username", "noy").add("password", "a long secret"));
        QVERIFY(login && login->status == 200);
        env->prefs->setUserId(login->body["id"].get<qint64>());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(server.start(dir.path()));
    }
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    void aCreateWhoseAnswerIsLostIsStoredOnce() {
        DroppingProxy proxy(server.host(), server.port());
        QVERIFY(proxy.listen());
        config::setServerAddress(proxy.address());
        logIn();

        proxy.dropNextAnswer();
        auto added =
            post("api/addclassroom", api::Form::withTeacher().add("class_room_name", "5A"));
        QVERIFY(added.has_value());
        // The first copy was handled by the server and its answer cut off; the second is
        // Qt's own resend, answered from what the server kept.
        QCOMPARE(proxy.forwarded("api/addclassroom"), 2);
        QCOMPARE(added->status, 200);
        QCOMPARE(json::textOf(added->body["class_room_name"]), QStringLiteral("5A"));

        auto list = post("api/listclassroom", api::Form::withTeacher());
        QVERIFY(list && list->status == 200);
        QVERIFY(list->body.is_array());
        QCOMPARE(list->body.size(), std::size_t(1));
        QCOMPARE(list->body[0]["id"], added->body["id"]);
    }
};

QTEST_MAIN(E2eRepeatedPost)
#include "e2e_repeated_post.moc"
