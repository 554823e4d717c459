#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

#include "common/list_section.h"
#include "common/table_cells.h"
#include "common/table_column.h"
#include "config/config.h"

class QLineEdit;
class RecordModel;

// The bordered data table every screen uses: a bold light-blue header row, column widths
// from a width table (fixed pixels, or an equal share of what is left), one row per record.
// By default it is as tall as its rows and lets the screen's own scroll area scroll it.
// The columns and their cell kinds are described in common/table_column.h.
class DataTable : public QTableView {
    Q_OBJECT
public:
    explicit DataTable(QWidget* parent = nullptr);
    ~DataTable() override;

    void setColumns(QList<TableColumn> columns, const config::ColumnWidths& widths);
    // `records` must be a JSON array; each element is one row, in order.
    void setRecords(Json records);
    // Draws every cell again from the screen's state (what the columns' functions answer
    // now); texts typed into inputs give way to their `value`. An open editor stays open.
    void refresh();
    // false: the table keeps its given height and scrolls its rows itself.
    void setFitToRows(bool fit);
    // Every row is this tall (40 by default, more when the font needs it).
    void setRowHeight(int pixels);
    // Header texts centred whatever their column's alignment (they are bold always).
    void setCentredHeader(bool centred) { m_centredHeader = centred; }
    bool centredHeader() const { return m_centredHeader; }

    int rowCount() const;
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const Json& record(int row) const;
    const Json& records() const;
    const TableColumn& column(int column) const { return m_columns.at(column); }
    // What a text, button, input or text-media cell shows, and the translated header text.
    QString cellText(int row, int column) const;
    QString headerText(int column) const;
    // A check cell's box value; std::nullopt when the cell has no box.
    std::optional<bool> cellChecked(int row, int column) const;
    // Whether the cell is an input cell that holds an input now.
    bool hasInput(int row, int column) const;
    CellMedia cellMedia(int row, int column) const;
    // The actions a button or actions cell offers now, as indices into its column's icons.
    QList<int> offeredActions(int row, int column) const;
    // What a screen reader reads of a cell: its shown text, a mark's text, or the names of
    // its actions ("Delete, Edit"); and how to use it from the keyboard, where it can be.
    QString accessibleText(int row, int column) const;
    QString accessibleHint(int row, int column) const;
    // A header cell's text, or its button's; and how to press its button from the keyboard
    // (Ctrl+Enter in any cell of its column).
    QString accessibleHeader(int column) const;
    QString accessibleHeaderHint(int column) const;
    int rowHeight() const { return m_rowHeight; }

    // Runs a cell's action exactly as a click on it does: a button or action runs its
    // handler, a check box toggles, an input opens its editor. false when there is none.
    bool activate(int row, int column, int action = 0);
    // What the input's editor does on every change of its text: the text stands in the cell
    // and the column's onCommit runs. false (nothing runs) when the cell holds no input,
    // the rules refuse the text, or the text is what the cell shows already.
    bool commitInput(int row, int column, const QString& text);
    // Runs a column's header button as a click on it does; false when it has none.
    bool pressHeader(int column);
    // Where a column's header button is drawn, in the header's coordinates; empty if none.
    QRect headerButtonRect(int column) const;
    // The editor open in an input cell, or nullptr.
    QLineEdit* openEditor() const;
    // Where a cell's action is drawn, in viewport coordinates; empty when there is none.
    QRect actionRect(int row, int column, int action = 0) const;
    // The action under a viewport point of the given cell, or -1.
    int actionAt(const QModelIndex& index, const QPoint& viewportPos) const;
    // True while a spinner cell is on screen and the table repaints it.
    bool animating() const { return m_spin.isActive(); }

    // For the delegate: everything a cell's painter needs, and the press state.
    cells::CellView cellView(const QModelIndex& index, const QRect& rect) const;
    bool isPressedOn(const QModelIndex& index, int action) const;
    void spinnerPainted() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int row, int column, int action);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // An icon's tool tip is what it does, as a screen reader names it.
    bool viewportEvent(QEvent* event) override;

private:
    void applyWidths();
    void renderIcons();
    void setHover(const QModelIndex& index, int target);
    void refitHeader();
    static quint64 cellKey(int row, int column) {
        return (static_cast<quint64>(row) << 32) | static_cast<quint32>(column);
    }

    QList<TableColumn> m_columns;
    QList<QList<QPixmap>> m_pixmaps;  // per column, per icon: drawn once, painted per row
    config::ColumnWidths m_widths;
    RecordModel* m_model;
    bool m_centredHeader = false;
    QHash<quint64, QString> m_typed;  // input texts typed since the last redraw
    int m_rowHeight = 40;
    // A click runs an action only when pressed and released on the same target.
    QPersistentModelIndex m_pressedIndex;
    int m_pressedAction = -1;
    QPersistentModelIndex m_hoverIndex;
    int m_hoverTarget = -1;
    bool m_fit = true;
    QTimer m_spin;
    QElapsedTimer m_clock;
    mutable bool m_spinnerSeen = false;
};
