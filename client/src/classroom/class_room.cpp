#include "classroom/class_room.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/routes.h"
#include "classroom/requests.h"
#include "common/data_table.h"
#include "common/navigator.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/undo.h"
#include "common/wave_spinner.h"
#include "config/config.h"

ClassRoom::ClassRoom(QWidget* parent) : Screen("Class room", true, parent) {
    setObjectName(QStringLiteral("classRoom"));
    QVBoxLayout* column = theme::scrollPanel(content());

    m_addHeading = theme::heading(QString(), 24);
    column->addWidget(m_addHeading);
    column->addWidget(theme::divider(theme::lightBlue));
    m_className = new TextField("Input class room");
    m_className->setObjectName(QStringLiteral("className"));
    m_className->setValidator(notEmpty("Please enter class room"));
    m_editor.addField(m_className);
    column->addWidget(m_className);
    QPushButton* button = theme::iconButton(QStringLiteral("add"), theme::blue);
    button->setObjectName(QStringLiteral("addButton"));
    m_editor.setButton(
        button, [this] { addClassRoom(); }, [this](qint64 id) { editClassRoom(id); });
    column->addWidget(button);
    // Enter in the name does what the button does, as on the login form.
    connect(m_className->input(), &QLineEdit::returnPressed, button, &QPushButton::click);

    m_editor.setListSection(addListSection(column, QStringLiteral("classRoomTable")));
    tableListClassRoom();
    column->addStretch();

    retranslate();
    m_editor.redraw();
    listDataClassRoom();
}

void ClassRoom::tableListClassRoom() {
    m_editor.table()->setColumns(
        {
            TableColumn::plain("Class room", classroom::nameOf),
            TableColumn::button(
                "Students", classroom::studentCountOf, {QStringLiteral("person"), theme::blueGrey},
                [](const Json& r, int) { services().navigator->push(routes::students(r)); }),
            TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                                  {QStringLiteral("edit"), theme::blue, "Edit"}},
                                 [this](const Json& r, int action) {
                                     if (action == 0) {
                                         if (const auto id = classroom::integerIdOf(r))
                                             deleteDataClassRoom(*id);
                                     } else if (const auto room = classroom::readClassRoomName(r)) {
                                         selecteditClassRoom(room->id, room->name);
                                     }
                                 }),
        },
        config::classRoomColumnWidths());
}

void ClassRoom::retranslate() {
    m_addHeading->setText(tx("Add Class Room"));
    m_editor.listHeading()->setText(tx("Item Class Room"));
    m_editor.redraw();
}

void ClassRoom::listDataClassRoom() {
    classroom::listClassRooms(this, QStringLiteral("Wrong List class room"),
                              [this](const Json& list) { listed(list); });
}

void ClassRoom::reappeared() { listDataClassRoom(); }

void ClassRoom::addClassRoom() {
    classroom::addClassRoom(this, m_className->text(), [this](const Json& record) {
        m_editor.insertFirst(record);
        m_className->clear();
    });
}

void ClassRoom::editClassRoom(qint64 id) {
    classroom::editClassRoom(this, id, m_className->text(), [this] {
        m_className->clear();
        listDataClassRoom();
        m_editor.finishEdit();
    });
}

void ClassRoom::deleteDataClassRoom(qint64 id) {
    classroom::deleteClassRoom(this, id, [this, id] {
        listDataClassRoom();
        undo::offerRestore(this, "Class room deleted", QStringLiteral("classroom"), id,
                           [this] { listDataClassRoom(); });
    });
}

void ClassRoom::selecteditClassRoom(qint64 id, const QString& name) {
    m_className->setText(name);
    m_editor.startEdit(id);
}
