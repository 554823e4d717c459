#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTableView>
#include <functional>

#include "common/json_util.h"
#include "config/config.h"

class QAbstractTableModel;

// One symbol of a table cell: a Material Icons ligature in a colour.
struct CellIcon {
    QString name;
    QColor color;
};

// A column of a DataTable. Plain cells are painted, never built from widgets; a button
// or an action is a painted target whose click runs `onActivate`.
struct TableColumn {
    enum class Kind {
        Text,     // `text` of the record, in `align`
        Button,   // `text` then the first icon, on a light grey button
        Actions,  // the icons with " | " between them; action i is icon i
    };
    // Runs with the row's record and the index of the action within the cell. The
    // record stays valid only for the call: copy what is needed later.
    using Handler = std::function<void(const Json& record, int action)>;

    Kind kind = Kind::Text;
    const char* headerKey = nullptr;  // English header text; nullptr leaves the header empty
    Qt::Alignment align = Qt::AlignLeft;
    std::function<QString(const Json& record)> text;
    QList<CellIcon> icons;
    Handler onActivate;

    static TableColumn plain(const char* headerKey, std::function<QString(const Json&)> text,
                             Qt::Alignment align = Qt::AlignLeft);
    static TableColumn button(const char* headerKey, std::function<QString(const Json&)> text,
                              CellIcon icon, Handler onPress);
    static TableColumn actions(QList<CellIcon> icons, Handler onAction);
};

// The text of record[key] as shown in a table: any JSON type in its text form, a missing
// key as "null".
QString cellValue(const Json& record, const char* key);

// The bordered data table every screen uses: a bold light-blue header row, column widths
// from a width table (fixed pixels, or an equal share of what is left), one row per record.
// By default it is as tall as its rows and lets the screen's own scroll area scroll it.
class DataTable : public QTableView {
    Q_OBJECT
public:
    explicit DataTable(QWidget* parent = nullptr);
    ~DataTable() override;

    void setColumns(QList<TableColumn> columns, const config::ColumnWidths& widths);
    // `records` must be a JSON array; each element is one row, in order.
    void setRecords(Json records);
    // false: the table keeps its given height and scrolls its rows itself.
    void setFitToRows(bool fit);

    int rowCount() const;
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const Json& record(int row) const;
    const Json& records() const;
    const TableColumn& column(int column) const { return m_columns.at(column); }
    // What a text or button cell shows, and the translated header text.
    QString cellText(int row, int column) const;
    QString headerText(int column) const;
    int rowHeight() const { return m_rowHeight; }

    // Runs a cell's action exactly as a click on it does; false when there is none there.
    bool activate(int row, int column, int action = 0);
    // Where a cell's action is drawn, in viewport coordinates; empty when there is none.
    QRect actionRect(int row, int column, int action = 0) const;
    // The action under a viewport point of the given cell, or -1.
    int actionAt(const QModelIndex& index, const QPoint& viewportPos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int row, int column, int action);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class DataTableDelegate;
    // The targets of a cell laid out in `cell`: the button's face, or one rect per action.
    QList<QRect> targetsIn(const QRect& cell, int column) const;
    void applyWidths();
    void renderIcons();

    QList<TableColumn> m_columns;
    QList<QList<QPixmap>> m_pixmaps;  // per column, per icon: drawn once, painted per row
    config::ColumnWidths m_widths;
    class RecordModel* m_model;
    int m_rowHeight = 40;
    int m_pressedAction = -1;  // a click runs an action only when pressed and released on it
    bool m_fit = true;
};

class QLabel;
class QVBoxLayout;
class WaveSpinner;

// The list part of an add/edit screen, under its form: a bold heading (its text set by
// the screen's retranslate), a red divider, the spinner that stands in until the list
// has loaded, and the table.
struct ListSection {
    QLabel* heading;
    WaveSpinner* spinner;
    DataTable* table;
};
ListSection addListSection(QVBoxLayout* column, const QString& tableName);
