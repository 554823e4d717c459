#include "common/table_header.h"

#include <QPainter>

#include "common/table_cells.h"
#include "common/theme.h"

using cells::kPad;

TableHeader::TableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setFont(theme::font(11, true));
}

bool TableHeader::fitHeight() {
    const QFontMetrics fm(font());
    int h = fm.height() + 2 * kPad;
    for (int i = 0; i < count(); ++i) {
        const QString text =
            model() ? model()->headerData(i, Qt::Horizontal).toString() : QString();
        if (text.isEmpty()) continue;
        const QRect box(0, 0, qMax(1, sectionSize(i) - 2 * kPad), 10000);
        h = qMax(h, fm.boundingRect(box, Qt::TextWordWrap, text).height() + 2 * kPad);
    }
    if (h == m_height) return false;
    m_height = h;
    return true;
}

void TableHeader::paintSection(QPainter* p, const QRect& rect, int logical) const {
    p->save();
    const QVariant fill = model()->headerData(logical, Qt::Horizontal, Qt::BackgroundRole);
    p->fillRect(rect, fill.isValid() ? fill.value<QColor>() : theme::lightBlue);
    // Borders are drawn by the cells themselves (right and bottom edges, none where the
    // frame already is), so that the grid looks the same in the header and in the rows.
    p->setPen(cells::borderColor());
    if (logical != count() - 1) p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    const int align = model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    p->setPen(cells::textColor());
    p->setFont(font());
    p->drawText(rect.adjusted(kPad, kPad / 2, -kPad, -kPad / 2), align | Qt::TextWordWrap,
                model()->headerData(logical, Qt::Horizontal).toString());
    p->restore();
}
