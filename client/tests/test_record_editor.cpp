#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "common/data_table.h"
#include "common/record_editor.h"
#include "common/records.h"
#include "common/wave_spinner.h"
#include "test_env.h"

// The edit state that the add/edit screens hold: which request the button sends, what the
// list section shows, and the button's label.
class TestRecordEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<RecordEditor> editor;
    TextField* name = nullptr;
    QPushButton* button = nullptr;
    QStringList sent;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->translation.switchLang("en");
        sent.clear();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        editor = std::make_unique<RecordEditor>("Add", "Edit");
        name = new TextField("Input class room");
        name->setValidator(notEmpty("Please enter class room"));
        editor->addField(name);
        column->addWidget(name);
        button = new QPushButton;
        editor->setButton(
            button, [this] { sent << "add"; },
            [this](qint64 id) { sent << QStringLiteral("edit %1").arg(id); });
        column->addWidget(button);
        editor->setListSection(addListSection(column, QStringLiteral("table")));
        editor->table()->setColumns(
            {TableColumn::plain("Class room", [](const Json& r) { return cellValue(r, "n"); })},
            {});
        editor->redraw();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        window.reset();
        editor.reset();
        env.reset();
    }

    void theButtonAddsOrEditsOnlyAValidForm() {
        QCOMPARE(button->text(), QStringLiteral("Add"));
        ui::click(button);
        QCOMPARE(name->errorText(), QStringLiteral("Please enter class room"));
        ui::type(name, "5A");
        ui::click(button);
        editor->startEdit(42);
        QCOMPARE(button->text(), QStringLiteral("Edit"));
        ui::click(button);
        editor->startEdit(43);  // another row's edit switches to it
        ui::click(button);
        editor->finishEdit();
        QCOMPARE(button->text(), QStringLiteral("Add"));
        ui::click(button);
        QCOMPARE(sent, (QStringList{"add", "edit 42", "edit 43", "add"}));
        QCOMPARE(editor->editedId(), 43);  // kept until the next edit
        env->translation.switchLang("lo");
        editor->redraw();
        QCOMPARE(button->text(), tx("Add"));
    }

    void theSpinnerStandsInUntilAListHasLoaded() {
        auto* spinner = window->findChild<WaveSpinner*>();
        QVERIFY(spinner->isVisible());
        QVERIFY(!editor->table()->isVisible());
        // With nowhere to show it, a new record is refused.
        QVERIFY_THROWS_EXCEPTION(records::WrongShape, editor->insertFirst(Json{{"n", "x"}}));
        editor->showList(Json::parse(R"([{"n": "5A"}, {"n": "6B"}])"));
        QVERIFY(!spinner->isVisible());
        QVERIFY(editor->table()->isVisible());
        editor->insertFirst(Json{{"n", "4C"}});
        QCOMPARE(ui::rows(editor->table()), (QList<QStringList>{{"4C"}, {"5A"}, {"6B"}}));
        QCOMPARE(editor->list()->size(), 3u);
        editor->showList(Json::array());
        QCOMPARE(editor->table()->rowCount(), 0);
        QVERIFY(editor->table()->isVisible());
    }
};

SORVANE_TEST_MAIN(TestRecordEditor)
#include "test_record_editor.moc"
