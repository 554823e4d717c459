#include "common/table_header.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include "common/data_table.h"
#include "common/icons.h"
#include "common/table_cells.h"
#include "common/theme.h"

using cells::kPad;

namespace {
constexpr int kIcon = 20;

// Lao is written without blanks between words, so a heading may offer no word boundary
// to wrap at; it then breaks between letters rather than running out of its column.
int wrapFlag(const QFontMetrics& fm, const QRect& box, const QString& text) {
    const QRect words = fm.boundingRect(box, Qt::TextWordWrap, text);
    return words.width() > box.width() ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
}
}  // namespace

TableHeader::TableHeader(DataTable* table) : QHeaderView(Qt::Horizontal, table), m_table(table) {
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
        h = qMax(h, fm.boundingRect(box, wrapFlag(fm, box, text), text).height() + 2 * kPad);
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
    const QString text = model()->headerData(logical, Qt::Horizontal).toString();
    p->setFont(font());
    const TableColumn& column = m_table->column(logical);
    if (column.headerButton) {
        const HeaderButton button = column.headerButton();
        const QRect face =
            buttonRect(logical).translated(rect.left() - sectionViewportPosition(logical), 0);
        const QColor color = button.icon.color.isValid() ? button.icon.color : cells::textColor();
        p->drawPixmap(face.left() + 2, face.center().y() - kIcon / 2 + 1,
                      icons::pixmap(button.icon.name, kIcon, color));
        p->setPen(color);
        p->drawText(face.adjusted(kIcon + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    fontMetrics().elidedText(text, Qt::ElideRight, face.width() - kIcon - 6));
    } else {
        const int align =
            model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        p->setPen(cells::textColor());
        const QRect box = rect.adjusted(kPad, kPad / 2, -kPad, -kPad / 2);
        p->drawText(box, align | wrapFlag(QFontMetrics(font()), box, text), text);
    }
    p->restore();
}

QRect TableHeader::buttonRect(int logical) const {
    if (logical < 0 || logical >= m_table->columnCount() || !m_table->column(logical).headerButton)
        return {};
    const QString text = model()->headerData(logical, Qt::Horizontal).toString();
    const int room = qMax(0, sectionSize(logical) - 2 * kPad);
    const int w = qMin(room, kIcon + 6 + fontMetrics().horizontalAdvance(text) + 4);
    const int h = qMax(kIcon, fontMetrics().height()) + 8;
    const int x = sectionViewportPosition(logical) + (sectionSize(logical) - w) / 2;
    return {x, (height() - h) / 2, w, h};
}

int TableHeader::buttonAt(const QPoint& pos) const {
    const int logical = logicalIndexAt(pos);
    return buttonRect(logical).contains(pos) ? logical : -1;
}

void TableHeader::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    if (m_pressed >= 0) {
        const quint64 at = event->timestamp();
        const auto interval =
            static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        const bool second = m_pressedBefore && at >= m_lastPress && at - m_lastPress < interval;
        if (!second) {
            m_pressedBefore = true;
            m_lastPress = at;
        } else {
            m_pressed = -1;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void TableHeader::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(buttonAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
    QHeaderView::mouseMoveEvent(event);
}

void TableHeader::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressed;
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
    // Pressed and released on the same button, as for the cells.
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        buttonAt(event->position().toPoint()) == pressed)
        m_table->pressHeader(pressed);
}
