#include "report/report_sheet.h"

#include <QRegularExpression>

#include "report/sum_requests.h"

ReportValue ReportValue::of(qint64 number) { return {number, QString::number(number)}; }

ReportValue ReportValue::ofText(const QString& text) {
    if (const auto n = sums::wholeOfText(text)) return of(*n);
    return {std::nullopt, text};
}

ReportValue ReportValue::ofJson(const Json& value) {
    if (const auto n = sums::wholeOf(value)) return of(*n);
    return {std::nullopt, sums::textOf(value)};
}

QString safeFileName(const QStringList& parts, const QString& suffix) {
    static const QRegularExpression special(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f]+)"));
    QStringList kept;
    for (const QString& part : parts) {
        const QString clean = QString(part).replace(special, QStringLiteral("-")).trimmed();
        if (!clean.isEmpty()) kept << clean;
    }
    QString name = kept.join(QLatin1Char(' '));
    // A name of only dots would name a folder, not a file.
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("report");
    return name + suffix;
}
