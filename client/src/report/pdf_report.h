#pragma once

#include <QList>
#include <QString>

#include "report/report_sheet.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

// Lays a report out on pages in Phetsarath OT (which the PDF embeds): the title and the
// heading lines on the first page, the table's header row at the top of every page, and
// "Page n of N" at the foot of each.
class PdfReport {
public:
    explicit PdfReport(ReportSheet sheet) : m_sheet(std::move(sheet)) {}

    // An A4 PDF; written aside first, so that a failure leaves `path` as it was.
    bool save(const QString& path);
    // On the printer as the print dialog left it (its paper, margins and resolution).
    bool print(QPrinter& printer);
    QString error() const { return m_error; }
    // Pages of the last save or print.
    int pageCount() const { return m_pages; }

private:
    struct Layout;
    bool paint(QPagedPaintDevice& device);
    Layout measure(QPainter& painter, qreal width) const;

    ReportSheet m_sheet;
    QString m_error;
    int m_pages = 0;
};
