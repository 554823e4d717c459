#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/json_util.h"

// A value of the report as shown: a whole number where there is one, so that an
// export can store it as a number, and its text otherwise ("null" for a missing score).
struct ReportValue {
    std::optional<qint64> number;
    QString text;

    static ReportValue of(qint64 number);
    static ReportValue ofText(const QString& text);
    // A JSON integer or a string of a decimal integer is a number; anything else its text.
    static ReportValue ofJson(const Json& value);
    QString shown() const { return number ? QString::number(*number) : text; }
    bool operator==(const ReportValue&) const = default;
};

// A score report in plain values, as the exports write it: every text already
// translated, the heading lines first, then the table as the screen shows it.
struct ReportSheet {
    struct HeadingLine {
        QString label;
        ReportValue value;
    };
    QString title;
    QList<HeadingLine> heading;
    QStringList columns;
    QList<QList<ReportValue>> rows;  // one value per column
    // The column that is read as a name (left-aligned and widest); the others are numbers.
    int nameColumn = 1;
    // The column shown on green, as on the screen; -1 for none.
    int totalColumn = -1;
};

// A file name made of `parts` that every system accepts: characters that a path or a
// file system would read specially become "-".
QString safeFileName(const QStringList& parts, const QString& suffix);
