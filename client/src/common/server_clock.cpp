#include "common/server_clock.h"

#include <QLocale>
#include <QTimeZone>

#include "common/api.h"
#include "common/services.h"

std::optional<QDateTime> ServerClock::parseHttpDate(const QByteArray& text) {
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!t.isValid()) return std::nullopt;
    t.setTimeZone(QTimeZone::utc());
    return t;
}

void ServerClock::learn(const api::Reply& reply) {
    const auto date = parseHttpDate(reply.header("Date"));
    if (!date) return;
    // The header holds whole seconds, cut down: the server's time at sending lay
    // somewhere in the second after it, half a second on average.
    m_offsetMs = services().clock->now().msecsTo(date->addMSecs(500));
    services().serverClockOffsetMs = m_offsetMs;
}

void ServerClock::note(const api::Reply& reply) { ServerClock().learn(reply); }

ServerClock ServerClock::lastKnown() { return ServerClock(services().serverClockOffsetMs); }

QDateTime ServerClock::now() const {
    const QDateTime local = services().clock->now();
    return m_offsetMs ? local.addMSecs(*m_offsetMs) : local;
}
