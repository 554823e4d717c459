#include "recording_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

QStringList RecordedRequest::names() const {
    QStringList out;
    for (const auto& p : parts) out.append(p.name);
    return out;
}

bool RecordedRequest::has(const QString& name) const { return part(name) != nullptr; }

QString RecordedRequest::value(const QString& name) const {
    const RecordedPart* p = part(name);
    return p ? p->text() : QString();
}

QStringList RecordedRequest::values(const QString& name) const {
    QStringList out;
    for (const auto& p : parts)
        if (p.name == name) out.append(p.text());
    return out;
}

const RecordedPart* RecordedRequest::part(const QString& name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

ScriptedReply ScriptedReply::json(const Json& body, int status) {
    ScriptedReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

ScriptedReply ScriptedReply::text(const QByteArray& body, int status) {
    ScriptedReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = body;
    return r;
}

ScriptedReply ScriptedReply::empty(int status) {
    ScriptedReply r;
    r.status = status;
    r.contentType = "text/plain";
    return r;
}

ScriptedReply ScriptedReply::networkFailure() {
    ScriptedReply r;
    r.dropConnection = true;
    return r;
}

RecordingServer::RecordingServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            m_buffers.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

RecordingServer::~RecordingServer() = default;

bool RecordingServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

QString RecordingServer::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void RecordingServer::on(const QString& action, const ScriptedReply& reply) {
    m_standing[action] = reply;
}
void RecordingServer::once(const QString& action, const ScriptedReply& reply) {
    m_queued[action].append(reply);
}

QList<RecordedRequest> RecordingServer::requestsFor(const QString& action) const {
    QList<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.action == action) out.append(r);
    return out;
}

RecordedRequest RecordingServer::last(const QString& action) const {
    const auto all = requestsFor(action);
    return all.isEmpty() ? RecordedRequest{} : all.last();
}

bool RecordingServer::waitFor(const QString& action, int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (countFor(action) < count) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

namespace {

QMap<QByteArray, QByteArray> parseHeaders(const QByteArray& block, QByteArray* firstLine) {
    QMap<QByteArray, QByteArray> headers;
    const QList<QByteArray> lines = block.split('\n');
    bool first = true;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (first && firstLine) {
            *firstLine = line;
            first = false;
            continue;
        }
        first = false;
        const int colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

QByteArray dispositionParam(const QByteArray& disposition, const QByteArray& key) {
    const QByteArray needle = key + "=\"";
    int at = 0;
    while ((at = disposition.indexOf(needle, at)) >= 0) {
        // "name" must not match the tail of "filename".
        if (at > 0 && disposition[at - 1] != ' ' && disposition[at - 1] != ';') {
            at += needle.size();
            continue;
        }
        QByteArray out;
        for (int i = at + needle.size(); i < disposition.size(); ++i) {
            if (disposition[i] == '\\' && i + 1 < disposition.size()) {
                out += disposition[++i];
            } else if (disposition[i] == '"') {
                return out;
            } else {
                out += disposition[i];
            }
        }
        return out;
    }
    return {};
}

}  // namespace

void RecordingServer::parseMultipart(RecordedRequest& request) {
    const QByteArray type = request.headers.value("content-type");
    const int b = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || b < 0) return;
    QByteArray boundary = type.mid(b + 9);
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        int start = pos + delimiter.size();
        if (body.mid(start, 2) == "--") break;
        start += 2;  // CRLF after the delimiter
        const int next = body.indexOf(QByteArray("\r\n" + delimiter), start);
        if (next < 0) break;
        const QByteArray chunk = body.mid(start, next - start);
        const int split = chunk.indexOf("\r\n\r\n");
        RecordedPart part;
        part.headers = parseHeaders(chunk.left(split), nullptr);
        part.value = split >= 0 ? chunk.mid(split + 4) : QByteArray();
        const QByteArray disposition = part.headers.value("content-disposition");
        part.name = QString::fromUtf8(dispositionParam(disposition, "name"));
        part.fileName = QString::fromUtf8(dispositionParam(disposition, "filename"));
        request.parts.append(part);
        pos = next + 2;
    }
}

void RecordingServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        RecordedRequest request;
        QByteArray firstLine;
        request.headers = parseHeaders(buffer.left(headerEnd), &firstLine);
        const QList<QByteArray> words = firstLine.split(' ');
        request.method = words.value(0);
        request.target = QString::fromUtf8(words.value(1));
        qsizetype consumed = headerEnd + 4;
        if (request.headers.value("transfer-encoding").toLower() == "chunked") {
            QByteArray body;
            qsizetype at = consumed;
            for (;;) {
                const qsizetype lineEnd = buffer.indexOf("\r\n", at);
                if (lineEnd < 0) return;
                const int size = buffer.mid(at, lineEnd - at).trimmed().toInt(nullptr, 16);
                if (buffer.size() < lineEnd + 2 + size + 2) return;
                body += buffer.mid(lineEnd + 2, size);
                at = lineEnd + 2 + size + 2;
                if (size == 0) break;
            }
            request.body = body;
            consumed = at;
        } else {
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (buffer.size() < consumed + length) return;
            request.body = buffer.mid(consumed, length);
            consumed += length;
        }
        buffer.remove(0, consumed);
        const QUrl url(QStringLiteral("http://x") + request.target);
        request.action = QUrlQuery(url).queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded);
        // Addresses outside the API, such as stored files, are scripted by their path.
        if (request.action.isEmpty()) request.action = url.path();
        parseMultipart(request);
        m_requests.append(request);
        ++m_receivedTotal;
        Q_EMIT received(request);
        respond(socket, request);
    }
}

