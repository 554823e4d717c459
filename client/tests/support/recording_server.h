#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/json_util.h"

class QTcpServer;
class QTcpSocket;

// One multipart part as it arrived: its name, file name, headers (lower-case names) and value.
struct RecordedPart {
    QString name;
    QString fileName;
    QMap<QByteArray, QByteArray> headers;
    QByteArray value;
    QString text() const { return QString::fromUtf8(value); }
};

struct RecordedRequest {
    QByteArray method;
    QString target;  // path and query, as sent
    QString action;  // the "r" query value, e.g. "api/login"; else the path, "/files/a.png"
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QList<RecordedPart> parts;

    QStringList names() const;
    bool has(const QString& name) const;
    // The value of the first part of that name ("" when absent).
    QString value(const QString& name) const;
    QStringList values(const QString& name) const;
    const RecordedPart* part(const QString& name) const;
};

struct ScriptedReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    int delayMs = 0;
    bool hang = false;                             // never answer
    bool dropConnection = false;                   // close the connection instead of answering
    bool held = false;                             // wait until the test releases it
    QList<QPair<QByteArray, QByteArray>> headers;  // extra response headers

    static ScriptedReply json(const Json& body, int status = 200);
    static ScriptedReply text(const QByteArray& body, int status = 200);
    static ScriptedReply empty(int status);
    static ScriptedReply networkFailure();
    ScriptedReply& after(int ms) {
        delayMs = ms;
        return *this;
    }
    ScriptedReply& withHeader(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    // Answered only when the test calls RecordingServer::releaseOne, so that a test decides
    // exactly when a request ends.
    ScriptedReply& heldBack() {
        held = true;
        return *this;
    }
};

// Scripted replies can be the rows of a data-driven test.
Q_DECLARE_METATYPE(ScriptedReply)

// A small local HTTP server for client tests: it records every request, parts in order,
// and answers with scripted replies. Actions without a script answer 404.
class RecordingServer : public QObject {
    Q_OBJECT
public:
    explicit RecordingServer(QObject* parent = nullptr);
    ~RecordingServer() override;

    bool listen();
    QString address() const;  // http://127.0.0.1:PORT

    // Answers every request for `action` with `reply` (after any queued once() replies).
    void on(const QString& action, const ScriptedReply& reply);
    // Answers the next request for `action` with `reply`.
    void once(const QString& action, const ScriptedReply& reply);
    // Keeps the answers to `action` back until release(): a test decides the order in
    // which answers arrive instead of guessing it from delays.
    void hold(const QString& action);
    // Sends the answers held for `action`, in the order their requests came, and stops holding.
    void release(const QString& action);
    int heldFor(const QString& action) const {
        return static_cast<int>(m_pending.value(action).size());
    }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsFor(const QString& action) const;
    int countFor(const QString& action) const {
        return static_cast<int>(requestsFor(action).size());
    }
    // The latest request for `action`; fails the caller's expectations when there is none.
    RecordedRequest last(const QString& action) const;
    // Runs the event loop until `count` requests for `action` have arrived.
    bool waitFor(const QString& action, int count = 1, int timeoutMs = 5000);
    void clear() { m_requests.clear(); }
    // Requests that have arrived since the server started, clear() or not.
    int receivedTotal() const { return m_receivedTotal; }
    // Requests kept here without an answer on purpose: held, scripted as held back, or
    // hanging (a delayed answer is only late, not kept). A request whose connection the
    // client has closed is no longer kept.
    int kept() const;
    // Sends the oldest answer scripted as heldBack() for `action`; false when none waits.
    bool releaseOne(const QString& action);
    int heldCount(const QString& action) const {
        return static_cast<int>(m_heldBack.value(action).size());
    }

Q_SIGNALS:
    void received(const RecordedRequest& request);

private:
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const RecordedRequest& request);
    void send(QTcpSocket* socket, const ScriptedReply& reply);
    static void parseMultipart(RecordedRequest& request);

    QTcpServer* m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, QList<ScriptedReply>> m_queued;
    QHash<QString, ScriptedReply> m_standing;
    using Waiting = QList<QPair<QPointer<QTcpSocket>, ScriptedReply>>;
    QSet<QString> m_holding;             // hold(): every answer to the action waits
    QHash<QString, Waiting> m_pending;   // what hold() keeps back
    QHash<QString, Waiting> m_heldBack;  // answers scripted as heldBack()
    QList<RecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_hanging;
    int m_receivedTotal = 0;
};
