#pragma once

#include <QList>
#include <QWidget>

// Square tiles laid out a fixed number to a row, as wide as the row allows and as tall as
// their rows need at that width. The history dialogs show their rows in one.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    TileGrid(int columns, int spacing, QWidget* parent = nullptr);
    // A tile: `content` on a square of `ground`, 8 points in from its edges, scrolling
    // vertically when the square is too small for it. The tile's object name is
    // "historyTile".
    static QWidget* tile(const QColor& ground, QWidget* content);
    int columns() const { return m_columns; }
    // Takes the tiles, in order, in place of (and deleting) the ones shown before.
    void setTiles(const QList<QWidget*>& tiles);
    const QList<QWidget*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int side(int width) const;
    void place();

    int m_columns;
    int m_spacing;
    QList<QWidget*> m_tiles;
};
