#pragma once

#include <optional>

#include "common/api.h"
#include "common/form.h"
#include "common/record_editor.h"
#include "common/screen.h"

class DataTable;
class QLabel;
class QPushButton;
class WaveSpinner;

// The teacher's class rooms: one add/edit form above the table of class rooms, from
// which the students of a class room open.
class ClassRoom : public Screen {
    Q_OBJECT
public:
    explicit ClassRoom(QWidget* parent = nullptr);

    bool editing() const { return m_editor.editing(); }
    qint64 editingId() const { return m_editor.editedId(); }
    const std::optional<Json>& listClassRoom() const { return m_editor.list(); }
    DataTable* table() const { return m_editor.table(); }

protected:
    void retranslate() override;
    // Back from a class room's students: the counts may have changed.
    void reappeared() override;

private:
    // The suite reloads the list as the screen's return would.
    friend class TestClassRoom;
    // The table benchmark hands the screen list answers as they arrive.
    friend struct TablesBench;

    void listDataClassRoom();
    void addClassRoom();
    void editClassRoom(qint64 id);
    void deleteDataClassRoom(qint64 id);
    void selecteditClassRoom(qint64 id, const QString& name);
    void tableListClassRoom();
    // What a list answer does: the list becomes the table's rows.
    void listed(const Json& list) { m_editor.showList(list); }

    TextField* m_className;
    QLabel* m_addHeading;
    RecordEditor m_editor{"Add", "Edit"};
};
