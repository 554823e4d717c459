#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include "common/data_table.h"
#include "test_env.h"

namespace {

struct Press {
    QString name;
    int column;
    int action;
};

enum Col { Name, Students, Actions, Retry, Present, Code, Room };
// The room actions' icons, as the table presses them.
enum RoomAction { Remove, Duplicate, Results };

}  // namespace

// What a screen reader and a keyboard reach of a table: every cell's shown text, every
// action named, and every action pressed without the mouse.
class TestTableAccess : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> window;
    DataTable* table = nullptr;
    QList<Press> pressed;

    void build() {
        window = std::make_unique<QWidget>();
        window->resize(900, 400);
        auto* column = new QVBoxLayout(window.get());
        table = new DataTable;
        auto press = [this](int col) {
            return [this, col](const Json& r, int a) {
                pressed.append({cellValue(r, "name"), col, a});
            };
        };
        table->setColumns(
            {
                TableColumn::plain("Full name", [](const Json& r) { return cellValue(r, "name"); }),
                TableColumn::button(
                    "Students", [](const Json& r) { return cellValue(r, "count"); },
                    {"person", Qt::gray}, press(Students)),
                TableColumn::actions(
                    {{"remove_circle", Qt::red, "Delete"}, {"edit", Qt::blue, "Edit"}},
                    press(Actions))
                    .withHeaderButton(
                        [] {
                            return HeaderButton{{"add", Qt::white}, "Generate From"};
                        },
                        [] {}),
                TableColumn::media(
                    "Score",
                    [](const Json& r) {
                        if (cellValue(r, "sum") == "null")
                            return CellMedia::mark({"refresh", Qt::red}, QStringLiteral("Retry"));
                        return CellMedia::textOf(cellValue(r, "sum"));
                    })
                    .withAction(press(Retry)),
                TableColumn::check(
                    "Present",
                    [](const Json& r) { return std::optional<bool>(r.value("here", false)); },
                    [this](const Json& r, bool) {
                        pressed.append({cellValue(r, "name"), Present, 0});
                    }),
                // A text with its own icons after it, such as an exam code.
                TableColumn::actions({{"content_copy", Qt::gray, "Copy code"},
                                      {"qr_code", Qt::gray, "Show to class"}},
                                     press(Code))
                    .withLeadingText([](const Json& r) { return cellValue(r, "code"); },
                                     QFont(QStringLiteral("Inconsolata"), 11), Qt::red),
                // An open row offers delete, a closed one duplicate; both offer results.
                TableColumn::actions({{"remove_circle", Qt::red, "Delete"},
                                      {"control_point_duplicate", Qt::gray, "Duplicate"},
                                      {"assessment", Qt::green, "Results"}},
                                     press(Room))
                    .withOffered([](const Json& r) {
                        return r.value("open", false) ? QList<int>{Remove, Results}
                                                      : QList<int>{Duplicate, Results};
                    }),
            },
            {});
        column->addWidget(table);
        table->setRecords(Json::parse(R"([
            {"name": "Noy", "count": 3, "sum": 17, "here": true, "code": "O0lI1aB7xQ", "open": true},
            {"name": "Kham", "count": 0, "sum": null, "here": false, "code": "Zz9K", "open": false}])"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QAccessibleInterface* cell(int row, int column) {
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(table);
        if (!t || !t->tableInterface()) return nullptr;
        return t->tableInterface()->cellAt(row, column);
    }
    void press(int row, int column, int key) {
        table->setFocus();
        table->setCurrentIndex(table->model()->index(row, column));
        QTest::keyClick(table, static_cast<Qt::Key>(key));
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->translation.switchLang("en");
        pressed.clear();
        build();
    }
    void cleanup() {
        window.reset();
        env.reset();
    }

    void everyCellReadsWhatItShows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << 0 << int(Name) << "Noy";
        QTest::newRow("button") << 1 << int(Students) << "0";
        QTest::newRow("actions") << 0 << int(Actions) << "Delete, Edit";
        QTest::newRow("media text") << 0 << int(Retry) << "17";
        QTest::newRow("mark") << 1 << int(Retry) << "Retry";
        QTest::newRow("check") << 0 << int(Present) << "Present";
        QTest::newRow("leading text") << 0 << int(Code) << "O0lI1aB7xQ";
        QTest::newRow("offered, open") << 0 << int(Room) << "Delete, Results";
        QTest::newRow("offered, closed") << 1 << int(Room) << "Duplicate, Results";
    }
    void everyCellReadsWhatItShows() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, name);
        QAccessibleInterface* c = cell(row, column);
        QVERIFY(c);
        QCOMPARE(c->text(QAccessible::Name), name);
    }

    void theActionsTellHowToReachThem() {
        QCOMPARE(cell(0, Actions)->text(QAccessible::Description),
                 QStringLiteral("1: Delete, 2: Edit"));
        QCOMPARE(cell(0, Students)->text(QAccessible::Description), QStringLiteral("Press Enter"));
        QCOMPARE(cell(1, Retry)->text(QAccessible::Description), QStringLiteral("Press Enter"));
        QCOMPARE(cell(0, Retry)->text(QAccessible::Description), QString());
        // Only what the row offers is numbered, and a text's icons are numbered even alone.
        QCOMPARE(cell(1, Room)->text(QAccessible::Description),
                 QStringLiteral("1: Duplicate, 2: Results"));
        QCOMPARE(cell(0, Code)->text(QAccessible::Description),
                 QStringLiteral("1: Copy code, 2: Show to class"));
        env->translation.switchLang("lo");
        QCOMPARE(cell(0, Actions)->text(QAccessible::Name), QStringLiteral("ລຶບ, ແກ້ໄຂ"));
        QCOMPARE(cell(1, Room)->text(QAccessible::Name), QStringLiteral("ສຳເນົາ, ຜົນການສອບເສັງ"));
        QCOMPARE(cell(1, Code)->text(QAccessible::Description),
                 QStringLiteral("1: ສຳເນົາລະຫັດ, 2: ສະແດງໃຫ້ຫ້ອງຮຽນເບິ່ງ"));
    }

    // The digits count what the row offers; what it does not offer is pressed by nothing.
    void aRowOffersOnlyItsOwnActions() {
        press(1, Room, Qt::Key_1);
        press(0, Room, Qt::Key_1);
        press(0, Room, Qt::Key_2);
        press(0, Room, Qt::Key_3);  // a third it does not have
        press(0, Code, Qt::Key_2);
        press(0, Code, Qt::Key_Return);  // the code is no button
        QCOMPARE(pressed.size(), 4);
        QCOMPARE(pressed.at(0).name, QStringLiteral("Kham"));
        QCOMPARE(pressed.at(0).action, int(Duplicate));
        QCOMPARE(pressed.at(1).action, int(Remove));
        QCOMPARE(pressed.at(2).action, int(Results));
        QCOMPARE(pressed.at(3).column, int(Code));
        QCOMPARE(pressed.at(3).action, 1);
        QVERIFY(!table->activate(0, Room, Duplicate));
        QVERIFY(table->actionRect(0, Room, Duplicate).isEmpty());
        QVERIFY(!table->actionRect(1, Room, Duplicate).isEmpty());
        QCOMPARE(pressed.size(), 4);
        // Where the icons are drawn, a click presses them.
        ui::clickCell(table, 1, Room, Results);
        ui::clickCell(table, 0, Code, 0);
        QCOMPARE(pressed.size(), 6);
        QCOMPARE(pressed.at(4).action, int(Results));
        QCOMPARE(pressed.at(5).column, int(Code));
        QCOMPARE(pressed.at(5).action, 0);
    }

    // The keyboard's current cell is drawn so: a ring on it, nothing on the others.
    void theCurrentActionCellIsShown() {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QRect current = table->visualRect(table->model()->index(0, Room));
        const QRect other = table->visualRect(table->model()->index(1, Room));
        const QImage before = table->viewport()->grab().toImage();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, Room));
        QVERIFY(ui::waitUntil([&] { return table->hasFocus(); }));
        const QImage focused = table->viewport()->grab().toImage();
        QVERIFY(focused.copy(current) != before.copy(current));
        QCOMPARE(focused.copy(other), before.copy(other));
    }

    // A mouse resting on an icon is told what it does, in the language shown.
    void anIconsToolTipSaysWhatItDoes() {
        env->translation.switchLang("lo");
        const QRect results = table->actionRect(1, Room, Results);
        QVERIFY(!results.isEmpty());
        QHelpEvent help(QEvent::ToolTip, results.center(),
                        table->viewport()->mapToGlobal(results.center()));
        QCoreApplication::sendEvent(table->viewport(), &help);
        QVERIFY(ui::waitUntil([] { return QToolTip::isVisible(); }));
        QCOMPARE(QToolTip::text(), QStringLiteral("ຜົນການສອບເສັງ"));
        const QRect copy = table->actionRect(0, Code, 0);
        QHelpEvent onCopy(QEvent::ToolTip, copy.center(),
                          table->viewport()->mapToGlobal(copy.center()));
        QCoreApplication::sendEvent(table->viewport(), &onCopy);
        QVERIFY(ui::waitUntil([] { return QToolTip::text() == QStringLiteral("ສຳເນົາລະຫັດ"); }));
        QToolTip::hideText();
    }

    // A table of buttons and icons only takes the keyboard's focus too.
    void aTableOfActionsTakesFocus() {
        DataTable only;
        only.setColumns(
            {TableColumn::actions({{"edit", Qt::blue, "Edit"}}, [](const Json&, int) {})}, {});
        QCOMPARE(only.focusPolicy(), Qt::StrongFocus);
        DataTable texts;
        texts.setColumns({TableColumn::plain("Full name", [](const Json&) { return QString(); })},
                         {});
        QCOMPARE(texts.focusPolicy(), Qt::NoFocus);
    }

    void aHeaderWithAButtonReadsTheButton() {
        QCOMPARE(
            table->model()->headerData(Actions, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
            tx("Generate From"));
        QCOMPARE(
            table->model()->headerData(Name, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
            QStringLiteral("Full name"));
    }

    void everyActionIsReachedFromTheKeyboard() {
        press(0, Actions, Qt::Key_2);
        press(1, Actions, Qt::Key_1);
        press(1, Students, Qt::Key_Return);
        press(1, Retry, Qt::Key_Return);
        press(0, Present, Qt::Key_Space);
        QCOMPARE(pressed.size(), 5);
        QCOMPARE(pressed.at(0).name, QStringLiteral("Noy"));
        QCOMPARE(pressed.at(0).action, 1);
        QCOMPARE(pressed.at(1).name, QStringLiteral("Kham"));
        QCOMPARE(pressed.at(1).action, 0);
        QCOMPARE(pressed.at(2).column, int(Students));
        QCOMPARE(pressed.at(3).column, int(Retry));
        QCOMPARE(pressed.at(3).name, QStringLiteral("Kham"));
        QCOMPARE(pressed.at(4).column, int(Present));
    }
};

SORVANE_TEST_MAIN(TestTableAccess)
#include "test_table_access.moc"
