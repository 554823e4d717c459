#include "common/time_util.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "common/translation.h"

namespace timeutil {

std::optional<QDateTime> parseIsoLocal(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (dateOnly.match(text).hasMatch()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return QDateTime(d, QTime(0, 0), Qt::LocalTime);
    }
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,9})?)?"
                       "(Z|[+-]\\d{2}(:?\\d{2})?)?$"));
    if (!dateTime.match(text).hasMatch()) return std::nullopt;
    text[10] = QLatin1Char('T');
    // Qt reads at most milliseconds; a longer fraction is cut to three digits.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(longFraction, QStringLiteral("\\1"));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    if (t.timeSpec() != Qt::LocalTime) t = t.toLocalTime();
    return t;
}

qint64 wholeMinutes(const QDateTime& from, const QDateTime& to) {
    return from.msecsTo(to) / 60000;  // integer division truncates toward zero
}

namespace {
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
int hour12(int h) { return h % 12 == 0 ? 12 : h % 12; }
}  // namespace

QString formatTime12(const QDateTime& t) {
    const QTime time = t.time();
    return two(hour12(time.hour())) + ':' + two(time.minute()) + ':' + two(time.second());
}

QString dayHalf(const QDateTime& t) { return t.time().hour() < 12 ? tx("AM") : tx("PM"); }

QString formatDateTime12(const QDateTime& t) {
    const QDate d = t.date();
    return two(d.month()) + '/' + two(d.day()) + '/' + QString::number(d.year()) + ' ' +
           formatTime12(t);
}

}  // namespace timeutil
