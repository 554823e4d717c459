#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace api {
struct Reply;
}

// The server's clock as the client can tell it: the local clock moved by the offset
// that a reply's Date header showed. The exam's times are judged by the server's clock,
// so a student whose computer clock is wrong must still see the server's time.
class ServerClock {
public:
    explicit ServerClock(std::optional<qint64> offsetMs = {}) : m_offsetMs(offsetMs) {}

    // Learns the offset from the reply's Date header, read against the local clock now;
    // a reply without a readable Date leaves what was learnt before. What is learnt is
    // also kept for the clocks made later (lastKnown).
    void learn(const api::Reply& reply);
    // Keeps the offset a reply shows for the clocks made later, as learn does.
    static void note(const api::Reply& reply);
    // A clock with the offset that the latest noted reply showed, if any.
    static ServerClock lastKnown();
    // The local clock (services().clock) corrected by the offset, if one was learnt.
    QDateTime now() const;
    std::optional<qint64> offsetMs() const { return m_offsetMs; }

    // An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") in UTC.
    static std::optional<QDateTime> parseHttpDate(const QByteArray& text);

private:
    std::optional<qint64> m_offsetMs;
};