void RecordingServer::respond(QTcpSocket* socket, const RecordedRequest& request) {
    ScriptedReply reply;
    auto queued = m_queued.find(request.action);
    if (queued != m_queued.end() && !queued->isEmpty()) {
        reply = queued->takeFirst();
    } else if (m_standing.contains(request.action)) {
        reply = m_standing.value(request.action);
    } else {
        reply = ScriptedReply::json(Json{{"error", "no script for this action"}}, 404);
    }
    if (reply.hang) {
        m_hanging.append(QPointer<QTcpSocket>(socket));
        return;
    }
    if (reply.held) {
        m_heldBack[request.action].append({QPointer<QTcpSocket>(socket), reply});
        return;
    }
    if (m_holding.contains(request.action)) {
        m_pending[request.action].append({QPointer<QTcpSocket>(socket), reply});
        return;
    }
    QPointer<QTcpSocket> target(socket);
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, [this, target, reply] { send(target, reply); });
    else
        send(socket, reply);
}

bool RecordingServer::releaseOne(const QString& action) {
    auto it = m_heldBack.find(action);
    if (it == m_heldBack.end() || it->isEmpty()) return false;
    const auto [socket, reply] = it->takeFirst();
    send(socket, reply);
    return true;
}

int RecordingServer::kept() const {
    // m_buffers holds the connections still open.
    const auto open = [this](const QPointer<QTcpSocket>& s) { return s && m_buffers.contains(s); };
    int n = 0;
    for (const auto& s : m_hanging) n += open(s);
    for (const QHash<QString, Waiting>* map : {&m_pending, &m_heldBack})
        for (const Waiting& waiting : *map)
            for (const auto& entry : waiting) n += open(entry.first);
    return n;
}

void RecordingServer::send(QTcpSocket* socket, const ScriptedReply& reply) {
    if (!socket) return;
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->flush();
}

void RecordingServer::hold(const QString& action) { m_holding.insert(action); }

void RecordingServer::release(const QString& action) {
    m_holding.remove(action);
    for (const auto& [socket, reply] : m_pending.take(action)) send(socket, reply);
}
