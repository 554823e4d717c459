#include "common/record_editor.h"

#include <QPushButton>

#include "common/data_table.h"
#include "common/records.h"
#include "common/translation.h"
#include "common/wave_spinner.h"

RecordEditor::RecordEditor(const char* addKey, const char* editKey)
    : m_addKey(addKey), m_editKey(editKey) {}

void RecordEditor::setButton(QPushButton* button, std::function<void()> onAdd,
                             std::function<void(qint64)> onEdit) {
    m_button = button;
    m_onAdd = std::move(onAdd);
    m_onEdit = std::move(onEdit);
    QObject::connect(button, &QPushButton::clicked, button, [this] { submit(); });
}

void RecordEditor::setListSection(const ListSection& section) { m_section = section; }

void RecordEditor::showList(const Json& list) {
    m_list = list;
    if (m_section.table) m_section.table->setRecords(*m_list);
    redraw();
}

void RecordEditor::insertFirst(const Json& record) {
    if (!m_list) throw records::WrongShape("no list to show the record in");
    m_list->insert(m_list->begin(), record);
    if (m_section.table) m_section.table->setRecords(*m_list);
    redraw();
}

void RecordEditor::startEdit(qint64 id) {
    m_editing = true;
    m_editedId = id;
    redraw();
}

void RecordEditor::finishEdit() {
    m_editing = false;
    redraw();
}

void RecordEditor::redraw() {
    if (m_section.spinner) m_section.spinner->setVisible(!m_list);
    if (m_section.table) m_section.table->setVisible(m_list.has_value());
    if (m_button) m_button->setText(tx(m_editing ? m_editKey : m_addKey));
}

void RecordEditor::submit() {
    if (!m_form.validate()) return;
    if (m_editing) {
        if (m_onEdit) m_onEdit(m_editedId);
    } else if (m_onAdd) {
        m_onAdd();
    }
}
