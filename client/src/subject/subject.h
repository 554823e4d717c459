#pragma once

#include <QStringList>
#include <optional>

#include "common/form.h"
#include "common/record_editor.h"
#include "common/screen.h"
#include "subject/requests.h"

class DataTable;
class QLabel;
class QPushButton;
class WaveSpinner;

// The subjects of the teacher's class rooms, each with its three score weights, and the
// way to the students of a subject's class room.
class Subject : public Screen {
    Q_OBJECT
public:
    explicit Subject(QWidget* parent = nullptr);

    bool editing() const { return m_editor.editing(); }
    qint64 editingId() const { return m_editor.editedId(); }
    const std::optional<Json>& listSubject() const { return m_editor.list(); }
    const QStringList& classRoomNames() const { return m_classRoomNames; }
    DataTable* table() const { return m_editor.table(); }

protected:
    void retranslate() override;
    // Back from a class room's students: the counts may have changed.
    void reappeared() override;

private:
    // The suite fills the form from records no table row would hold.
    friend class TestSubject;
    // The table benchmark hands the screen list answers as they arrive.
    friend struct TablesBench;

    void listDataSubject();
    void selecteditSubject(const Json& record);
    void listDataClassRoom();
    void addSubject();
    void editSubject();
    void deleteSubject(qint64 id);
    void classRoomsListed(const Json& list);
    void clearForm();
    void tableListSubject();
    // What a list answer does: the list becomes the table's rows.
    void listed(const Json& list) { m_editor.showList(list); }
    // The form's inputs as typed, with the id of the chosen class room.
    subject::SubjectFields subjectFields() const;

    DropdownField* m_classRoom;
    TextField* m_title;
    TextField* m_scoreClassRoom;
    TextField* m_scoreActivity;
    TextField* m_scoreExam;
    QLabel* m_addHeading;
    RecordEditor m_editor{"Add", "Edit"};

    // The class room name input: written by the drop-down and by "edit", read by the
    // id lookup. It is not shown on its own.
    QString m_classRoomName;
    QString m_selectClassRoom;
    Json m_listClassRoom = Json::array();
    QStringList m_classRoomNames;
};
