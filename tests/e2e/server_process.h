#pragma once

#include <QProcess>
#include <QString>

// sorvane-server started for a test on a port of the system's choosing, with its own
// SQLite file under `dir`; stopped when destroyed.
class ServerProcess {
public:
    ~ServerProcess();
    // Waits for the "listening on HOST:PORT" line; false when the server did not start.
    // `listen` "127.0.0.1:0" lets the system choose the port; a restart can pass the
    // address it had before.
    bool start(const QString& dir, const QString& listen = QStringLiteral("127.0.0.1:0"));
    void stop();
    // http://HOST:PORT
    QString address() const { return m_address; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    QString m_address;
    QString m_host;
    quint16 m_port = 0;
};
