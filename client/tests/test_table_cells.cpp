#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "common/data_table.h"
#include "common/theme.h"
#include "config/config.h"
#include "test_env.h"

// The interactive and media cell kinds: what they paint, what a click and the keyboard do,
// and what reaches the screen's handlers.
class TestTableCells : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> window;
    DataTable* table = nullptr;

    // The screen's own state, which the columns read.
    QHash<int, bool> present;    // row -> box value; a missing row has no box
    QHash<int, QString> scores;  // row -> input text; a missing row has no input
    QList<QPair<int, bool>> toggles;
    QList<QPair<int, QString>> commits;
    // Read by cells and headers that may repaint until cleanup.
    bool flag = false;
    int presses = 0;
    QPixmap picture;

    static int rowOf(const Json& r) { return r.at("n").get<int>(); }

    void build(QList<TableColumn> columns, int rows = 3) {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto* layout = new QVBoxLayout(window.get());
        table = new DataTable;
        table->setColumns(std::move(columns), {});
        layout->addWidget(table);
        layout->addStretch();
        Json list = Json::array();
        for (int i = 0; i < rows; ++i)
            list.push_back({{"n", i}, {"name", "pupil " + std::to_string(i)}});
        table->setRecords(list);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    TableColumn checkColumn() {
        return TableColumn::check(
            "Check Name",
            [this](const Json& r) -> std::optional<bool> {
                const auto it = present.constFind(rowOf(r));
                if (it == present.constEnd()) return std::nullopt;
                return *it;
            },
            [this](const Json& r, bool value) {
                toggles.append({rowOf(r), value});
                present[rowOf(r)] = value;
                table->refresh();
            });
    }

    TableColumn scoreColumn(int maxLength = 2) {
        return TableColumn::input(
                   "Score",
                   [this](const Json& r) -> std::optional<QString> {
                       const auto it = scores.constFind(rowOf(r));
                       if (it == scores.constEnd()) return std::nullopt;
                       return *it;
                   },
                   InputRules::digits(maxLength),
                   [this](const Json& r, const QString& text) {
                       commits.append({rowOf(r), text});
                   })
            .withTrailingIcon([](const QString& text) -> std::optional<CellIcon> {
                if (text.isEmpty()) return std::nullopt;
                return CellIcon{QStringLiteral("check"), theme::green};
            });
    }

    QImage shot() { return table->viewport()->grab().toImage(); }
    QRect cell(int row, int column) {
        return table->visualRect(table->model()->index(row, column));
    }
    QRect box(int row, int column) { return table->actionRect(row, column).adjusted(5, 5, -5, -5); }
    static bool near(QColor a, const QColor& b, int tolerance = 40) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <=
               tolerance;
    }
    static int countNear(const QImage& image, const QRect& area, const QColor& color,
                         int tolerance = 40) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (near(image.pixelColor(x, y), color, tolerance)) ++n;
        return n;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        present.clear();
        scores.clear();
        toggles.clear();
        commits.clear();
        flag = false;
        presses = 0;
    }
    void cleanup() {
        window.reset();
        env.reset();
    }

    void checkBoxesPaintTheirValueOrNothing() {
        present = {{0, true}, {1, false}};  // row 2 has no box
        build({checkColumn(), TableColumn::plain("Full name", [](const Json& r) {
                   return cellValue(r, "name");
               })});
        QCOMPARE(table->cellChecked(0, 0), std::optional<bool>(true));
        QCOMPARE(table->cellChecked(1, 0), std::optional<bool>(false));
        QCOMPARE(table->cellChecked(2, 0), std::nullopt);
        QVERIFY(table->actionRect(2, 0).isEmpty());
        QCOMPARE(table->model()->data(table->model()->index(0, 0), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));

        // The current box of a focused table is drawn blue, as under the mouse.
        table->clearFocus();
        const QImage image = shot();
        const QRect ticked = box(0, 0);
        const QRect empty = box(1, 0);
        // A ticked box is filled red; an empty one is a red outline round white.
        QVERIFY(near(image.pixelColor(ticked.topLeft() + QPoint(3, 3)), theme::red));
        QVERIFY(near(image.pixelColor(empty.left() + 1, empty.center().y()), theme::red));
        QVERIFY(near(image.pixelColor(empty.center()), theme::white));
        // A cell without a box is blank.
        QCOMPARE(countNear(image, cell(2, 0).adjusted(1, 1, -2, -2), theme::red), 0);
        // The white tick stands out on the filled box.
        QVERIFY(countNear(image, ticked, theme::white) > 5);
        QCOMPARE(countNear(image, empty.adjusted(3, 3, -3, -3), theme::red), 0);
    }

    void theBoxUnderTheMouseTurnsBlue() {
        present = {{0, false}};
        build({checkColumn()}, 1);
        QTest::mouseMove(table->viewport(), box(0, 0).center());
        QVERIFY(ui::waitUntil([&] {
            const QImage image = shot();
            return near(image.pixelColor(box(0, 0).left() + 1, box(0, 0).center().y()),
                        theme::blue);
        }));
    }

    void aClickOnABoxReportsTheOppositeValue() {
        present = {{0, true}, {1, false}};
        build({checkColumn()});
        ui::clickCell(table, 0, 0);
        ui::clickCell(table, 1, 0);
        QCOMPARE(toggles, (QList<QPair<int, bool>>{{0, false}, {1, true}}));
        QCOMPARE(table->cellChecked(0, 0), std::optional<bool>(false));
        QCOMPARE(table->cellChecked(1, 0), std::optional<bool>(true));

        // No box, the cell's blank margin, and a press that ends elsewhere: nothing.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell(2, 0).center());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          cell(0, 0).topLeft() + QPoint(2, 2));
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, box(0, 0).center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, box(1, 0).center());
        QVERIFY(!table->activate(2, 0));
        QCOMPARE(toggles.size(), 2);
    }

    void spaceTogglesTheCurrentBox() {
        present = {{0, false}, {1, true}, {2, false}};
        build({TableColumn::plain("Full name", [](const Json& r) { return cellValue(r, "name"); }),
               checkColumn()});
        QCOMPARE(table->focusPolicy(), Qt::StrongFocus);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 1));
        QTest::keyClick(table, Qt::Key_Space);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Space);
        // Space on a text cell toggles nothing.
        table->setCurrentIndex(table->model()->index(2, 0));
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(toggles, (QList<QPair<int, bool>>{{0, true}, {1, false}}));
    }

    void anInputCommitsEveryChangeOfItsText() {
        scores = {{0, QString()}, {1, QStringLiteral("9")}};  // row 2 has no input
        build({scoreColumn(), TableColumn::plain("Full name", [](const Json& r) {
                   return cellValue(r, "name");
               })});
        ui::clickCell(table, 0, 0);
        QLineEdit* editor = table->openEditor();
        QVERIFY(editor);
        QVERIFY(editor->hasFocus());
        // Letters are refused while typing, and a third digit does not fit.
        QTest::keyClicks(editor, QStringLiteral("7a53"));
        QCOMPARE(editor->text(), QStringLiteral("75"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(commits, (QList<QPair<int, QString>>{{0, "7"}, {0, "75"}, {0, "7"}, {0, ""}}));
        QTest::keyClicks(editor, QStringLiteral("4"));
        // Closing the editor commits nothing more; the cell shows what was typed.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(ui::waitUntil([&] { return !table->openEditor(); }));
        QCOMPARE(commits.size(), 5);
        QCOMPARE(table->cellText(0, 0), QStringLiteral("4"));
        // A redraw shows the screen's value again.
        table->refresh();
        QCOMPARE(table->cellText(0, 0), QString());

        // The second row's input opens holding its value.
        ui::clickCell(table, 1, 0);
        QVERIFY(table->openEditor());
        QCOMPARE(table->openEditor()->text(), QStringLiteral("9"));
        QTest::keyClick(table->openEditor(), Qt::Key_Escape);

        // A row without an input has nothing to click or type into.
        QVERIFY(table->actionRect(2, 0).isEmpty());
        QVERIFY(!table->activate(2, 0));
        QVERIFY(!table->commitInput(2, 0, QStringLiteral("1")));
        // The rules hold for a commit from anywhere, and an unchanged text is no change.
        QVERIFY(!table->commitInput(1, 0, QStringLiteral("x")));
        QVERIFY(!table->commitInput(1, 0, QStringLiteral("123")));
        QVERIFY(!table->commitInput(1, 0, QStringLiteral("9")));
        QCOMPARE(commits.size(), 5);
    }

    void theKeyboardReachesAnInput() {
        scores = {{0, QString()}, {1, QStringLiteral("3")}, {2, QString()}};
        build({scoreColumn(1)});
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        // A typed digit opens the editor and lands in it.
        QTest::keyClick(table, Qt::Key_5);
        QVERIFY(table->openEditor());
        QCOMPARE(table->openEditor()->text(), QStringLiteral("5"));
        QTest::keyClick(table->openEditor(), Qt::Key_6);  // one digit at most
        QTest::keyClick(table->openEditor(), Qt::Key_Escape);
        QVERIFY(ui::waitUntil([&] { return !table->openEditor(); }));
        // F2 opens the current input as it is.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(1, 0));
        QTest::keyClick(table, Qt::Key_F2);
        QVERIFY(table->openEditor());
        QCOMPARE(table->openEditor()->text(), QStringLiteral("3"));
        QTest::keyClick(table->openEditor(), Qt::Key_Backspace);
        QCOMPARE(commits, (QList<QPair<int, QString>>{{0, "5"}, {1, ""}}));
    }

    void anInputShowsItsTextAndTrailingIcon() {
        scores = {{0, QString()}, {1, QStringLiteral("8")}};
        build({scoreColumn()}, 2);
        table->clearFocus();
        const QImage image = shot();
        const QRect blank = table->actionRect(0, 0);
        const QRect filled = table->actionRect(1, 0);
        QVERIFY(!blank.isEmpty());
        // The outline is drawn; the green check stands only beside a text.
        QVERIFY(countNear(image, blank, theme::grey, 30) > 10);
        QCOMPARE(countNear(image, blank, theme::green), 0);
        QVERIFY(countNear(image, filled, theme::green) > 5);
        QCOMPARE(table->cellText(1, 0), QStringLiteral("8"));
    }

    void aCommitThatReloadsTheTableClosesTheEditor() {
        scores = {{0, QString()}};
        build(
            {TableColumn::input(
                "Score",
                [this](const Json& r) -> std::optional<QString> { return scores.value(rowOf(r)); },
                InputRules::digits(2),
                [this](const Json& r, const QString& text) {
                    commits.append({rowOf(r), text});
                    scores[0] = text;
                    Json list = Json::array();
                    list.push_back({{"n", 0}});
                    table->setRecords(list);
                })},
            1);
        ui::clickCell(table, 0, 0);
        QVERIFY(table->openEditor());
        QTest::keyClicks(table->openEditor(), QStringLiteral("1"));
        QVERIFY(ui::waitUntil([&] { return !table->openEditor(); }));
        QCOMPARE(commits, (QList<QPair<int, QString>>{{0, "1"}}));
        QCOMPARE(table->cellText(0, 0), QStringLiteral("1"));
    }

    void mediaCellsShowATextAnImageOrASpinner() {
        picture = QPixmap(30, 30);
        picture.fill(theme::red);
        build({TableColumn::media("Question", [this](const Json& r) {
                   switch (rowOf(r)) {
                       case 0:
                           return CellMedia::textOf(QStringLiteral("2 + 2?"));
                       case 1:
                           return CellMedia::imageOf(picture);
                       default:
                           return flag ? CellMedia::textOf(QStringLiteral("12"))
                                       : CellMedia::spinner();
                   }
               }).withHeaderColor(theme::green)});
        QCOMPARE(table->cellText(0, 0), QStringLiteral("2 + 2?"));
        QCOMPARE(table->cellText(1, 0), QString());
        QCOMPARE(table->cellMedia(2, 0).kind, CellMedia::Kind::Spinner);
        QVERIFY(ui::waitUntil([&] { return table->animating(); }));
        const QImage image = shot();
        QVERIFY(near(image.pixelColor(cell(1, 0).center()), theme::red));
        QVERIFY(countNear(image, cell(2, 0).adjusted(1, 1, -2, -2), theme::blue) > 5);
        const QImage header = table->horizontalHeader()->grab().toImage();
        QVERIFY(near(header.pixelColor(3, 3), theme::green));

        // Once no spinner is painted the table stops repainting.
        flag = true;
        table->refresh();
        QVERIFY(ui::waitUntil([&] { return !table->animating(); }));
        QCOMPARE(table->cellText(2, 0), QStringLiteral("12"));
    }

    void aHeaderButtonRunsItsActionAndFollowsTheScreensState() {
        env->translation.switchLang("en");
        build({TableColumn::plain("Full name", [](const Json& r) { return cellValue(r, "name"); }),
               TableColumn::plain(nullptr, [](const Json&) { return QString(); })
                   .withHeaderColor(theme::green)
                   .withHeaderButton(
                       [this] {
                           return flag ? HeaderButton{{"restore", theme::white}, "Edit"}
                                       : HeaderButton{{"add", theme::white}, "Add"};
                       },
                       [this] {
                           ++presses;
                           flag = !flag;
                           table->refresh();
                       })});
        QHeaderView* header = table->horizontalHeader();
        const QRect button = table->headerButtonRect(1);
        QVERIFY(!button.isEmpty());
        QVERIFY(table->headerButtonRect(0).isEmpty());
        QCOMPARE(table->headerText(1), QStringLiteral("Add"));
        const QImage image = header->grab().toImage();
        const int second = header->sectionViewportPosition(1);
        QVERIFY(near(image.pixelColor(second + 3, 3), theme::green));
        QVERIFY(countNear(image, button, theme::white) > 10);  // the white icon and text

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(presses, 1);
        QCOMPARE(table->headerText(1), QStringLiteral("Edit"));
        // The header's other cells, the ground around the button and a press that ends
        // elsewhere do nothing.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(second / 2, header->height() / 2));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(second + 2, 2));
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, button.center());
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(second / 2, 5));
        QCOMPARE(presses, 1);
        QVERIFY(table->pressHeader(1));
        QVERIFY(!table->pressHeader(0));
        QCOMPARE(presses, 2);
        QCOMPARE(table->headerText(1), QStringLiteral("Add"));
    }

    void tablesWithoutInteractiveCellsTakeNoFocus() {
        build(
            {TableColumn::plain("Full name", [](const Json& r) { return cellValue(r, "name"); })});
        QCOMPARE(table->focusPolicy(), Qt::NoFocus);
        QVERIFY(!table->model()->flags(table->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
    }
};

SORVANE_TEST_MAIN(TestTableCells)
#include "test_table_cells.moc"
