#include "report/pdf_report.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "common/theme.h"
#include "common/translation.h"

namespace {

// All lengths are in points (1/72 inch); the painter is scaled to the device once.
constexpr qreal kTitleSize = 16;
constexpr qreal kTextSize = 10;
constexpr qreal kPad = 4;
constexpr qreal kMinRow = 20;
constexpr qreal kNumberWidth = 36;
constexpr qreal kScoreWidth = 72;
constexpr int kWrap = Qt::TextWordWrap;

QFont pdfFont(qreal size, bool bold = false) {
    QFont f(QString::fromLatin1(theme::textFamily));
    f.setPixelSize(qRound(size));
    f.setBold(bold);
    // Shapes stay the same at every resolution, so measuring matches painting.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal wrappedHeight(QPainter& p, const QFont& font, qreal width, const QString& text) {
    p.setFont(font);
    const QRectF r = p.boundingRect(QRectF(0, 0, width - 2 * kPad, 1e6), kWrap, text);
    return qMax(kMinRow, r.height() + 2 * kPad);
}

}  // namespace

struct PdfReport::Layout {
    QList<qreal> widths;
    qreal headerHeight = 0;
    QList<qreal> rowHeights;
    qreal headingHeight = 0;  // title and heading lines, first page only
    qreal footerHeight = 0;
    QList<int> pageStarts;  // first row of each page
};

PdfReport::Layout PdfReport::measure(QPainter& p, qreal width) const {
    Layout l;
    const int columns = static_cast<int>(m_sheet.columns.size());
    qreal fixed = 0;
    for (int c = 0; c < columns; ++c) {
        const qreal w = c == m_sheet.nameColumn ? 0 : (c == 0 ? kNumberWidth : kScoreWidth);
        l.widths << w;
        fixed += w;
    }
    if (m_sheet.nameColumn >= 0 && m_sheet.nameColumn < columns)
        l.widths[m_sheet.nameColumn] = qMax<qreal>(80, width - fixed);

    const QFont bold = pdfFont(kTextSize, true);
    const QFont text = pdfFont(kTextSize);
    l.headerHeight = kMinRow;
    for (int c = 0; c < columns; ++c)
        l.headerHeight =
            qMax(l.headerHeight, wrappedHeight(p, bold, l.widths[c], m_sheet.columns[c]));
    for (const QList<ReportValue>& row : m_sheet.rows) {
        qreal h = kMinRow;
        for (int c = 0; c < columns && c < row.size(); ++c)
            h = qMax(h, wrappedHeight(p, text, l.widths[c], row[c].shown()));
        l.rowHeights << h;
    }
    p.setFont(pdfFont(kTitleSize, true));
    l.headingHeight = QFontMetricsF(p.font()).height() + kPad * 2;
    p.setFont(text);
    const qreal line = QFontMetricsF(p.font()).height() + 2;
    l.headingHeight += line * m_sheet.heading.size() + kPad * 3;
    l.footerHeight = line + kPad * 2;
    return l;
}

bool PdfReport::save(const QString& path) {
    m_error.clear();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(m_sheet.title);
        writer.setCreator(QStringLiteral("Sorvane"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        if (!paint(writer)) return false;
    }
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

bool PdfReport::print(QPrinter& printer) {
    m_error.clear();
    if (!paint(printer)) return false;
    return true;
}

bool PdfReport::paint(QPagedPaintDevice& device) {
    QPainter p;
    if (!p.begin(&device)) {
        m_error = QStringLiteral("the page could not be started");
        return false;
    }
    const qreal scale = device.logicalDpiX() / 72.0;
    p.scale(scale, scale);
    const QRectF page = device.pageLayout().paintRect(QPageLayout::Point);
    const qreal width = page.width();
    const qreal height = page.height();
    const Layout l = measure(p, width);

    // Rows go on a page as long as they fit above the footer; every page holds at least one.
    QList<int> starts{0};
    qreal y = l.headingHeight + l.headerHeight;
    for (int r = 0; r < l.rowHeights.size(); ++r) {
        if (y + l.rowHeights[r] > height - l.footerHeight && y > l.headerHeight + 0.5 &&
            r != starts.last()) {
            starts << r;
            y = l.headerHeight;
        }
        y += l.rowHeights[r];
    }
    m_pages = static_cast<int>(starts.size());

    const QFont bold = pdfFont(kTextSize, true);
    const QFont text = pdfFont(kTextSize);
    const QPen border(QColor(0x42, 0x42, 0x42), 0.6);
    auto cells = [&](qreal top, qreal h, const QList<QString>& texts, bool header) {
        qreal x = 0;
        for (int c = 0; c < l.widths.size(); ++c) {
            const QRectF cell(x, top, l.widths[c], h);
            if (header) {
                const bool total = c == m_sheet.totalColumn;
                p.fillRect(cell, total ? theme::green : theme::lightBlue);
                p.setPen(total ? theme::white : QColor(0x21, 0x21, 0x21));
            } else {
                p.setPen(QColor(0x21, 0x21, 0x21));
            }
            p.setFont(header ? bold : text);
            const int align =
                (c == m_sheet.nameColumn && !header ? Qt::AlignLeft : Qt::AlignHCenter) |
                Qt::AlignVCenter | kWrap;
            p.drawText(cell.adjusted(kPad, kPad, -kPad, -kPad), align,
                       c < texts.size() ? texts[c] : QString());
            p.setPen(border);
            p.drawRect(cell);
            x += l.widths[c];
        }
    };

    for (int pageIndex = 0; pageIndex < m_pages; ++pageIndex) {
        if (pageIndex > 0 && !device.newPage()) {
            m_error = QStringLiteral("a new page could not be started");
            return false;
        }
        qreal top = 0;
        if (pageIndex == 0) {
            p.setPen(QColor(0x21, 0x21, 0x21));
            p.setFont(pdfFont(kTitleSize, true));
            const qreal titleHeight = QFontMetricsF(p.font()).height() + kPad * 2;
            p.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       m_sheet.title);
            top = titleHeight;
            p.setFont(text);
            const qreal line = QFontMetricsF(p.font()).height() + 2;
            for (const ReportSheet::HeadingLine& h : m_sheet.heading) {
                p.drawText(QRectF(0, top, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                           h.label + QStringLiteral(": ") + h.value.shown());
                top += line;
            }
            top = l.headingHeight;
        }
        cells(top, l.headerHeight, m_sheet.columns, true);
        top += l.headerHeight;
        const int end =
            pageIndex + 1 < m_pages ? starts[pageIndex + 1] : static_cast<int>(l.rowHeights.size());
        for (int r = starts[pageIndex]; r < end; ++r) {
            QList<QString> texts;
            for (const ReportValue& v : m_sheet.rows[r]) texts << v.shown();
            cells(top, l.rowHeights[r], texts, false);
            top += l.rowHeights[r];
        }
        p.setPen(QColor(0x61, 0x61, 0x61));
        p.setFont(text);
        p.drawText(QRectF(0, height - l.footerHeight, width, l.footerHeight), Qt::AlignCenter,
                   tx("Page %1 of %2").arg(pageIndex + 1).arg(m_pages));
    }
    if (!p.end()) {
        m_error = QStringLiteral("the pages could not be finished");
        return false;
    }
    return true;
}
