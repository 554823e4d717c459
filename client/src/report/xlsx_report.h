#pragma once

#include <QString>

#include "report/report_sheet.h"

// Writes a report as an .xlsx workbook: the title, the heading lines, then the table with
// numbers stored as numbers, its header row frozen on screen and repeated on every
// printed page, A4 one page wide.
class XlsxReport {
public:
    explicit XlsxReport(ReportSheet sheet) : m_sheet(std::move(sheet)) {}

    // Writes the whole workbook aside first, so that a failure leaves `path` as it was.
    bool save(const QString& path);
    // Why the last save failed.
    QString error() const { return m_error; }

private:
    bool write(const QString& path, const QString& scratch);

    ReportSheet m_sheet;
    QString m_error;
};
