#pragma once

#include <optional>

#include "common/api.h"
#include "common/form.h"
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

    void listDataClassRoom();
    void addClassRoom();
    void editClassRoom(qint64 id);
    void deleteDataClassRoom(qint64 id);
    void selecteditClassRoom(qint64 id, const QString& name);

    bool editing() const { return m_editing; }
    qint64 editingId() const { return m_idEdit; }
    const std::optional<Json>& listClassRoom() const { return m_list; }
    DataTable* table() const { return m_table; }

protected:
    void retranslate() override;

private:
    void submit();
    void redraw();
    void listed(const Json& list);
    void tableListClassRoom();

    TextField* m_className;
    FormGroup m_form;
    QPushButton* m_button;
    QLabel* m_addHeading;
    QLabel* m_itemHeading;
    WaveSpinner* m_spinner;
    DataTable* m_table;

    bool m_editing = false;
    qint64 m_idEdit = 0;
    std::optional<Json> m_list;
};
