#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

#include "common/form.h"
#include "common/json_util.h"
#include "common/list_section.h"

class QPushButton;

// The edit state of an add/edit screen: one form above the list of its records. It owns
// the form's fields (for validation), the list section (heading, spinner, table), the
// editing flag with the edited record's id, and the loaded list; the screen keeps its
// inputs and its requests.
//
//   m_editor.addField(m_name);
//   m_editor.setButton(button, [this] { addX(); }, [this](qint64 id) { editX(id); });
//   m_editor.setListSection(addListSection(column, "xTable"));
//   ... a list answer:    m_editor.showList(list);
//   ... an edit button:   m_editor.startEdit(id);
//   ... an edit answer:   m_editor.finishEdit();
class RecordEditor {
public:
    // The button's labels while adding and while editing, as English keys.
    RecordEditor(const char* addKey, const char* editKey);

    void addField(Field* field) { m_form.add(field); }
    // Pressing the button validates the form; when every field passes it runs `onEdit` with
    // the edited id while editing, and `onAdd` otherwise.
    void setButton(QPushButton* button, std::function<void()> onAdd,
                   std::function<void(qint64 id)> onEdit);
    void setListSection(const ListSection& section);

    QPushButton* button() const { return m_button; }
    DataTable* table() const { return m_section.table; }
    QLabel* listHeading() const { return m_section.heading; }

    bool editing() const { return m_editing; }
    qint64 editedId() const { return m_editedId; }
    // Absent until the first list has loaded; the spinner stands in for the table until then.
    const std::optional<Json>& list() const { return m_list; }

    // The list loaded from the server becomes the shown list.
    void showList(const Json& list);
    // Puts a new record at the top of the shown list, without a reload. Throws
    // records::WrongShape when no list has loaded, as there is nowhere to show it.
    void insertFirst(const Json& record);
    // Editing continues until finishEdit(); choosing another record switches to it.
    void startEdit(qint64 id);
    void finishEdit();

    // Shows the spinner or the table and labels the button by the editing state.
    void redraw();
    void submit();

private:
    FormGroup m_form;
    QPushButton* m_button = nullptr;
    ListSection m_section{nullptr, nullptr, nullptr};
    const char* m_addKey;
    const char* m_editKey;
    std::function<void()> m_onAdd;
    std::function<void(qint64)> m_onEdit;
    bool m_editing = false;
    qint64 m_editedId = 0;
    std::optional<Json> m_list;
};
