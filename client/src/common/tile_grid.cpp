#include "common/tile_grid.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme.h"

TileGrid::TileGrid(int columns, int spacing, QWidget* parent)
    : QWidget(parent), m_columns(qMax(1, columns)), m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QWidget* TileGrid::tile(const QColor& ground, QWidget* content) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("historyTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#historyTile { background: %1; }").arg(theme::css(ground)));
    auto* frame = new QVBoxLayout(tile);
    frame->setContentsMargins(8, 8, 8, 8);
    // A tile too small for its content scrolls it rather than clip it.
    auto* scroll = new QScrollArea(tile);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin bar, so that a scrolling tile keeps its width for the text.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 4px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 90); border-radius: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    scroll->setWidget(content);
    frame->addWidget(scroll);
    return tile;
}

void TileGrid::setTiles(const QList<QWidget*>& tiles) {
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (QWidget* t : m_tiles) {
        t->setParent(this);
        t->show();
    }
    place();
    updateGeometry();
}

int TileGrid::side(int width) const {
    return qMax(1, (width - m_spacing * (m_columns - 1)) / m_columns);
}

int TileGrid::heightForWidth(int width) const {
    const int rows = (static_cast<int>(m_tiles.size()) + m_columns - 1) / m_columns;
    if (rows == 0) return 0;
    return rows * side(width) + (rows - 1) * m_spacing;
}

QSize TileGrid::sizeHint() const {
    const int w = qMax(width(), 100);
    return {w, heightForWidth(w)};
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TileGrid::place() {
    const int s = side(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        m_tiles[i]->setGeometry(column * (s + m_spacing), row * (s + m_spacing), s, s);
    }
}
