#pragma once

#include <QHeaderView>

class DataTable;

// The header row of a DataTable: bold texts on light blue (or the column's own header
// colour), wrapped when a column is narrow; a column's header button is painted here and
// pressed through DataTable::pressHeader().
class TableHeader : public QHeaderView {
public:
    explicit TableHeader(DataTable* table);
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), m_height}; }
    // Makes the header as tall as its tallest text at its column's width; true when the
    // height changed.
    bool fitHeight();

    // Where a column's header button is drawn, in header coordinates; empty when it has none.
    QRect buttonRect(int logical) const;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int buttonAt(const QPoint& pos) const;

    DataTable* m_table;
    int m_height = 40;
    int m_pressed = -1;
    // A header button's meaning may change once its request has answered (Generate /
    // Remove): a press this soon after the last one is the second click of a double click.
    bool m_pressedBefore = false;
    quint64 m_lastPress = 0;
};
