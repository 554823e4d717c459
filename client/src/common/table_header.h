#pragma once

#include <QHeaderView>

// The header row of a DataTable: bold texts on light blue (or the column's own header
// colour), wrapped when a column is narrow.
class TableHeader : public QHeaderView {
public:
    explicit TableHeader(QWidget* parent);
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), m_height}; }
    // Makes the header as tall as its tallest text at its column's width; true when the
    // height changed.
    bool fitHeight();

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;

private:
    int m_height = 40;
};
