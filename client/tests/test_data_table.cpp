#include <QHeaderView>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "common/data_table.h"
#include "config/config.h"
#include "test_env.h"

namespace {

struct Press {
    QString name;
    int action;
};

}  // namespace

class TestDataTable : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> window;
    DataTable* table = nullptr;
    QList<Press> pressed;

    // A window like a screen's: the table in a scroll area, as tall as its rows.
    void build(const config::ColumnWidths& widths, int width = 900) {
        window = std::make_unique<QWidget>();
        window->resize(width, 500);
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(20, 0, 20, 0);
        table = new DataTable;
        table->setColumns(
            {
                TableColumn::plain("Class room",
                                   [](const Json& r) { return cellValue(r, "name"); }),
                TableColumn::button(
                    "Students", [](const Json& r) { return cellValue(r, "count"); },
                    {"person", Qt::gray},
                    [this](const Json& r, int a) {
                        pressed.append({cellValue(r, "name"), 10 + a});
                    }),
                TableColumn::actions({{"remove_circle", Qt::red}, {"edit", Qt::blue}},
                                     [this](const Json& r, int a) {
                                         pressed.append({cellValue(r, "name"), a});
                                     }),
            },
            widths);
        column->addWidget(table);
        column->addStretch();
        scroll->setWidget(panel);
        outer->addWidget(scroll);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void fill(int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"name", "room " + std::to_string(i)}, {"count", i}});
        table->setRecords(list);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        pressed.clear();
    }
    void cleanup() {
        window.reset();
        env.reset();
    }

    void fixedColumnsKeepTheirWidthAndFlexibleOnesShareTheRest_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QList<int>>("fixed");  // -1: flexible
        QTest::newRow("windows: subject table, column 1 unnamed")
            << true << QList<int>{-1, -1, 140, 140, 140, 100, 100};
        QTest::newRow("elsewhere: all flexible") << false << QList<int>{-1, -1, -1, -1, -1, -1, -1};
    }
    void fixedColumnsKeepTheirWidthAndFlexibleOnesShareTheRest() {
        QFETCH(bool, windows);
        QFETCH(QList<int>, fixed);
        config::setPlatformProvider(
            [windows] { return std::optional<QString>(windows ? "windows" : "linux"); });
        window = std::make_unique<QWidget>();
        window->resize(1000, 400);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        table = new DataTable;
        QList<TableColumn> columns;
        for (int i = 0; i < 7; ++i)
            columns << TableColumn::plain(nullptr, [](const Json&) { return QString(); });
        table->setColumns(columns, config::subJectColumnWidths());
        layout->addWidget(table);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const int inner = table->viewport()->width();
        int fixedSum = 0, flexCount = 0;
        for (int w : fixed) w < 0 ? ++flexCount : fixedSum += w;
        const int share = (inner - fixedSum) / flexCount;
        for (int i = 0; i < 7; ++i) {
            const int width = table->horizontalHeader()->sectionSize(i);
            if (fixed[i] >= 0)
                QCOMPARE(width, fixed[i]);
            else
                QVERIFY2(qAbs(width - share) <= 1,
                         qPrintable(QString("column %1: %2 vs %3").arg(i).arg(width).arg(share)));
        }
    }

    void cellsShowEveryJsonTypeAsText() {
        build({});
        table->setRecords(Json::parse(R"([{"name": "5A", "count": 30}, {"name": 12, "count": "7"},
                                          {"name": 1.5, "count": null}, {"count": true}])"));
        QCOMPARE(
            ui::rows(table),
            (QList<QStringList>{
                {"5A", "30", ""}, {"12", "7", ""}, {"1.5", "null", ""}, {"null", "true", ""}}));
        env->translation.switchLang("en");
        QCOMPARE(table->headerText(0), QStringLiteral("Class room"));
        QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Students"));
        QCOMPARE(table->headerText(2), QString());
        env->translation.switchLang("lo");
        QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("ຈຳນວນນັກຮຽນ"));
    }

    void theHeaderWrapsInNarrowColumnsAndShrinksBack() {
        env->translation.switchLang("en");
        build({}, 900);
        table->setColumns(
            {TableColumn::plain("Score class room", [](const Json&) { return QString(); }),
             TableColumn::plain("Score activity", [](const Json&) { return QString(); })},
            {});
        fill(1);
        QHeaderView* header = table->horizontalHeader();
        const int oneLine = QFontMetrics(header->font())
                                .boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, "Score")
                                .height() +
                            16;
        QVERIFY(ui::waitUntil([&] { return header->height() == oneLine; }));
        window->resize(160, 500);
        QVERIFY(ui::waitUntil([&] { return header->height() > oneLine; }));
        window->resize(900, 500);
        QVERIFY(ui::waitUntil([&] { return header->height() == oneLine; }));
        QCOMPARE(table->visualRect(table->model()->index(0, 0)).top(), 0);
        QCOMPARE(table->viewport()->geometry().top(), oneLine + table->frameWidth());
    }

    void aLaoHeadingWithoutBlanksStillWrapsInANarrowColumn() {
        env->translation.switchLang("lo");
        build({}, 900);
        table->setColumns(
            {TableColumn::plain("Score class room", [](const Json&) { return QString(); }),
             TableColumn::plain("Score activity", [](const Json&) { return QString(); })},
            {});
        fill(1);
        const QString heading = table->model()->headerData(0, Qt::Horizontal).toString();
        QVERIFY(!heading.contains(' '));  // one Lao "word": no word boundary to wrap at
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics fm(header->font());
        const QString other = table->model()->headerData(1, Qt::Horizontal).toString();
        const QRect wide(0, 0, 1000, 1000);
        const int oneLine =
            qMax(fm.height(), qMax(fm.boundingRect(wide, Qt::TextWordWrap, heading).height(),
                                   fm.boundingRect(wide, Qt::TextWordWrap, other).height())) +
            16;
        QVERIFY(ui::waitUntil([&] { return header->height() == oneLine; }));
        window->resize(160, 500);
        QVERIFY(ui::waitUntil(
            [&] { return header->sectionSize(0) - 16 < fm.horizontalAdvance(heading); }));
        QVERIFY(ui::waitUntil([&] { return header->height() > oneLine; }));
    }

    void anEmptyListShowsTheHeaderAlone() {
        build({{1, config::ColumnWidth::fixed(100)}, {2, config::ColumnWidth::fixed(100)}});
        fill(0);
        QVERIFY(table->horizontalHeader()->isVisible());
        QCOMPARE(table->height(), table->horizontalHeader()->height() + 2 * table->frameWidth());
        fill(3);
        QVERIFY(ui::waitUntil([&] {
            return table->height() == table->horizontalHeader()->height() +
                                          2 * table->frameWidth() + 3 * table->rowHeight();
        }));
    }

    void clicksOnDrawnTargetsRunTheirActions() {
        build({{1, config::ColumnWidth::fixed(100)}, {2, config::ColumnWidth::fixed(100)}});
        fill(4);
        ui::clickCell(table, 2, 2, 0);
        ui::clickCell(table, 1, 2, 1);
        ui::clickCell(table, 3, 1);
        QCOMPARE(pressed.size(), 3);
        QCOMPARE(pressed[0].name, QStringLiteral("room 2"));
        QCOMPARE(pressed[0].action, 0);
        QCOMPARE(pressed[1].name, QStringLiteral("room 1"));
        QCOMPARE(pressed[1].action, 1);
        QCOMPARE(pressed[2].name, QStringLiteral("room 3"));
        QCOMPARE(pressed[2].action, 10);

        // The " | " between the actions, the text cells and the button's margin do nothing.
        const QRect remove = table->actionRect(0, 2, 0);
        const QRect edit = table->actionRect(0, 2, 1);
        QVERIFY(remove.right() < edit.left());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          QPoint((remove.right() + edit.left()) / 2, remove.center().y()));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 0)).center());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 1)).topLeft() + QPoint(2, 2));
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, edit.center());
        // Pressed on one action and released on the other: no click.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, remove.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, edit.center());
        QCOMPARE(pressed.size(), 3);

        QVERIFY(table->activate(0, 2, 1));
        QCOMPARE(pressed.last().name, QStringLiteral("room 0"));
        QVERIFY(!table->activate(0, 0));  // a text cell has no action
        QVERIFY(!table->activate(0, 2, 2));
        QVERIFY(!table->activate(4, 2));
        QCOMPARE(pressed.size(), 4);
    }

    void aHandlerMayReplaceTheRowsItWasCalledFor() {
        build({});
        fill(3);
        QString seen;
        table->setColumns({TableColumn::actions({{"edit", Qt::blue}},
                                                [&](const Json& r, int) {
                                                    table->setRecords(Json::array());
                                                    seen = cellValue(r, "name");
                                                })},
                          {});
        ui::clickCell(table, 1, 0);
        QCOMPARE(seen, QStringLiteral("room 1"));
        QCOMPARE(table->rowCount(), 0);
    }

    void theWheelOverTheTableIsLeftToTheScreen() {
        build({});
        fill(200);
        QScrollBar* page = window->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(ui::waitUntil([&] { return page->maximum() > 0; }));
        const QPoint at = table->viewport()->rect().center();
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Qt hands a wheel event the table leaves to its parents, up to the screen's scroll
        // area; a table that kept it would stop the page from scrolling under the mouse.
        QApplication::sendEvent(table->viewport(), &wheel);
        QVERIFY(!wheel.isAccepted());
    }

    void largeListsAreDrawnWithoutAWidgetPerCell() {
        build({{1, config::ColumnWidth::fixed(100)}, {2, config::ColumnWidth::fixed(100)}});
        const int before = static_cast<int>(window->findChildren<QWidget*>().size());
        fill(5000);
        QCOMPARE(table->rowCount(), 5000);
        QCOMPARE(static_cast<int>(window->findChildren<QWidget*>().size()), before);
        QVERIFY(ui::waitUntil([&] { return table->height() > 5000 * table->rowHeight(); }));
        ui::clickCell(table, 4999, 2, 1);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed[0].name, QStringLiteral("room 4999"));
    }
};

SORVANE_TEST_MAIN(TestDataTable)
#include "test_data_table.moc"
