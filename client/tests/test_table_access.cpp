#include <QAccessible>
#include <QAccessibleTableInterface>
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

enum Col { Name, Students, Actions, Retry, Present };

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
            },
            {});
        column->addWidget(table);
        table->setRecords(Json::parse(R"([
            {"name": "Noy", "count": 3, "sum": 17, "here": true},
            {"name": "Kham", "count": 0, "sum": null, "here": false}])"));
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
        env->translation.switchLang("lo");
        QCOMPARE(cell(0, Actions)->text(QAccessible::Name), QStringLiteral("ລຶບ, ແກ້ໄຂ"));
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
