#include "server_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#ifndef SORVANE_SERVER_BINARY
#error "SORVANE_SERVER_BINARY must name the sorvane-server executable"
#endif

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() {
    if (m_process.state() != QProcess::Running) return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
}

bool ServerProcess::start(const QString& dir, const QString& listen) {
    m_process.setProgram(QStringLiteral(SORVANE_SERVER_BINARY));
    m_process.setArguments({"--listen", listen, "--database",
                            "sqlite:" + QDir(dir).filePath("e2e.db"), "--threads", "1",
                            "--db-connections", "2"});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) return false;
    const QRegularExpression listening(QStringLiteral("listening on ([0-9.]+):(\\d+)"));
    QByteArray said;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        said += m_process.readAllStandardError();
        const auto m = listening.match(QString::fromUtf8(said));
        if (m.hasMatch()) {
            m_host = m.captured(1);
            m_port = static_cast<quint16>(m.captured(2).toUInt());
            m_address = "http://" + m_host + ":" + m.captured(2);
            return true;
        }
    }
    qWarning("sorvane-server did not start: %s", said.constData());
    return false;
}
