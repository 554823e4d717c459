#include "classroom/class_room.h"

#include "app/routes.h"
#include "classroom/requests.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/console.h"
#include "common/data_table.h"
#include "common/navigator.h"
#include "common/records.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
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
    m_form.add(m_className);
    column->addWidget(m_className);
    m_button = theme::iconButton(QStringLiteral("add"), theme::blue);
    m_button->setObjectName(QStringLiteral("addButton"));
    connect(m_button, &QPushButton::clicked, this, &ClassRoom::submit);
    column->addWidget(m_button);

    const ListSection list = addListSection(column, QStringLiteral("classRoomTable"));
    m_itemHeading = list.heading;
    m_spinner = list.spinner;
    m_table = list.table;
    tableListClassRoom();
    column->addStretch();

    retranslate();
    redraw();
    listDataClassRoom();
}

void ClassRoom::tableListClassRoom() {
    m_table->setColumns(
        {
            TableColumn::plain("Class room",
                               [](const Json& r) { return cellValue(r, "class_room_name"); }),
            TableColumn::button(
                "Students", [](const Json& r) { return cellValue(r, "count_student"); },
                {QStringLiteral("person"), theme::blueGrey},
                [](const Json& r, int) { services().navigator->push(routes::students(r)); }),
            TableColumn::actions({{QStringLiteral("remove_circle"), theme::red},
                                  {QStringLiteral("edit"), theme::blue}},
                                 [this](const Json& r, int action) {
                                     const auto id = records::integerId(r);
                                     if (!id) return;
                                     if (action == 0) {
                                         deleteDataClassRoom(*id);
                                     } else if (const auto name =
                                                    records::stringOf(r, "class_room_name")) {
                                         selecteditClassRoom(*id, *name);
                                     }
                                 }),
        },
        config::classRoomColumnWidths());
}

void ClassRoom::retranslate() {
    m_addHeading->setText(tx("Add Class Room"));
    m_itemHeading->setText(tx("Item Class Room"));
    m_button->setText(m_editing ? tx("Edit") : tx("Add"));
}

void ClassRoom::redraw() {
    m_spinner->setVisible(!m_list);
    m_table->setVisible(m_list.has_value());
    m_button->setText(m_editing ? tx("Edit") : tx("Add"));
}

void ClassRoom::submit() {
    if (!m_form.validate()) return;
    if (m_editing)
        editClassRoom(m_idEdit);
    else
        addClassRoom();
}

void ClassRoom::listDataClassRoom() {
    classroom::listClassRooms(this, QStringLiteral("Wrong List class room"),
                              [this](const Json& list) { listed(list); });
}

void ClassRoom::listed(const Json& list) {
    m_list = list;
    m_table->setRecords(*m_list);
    redraw();
}

void ClassRoom::addClassRoom() {
    const api::Form form = api::Form::withTeacher().add(QStringLiteral("class_room_name"),
                                                        json::toStd(m_className->text()));
    api::post(this, QStringLiteral("api/addclassroom"), form, [this](const api::Reply& r) {
        api::whenOk(r, QStringLiteral("Wrong add class room"), [&] {
            records::requireRecord(r.body);
            // With no list loaded there is nowhere to show the new class room.
            if (!m_list) throw records::WrongShape("no class room list");
            m_list->insert(m_list->begin(), r.body);
            m_className->clear();
            m_table->setRecords(*m_list);
            redraw();
        });
    });
}

void ClassRoom::editClassRoom(qint64 id) {
    const api::Form form =
        api::Form::withTeacher()
            .add(QStringLiteral("class_room_name"), json::toStd(m_className->text()))
            .add(QStringLiteral("id"), id);
    api::post(this, QStringLiteral("api/editclassroom"), form, [this](const api::Reply& r) {
        api::whenOk(r, QStringLiteral("Wrong edit class room"), [&] {
            m_className->clear();
            listDataClassRoom();
            m_editing = false;
            redraw();
        });
    });
}

void ClassRoom::deleteDataClassRoom(qint64 id) {
    const api::Form form = api::Form::withTeacher().add(QStringLiteral("id"), id);
    api::post(this, QStringLiteral("api/deleteclassroom"), form, [this](const api::Reply& r) {
        api::whenOk(r, QStringLiteral("Wrong delete class room"), [&] {
            console::write(json::textOf(r.body));
            listDataClassRoom();
        });
    });
}

void ClassRoom::selecteditClassRoom(qint64 id, const QString& name) {
    m_className->setText(name);
    m_editing = true;
    m_idEdit = id;
    redraw();
}
