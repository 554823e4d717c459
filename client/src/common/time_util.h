#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace timeutil {

// Reads an ISO 8601 date-time ("2024-03-05 08:00:00", "2024-03-05T08:00", a date
// alone as midnight). Without a zone it is local time; with one it is converted to it.
std::optional<QDateTime> parseIsoLocal(const QString& text);

// Whole minutes from `from` to `to`, truncated toward zero (89 min 59 s -> 89, -30 min -> -30).
qint64 wholeMinutes(const QDateTime& from, const QDateTime& to);

// "MM/dd/yyyy hh:mm:ss" with hh on the 12-hour clock (01-12) and no AM/PM marker.
// Qt's own "hh" is a 24-hour hour unless an AP marker is present, so this is done by hand.
QString formatDateTime12(const QDateTime& t);
// "hh:mm:ss" on the same 12-hour clock.
QString formatTime12(const QDateTime& t);
// The marker that tells the two halves of that clock apart, in the current language
// ("AM" up to 11:59:59, "PM" from noon): without it 14:00 reads as 02:00.
QString dayHalf(const QDateTime& t);

}  // namespace timeutil
