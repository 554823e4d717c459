#include "common/class_room_picker.h"

#include <QWidget>

#include "common/dialogs.h"
#include "common/form.h"
#include "common/records.h"

namespace {

// The records of `list` up to the first whose `key` is not text, and their names. The
// names before a bad record stay offered, as they were read; the bad one ends the list.
struct Named {
    Json records = Json::array();
    QStringList names;
    bool whole = true;
};

Named namedRecords(const Json& list, const char* key) {
    Named out;
    for (const Json& record : list) {
        const auto name = records::stringOf(record, key);
        if (!name) {
            out.whole = false;
            break;
        }
        out.records.push_back(record);
        out.names.append(*name);
    }
    return out;
}

}  // namespace

Json ClassRoomPicker::Choice::id() const { return record ? record->value("id", Json()) : Json(); }

ClassRoomPicker::ClassRoomPicker(Loads loads, QWidget* host, SameClassRoom same)
    : QObject(host), m_loads(std::move(loads)), m_host(host), m_same(same) {
    m_classRoomField = new DropdownField("Class Room", "Select Class Room");
    m_classRoomField->setObjectName(QStringLiteral("classRoomDropdown"));
    m_classRoomField->setValidator(notEmpty("Please select class room"));
    connect(m_classRoomField, &DropdownField::chosen, this, &ClassRoomPicker::listDataSubject);
    m_subjectField = new DropdownField("Subject", "Select Subject");
    m_subjectField->setObjectName(QStringLiteral("subjectDropdown"));
    m_subjectField->setValidator(notEmpty("Please select subject"));
    connect(m_subjectField, &DropdownField::chosen, this, &ClassRoomPicker::subjectChosen);
}

std::optional<Json> ClassRoomPicker::lastMatch(const Json& list, const char* key,
                                               const QString& name) {
    std::optional<Json> found;
    if (!list.is_array()) return found;
    for (const Json& record : list)
        if (records::stringOf(record, key) == name) found = record;
    return found;
}

ClassRoomPicker::Choice ClassRoomPicker::subject() const {
    const QString title = m_subjectField->value();
    // No choice finds nothing, not a subject whose title happens to be empty.
    if (title.isEmpty()) return {};
    return {title, lastMatch(m_subjects, "title", title)};
}

void ClassRoomPicker::listDataClassRoom() {
    m_loads.classRooms(this, QStringLiteral("Wrong List class room"), [this](const Json& list) {
        const Named named = namedRecords(list, "class_room_name");
        for (const Json& record : named.records) m_classRooms.push_back(record);
        m_classRoomNames += named.names;
        m_classRoomField->setItems(m_classRoomNames);
        if (!named.whole) throw records::WrongShape("a text was expected");
        Q_EMIT classRoomsLoaded();
    });
}

void ClassRoomPicker::listDataSubject(const QString& classRoomName) {
    // The subject chosen for another class room is none of this one's.
    if (m_same == SameClassRoom::ClearsSubject || classRoomName != m_classRoom.name)
        m_subjectField->setSelected(QString());
    chooseClassRoom(classRoomName);
    Q_EMIT classRoomChosen(m_classRoom);
    loadSubjects();
}

void ClassRoomPicker::subjectChosen() {
    // The drop-down holds the chosen title: the record is found from it.
    Q_EMIT chosen(m_classRoom, subject());
}

void ClassRoomPicker::preset(const QString& classRoomName, const QString& subjectTitle) {
    m_classRoomField->setSelected(classRoomName);
    chooseClassRoom(classRoomName);
    m_subjectField->setSelected(subjectTitle);
    loadSubjects();
}

void ClassRoomPicker::clear() {
    m_classRoom.name.clear();
    m_classRoomField->setSelected(QString());
    m_subjectField->setSelected(QString());
}

void ClassRoomPicker::chooseClassRoom(const QString& name) {
    m_subjectTitles.clear();
    m_subjectField->setItems(m_subjectTitles);
    m_classRoom.name = name;
    // A name that finds no record leaves the class room record as it was.
    if (auto record = lastMatch(m_classRooms, "class_room_name", name))
        m_classRoom.record = std::move(record);
}

void ClassRoomPicker::loadSubjects() {
    const dialogs::LoadingHandle loading = dialogs::Loading(m_host);
    const quint64 asked = ++m_subjectsAsked;
    // The loading dialog closes when the request ends, however it ends.
    m_loads.subjects(this, m_classRoom.id(), QStringLiteral("Wrong List subject"),
                     [this, loading, asked](const Json& list) {
                         // The subjects of a class room chosen before are none of this one's.
                         if (asked != m_subjectsAsked) return;
                         const Named named = namedRecords(list, "title");
                         m_subjects = named.records;
                         m_subjectTitles = named.names;
                         m_subjectField->setItems(m_subjectTitles);
                         if (!named.whole) throw records::WrongShape("a text was expected");
                         Q_EMIT subjectsLoaded();
                     });
}
