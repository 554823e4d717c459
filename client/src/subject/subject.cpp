#include "subject/subject.h"

#include <QHBoxLayout>
#include <QLabel>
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
#include "subject/requests.h"

namespace {

TextField* field(const char* objectName, TextField* f, Validator validator) {
    f->setObjectName(QString::fromLatin1(objectName));
    f->setValidator(std::move(validator));
    return f;
}

}  // namespace

Subject::Subject(QWidget* parent) : Screen("Subject", true, parent) {
    setObjectName(QStringLiteral("subject"));
    QVBoxLayout* column = theme::scrollPanel(content());

    m_addHeading = theme::heading(QString(), 24);
    column->addWidget(m_addHeading);
    column->addWidget(theme::divider(theme::lightBlue));
    m_classRoom = new DropdownField("Class Room", "Select Class Room");
    m_classRoom->setObjectName(QStringLiteral("classRoomDropdown"));
    m_classRoom->setValidator(notEmpty("Please select class room"));
    connect(m_classRoom, &DropdownField::chosen, this, [this](const QString& name) {
        m_classRoomName = name;
        m_selectClassRoom = name;
    });
    column->addWidget(m_classRoom);
    m_title =
        field("subjectTitle", new TextField("Input Subject"), notEmpty("Please enter subject"));
    column->addWidget(m_title);
    m_scoreClassRoom = field("scoreClassRoom", new TextField("Input score class room"),
                             notEmpty("Please enter score class room"));
    m_scoreActivity = field("scoreActivity", new TextField("Input score activity"),
                            notEmpty("Please enter score activity"));
    m_scoreExam =
        field("scoreExam", new TextField("Input score exam"), notEmpty("Please enter score exam"));
    auto* scores = new QHBoxLayout;
    scores->setSpacing(12);
    for (TextField* f : {m_scoreClassRoom, m_scoreActivity, m_scoreExam}) scores->addWidget(f, 1);
    column->addLayout(scores);
    m_editor.addField(m_classRoom);
    for (TextField* f : {m_title, m_scoreClassRoom, m_scoreActivity, m_scoreExam})
        m_editor.addField(f);
    QPushButton* button = theme::iconButton(QStringLiteral("add"), theme::blue);
    button->setObjectName(QStringLiteral("addButton"));
    m_editor.setButton(
        button, [this] { addSubject(); }, [this](qint64) { editSubject(); });
    column->addWidget(button);

    const ListSection list = addListSection(column, QStringLiteral("subjectTable"));
    m_editor.setListSection(list);
    tableListSubject();
    column->addStretch();

    retranslate();
    m_editor.redraw();
    listDataClassRoom();
    listDataSubject();
}

void Subject::tableListSubject() {
    auto ofClassRoom = [](QString (*text)(const Json&)) {
        return [text](const Json& r) { return text(subject::classRoomOf(r)); };
    };
    m_editor.table()->setColumns(
        {
            TableColumn::plain("Class room", ofClassRoom(classroom::nameOf)),
            TableColumn::plain("Subject", subject::titleOf),
            TableColumn::plain("Score class room", subject::scoreClassRoomOf, Qt::AlignCenter)
                .withHeaderContext("weight"),
            TableColumn::plain("Score activity", subject::scoreActivityOf, Qt::AlignCenter)
                .withHeaderContext("weight"),
            TableColumn::plain("Score exam", subject::scoreExamOf, Qt::AlignCenter)
                .withHeaderContext("weight"),
            TableColumn::button("Students", ofClassRoom(classroom::studentCountOf),
                                {QStringLiteral("person"), theme::blueGrey},
                                [](const Json& r, int) {
                                    services().navigator->push(
                                        routes::students(subject::classRoomOf(r)));
                                }),
            TableColumn::actions({{QStringLiteral("remove_circle"), theme::red, "Delete"},
                                  {QStringLiteral("edit"), theme::blue, "Edit"}},
                                 [this](const Json& r, int action) {
                                     if (action == 1) {
                                         selecteditSubject(r);
                                     } else if (const auto id = subject::idOf(r)) {
                                         deleteSubject(*id);
                                     }
                                 }),
        },
        config::subJectColumnWidths());
}

void Subject::retranslate() {
    m_addHeading->setText(tx("Add Subject"));
    m_editor.listHeading()->setText(tx("Item Subjects"));
    m_editor.redraw();
}

void Subject::clearForm() {
    for (TextField* f : {m_title, m_scoreClassRoom, m_scoreActivity, m_scoreExam}) f->clear();
    m_classRoomName.clear();
    m_selectClassRoom.clear();
    m_classRoom->setSelected(QString());
}

void Subject::listDataClassRoom() {
    // The drop-down needs the list: a 200 without one is as wrong as a wrong shape.
    classroom::listClassRooms(
        this, QStringLiteral("Wrong List class room"),
        [this](const Json& list) { classRoomsListed(list); }, api::EmptyList::Wrong);
}

void Subject::classRoomsListed(const Json& list) {
    // Appended, as the names of every load so far: a reload lists a class room twice.
    const QStringList names = m_classRoomNames + classroom::classRoomNames(list);
    m_listClassRoom = list;
    m_classRoomNames = names;
    m_classRoom->setItems(m_classRoomNames);
}

void Subject::listDataSubject() {
    subject::listSubjects(this, QStringLiteral("Wrong List subject"),
                          [this](const Json& list) { listed(list); });
}

subject::SubjectFields Subject::subjectFields() const {
    // The last class room of that name wins; with none, the field is left out.
    return {classroom::lastIdNamed(m_listClassRoom, m_classRoomName), m_title->text(),
            m_scoreClassRoom->text(), m_scoreActivity->text(), m_scoreExam->text()};
}

void Subject::addSubject() {
    subject::addSubject(this, subjectFields(), [this] {
        clearForm();
        listDataSubject();
    });
}

void Subject::editSubject() {
    subject::editSubject(this, m_editor.editedId(), subjectFields(), [this] {
        clearForm();
        listDataSubject();
        m_editor.finishEdit();
    });
}

void Subject::reappeared() { listDataSubject(); }

void Subject::deleteSubject(qint64 id) {
    subject::deleteSubject(this, id, [this, id] {
        listDataSubject();
        undo::offerRestore(this, "Subject deleted", QStringLiteral("subject"), id,
                           [this] { listDataSubject(); });
    });
}

void Subject::selecteditSubject(const Json& record) {
    const auto found = subject::readSubject(record);
    // A record that cannot fill the form leaves the form as it was.
    if (!found) return;
    m_title->setText(found->title);
    m_scoreClassRoom->setText(found->scoreClassRoom);
    m_scoreActivity->setText(found->scoreActivity);
    m_scoreExam->setText(found->scoreExam);
    m_classRoomName = found->classRoomName;
    m_selectClassRoom = found->classRoomName;
    m_classRoom->setSelected(m_selectClassRoom);
    m_editor.startEdit(found->id);
}
