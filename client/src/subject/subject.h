#pragma once

#include <QStringList>
#include <optional>

#include "common/api.h"
#include "common/form.h"
#include "common/screen.h"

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

    void listDataClassRoom();
    void listDataSubject();
    void addSubject();
    void editSubject();
    void deleteSubject(qint64 id);
    void selecteditSubject(const Json& record);

    bool editing() const { return m_editing; }
    qint64 editingId() const { return m_idEdit; }
    QString selectedClassRoom() const { return m_selectClassRoom; }
    const std::optional<Json>& listSubject() const { return m_listSubject; }
    const QStringList& classRoomNames() const { return m_classRoomNames; }
    DataTable* table() const { return m_table; }

protected:
    void retranslate() override;

private:
    void submit();
    void redraw();
    void classRoomsListed(const Json& list);
    void listed(const Json& list);
    void clearForm();
    void tableListSubject();
    api::Form subjectFields() const;

    DropdownField* m_classRoom;
    TextField* m_title;
    TextField* m_scoreClassRoom;
    TextField* m_scoreActivity;
    TextField* m_scoreExam;
    FormGroup m_form;
    QPushButton* m_button;
    QLabel* m_addHeading;
    QLabel* m_itemHeading;
    WaveSpinner* m_spinner;
    DataTable* m_table;

    // The class room name input: written by the drop-down and by "edit", read by the
    // id lookup. It is not shown on its own.
    QString m_classRoomName;
    QString m_selectClassRoom;
    bool m_editing = false;
    qint64 m_idEdit = 0;
    std::optional<Json> m_listSubject;
    Json m_listClassRoom = Json::array();
    QStringList m_classRoomNames;
};
