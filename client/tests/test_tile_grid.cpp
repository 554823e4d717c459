#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "common/tile_grid.h"
#include "test_env.h"

namespace {

QList<QWidget*> plainTiles(int count) {
    QList<QWidget*> out;
    for (int i = 0; i < count; ++i) out << new QWidget;
    return out;
}

}  // namespace

class TestTileGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Squares `columns` to a row with `spacing` between them, filling the width; the
    // height is that of the rows.
    void tilesFillRowsOfSquares_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("height");
        QTest::newRow("2 a row, 5 tiles") << 2 << 10 << 5 << 410 << 200 << 620;
        QTest::newRow("5 a row, 7 tiles") << 5 << 6 << 7 << 524 << 100 << 206;
        QTest::newRow("one full row") << 5 << 6 << 5 << 524 << 100 << 100;
        QTest::newRow("no tiles") << 2 << 10 << 0 << 410 << 200 << 0;
        QTest::newRow("no columns count as one") << 0 << 10 << 2 << 300 << 300 << 610;
    }
    void tilesFillRowsOfSquares() {
        QFETCH(int, columns);
        QFETCH(int, spacing);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, side);
        QFETCH(int, height);
        TileGrid grid(columns, spacing);
        grid.setTiles(plainTiles(count));
        grid.resize(width, grid.heightForWidth(width));
        grid.show();  // a hidden widget hears of its size when shown
        QCOMPARE(grid.heightForWidth(width), height);
        const int perRow = qMax(1, columns);
        QCOMPARE(grid.columns(), perRow);
        QCOMPARE(grid.tiles().size(), count);
        for (int i = 0; i < count; ++i) {
            const QRect expected((i % perRow) * (side + spacing), (i / perRow) * (side + spacing),
                                 side, side);
            QCOMPARE(grid.tiles().at(i)->geometry(), expected);
            QCOMPARE(grid.tiles().at(i)->parentWidget(), &grid);
        }
    }

    void newTilesTakeThePlaceOfTheOldOnes() {
        TileGrid grid(2, 10);
        grid.setTiles(plainTiles(3));
        QPointer<QWidget> old = grid.tiles().at(0);
        grid.setTiles(plainTiles(1));
        QVERIFY(old.isNull());
        QCOMPARE(grid.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    // The ground shows inside the margin, and content taller than the square scrolls.
    void aTileShowsItsGroundAndScrollsItsContent() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int i = 0; i < 12; ++i) column->addWidget(new QLabel(QStringLiteral("line")));
        TileGrid grid(1, 0);
        QWidget* tile = TileGrid::tile(QColor(0x00, 0x96, 0x88), content);
        grid.setTiles({tile});
        grid.resize(80, 80);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(tile->objectName(), QStringLiteral("historyTile"));
        QCOMPARE(tile->grab().toImage().pixelColor(3, 3), QColor(0x00, 0x96, 0x88));
        auto* scroll = tile->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->geometry(), QRect(8, 8, 64, 64));
        QVERIFY(ui::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    }
};

SORVANE_TEST_MAIN(TestTileGrid)
#include "test_tile_grid.moc"
