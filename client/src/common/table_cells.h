#pragma once

#include <QFontMetrics>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "common/table_column.h"

class QPainter;

// The painting and hit-testing of each cell kind, one row of a small table per kind, so
// that a new kind is one painter, one target function and one line in cellKind().
namespace cells {

// What a painter and a hit test know about one cell.
struct CellView {
    const TableColumn& column;
    const Json& record;
    QRect rect;                   // the cell, in viewport coordinates
    const QList<QPixmap>& icons;  // the column's icons, drawn once at the kind's size
    QFontMetrics metrics;         // the table's font
    QString text;                 // Text, Button: the shown text; Input: the input's text
    std::optional<bool> checked;  // Check: the box's value; nullopt: no box
    bool hasInput = false;        // Input: whether the cell holds an input
    CellMedia media;              // Media
    QList<int> offered;           // Actions: the icons this row offers
    int hovered = -1;             // the target under the mouse, or -1
    int pressed = -1;             // the target the mouse was pressed on, or -1
    bool focused = false;         // the cell is current in a focused table
    qint64 ms = 0;                // the spinner clock
};

struct CellKind {
    void (*paint)(QPainter* p, const CellView& cell);
    // Where the cell's click targets are drawn; target i is action i (empty for an action
    // the row does not offer).
    QList<QRect> (*targets)(const CellView& cell);
    int iconSize;  // the size the column's icons are drawn at
};

const CellKind& cellKind(TableColumn::Kind kind);

// Where an input cell's editor goes: the field, less its border and trailing icon.
QRect editorRect(const CellView& cell);

// The border colour of every cell and of the table's frame, and the text colour.
QColor borderColor();
QColor textColor();
constexpr int kPad = 8;

}  // namespace cells
