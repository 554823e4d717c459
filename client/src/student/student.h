#pragma once

#include <optional>

#include "common/api.h"
#include "common/form.h"
#include "common/screen.h"

class DataTable;
class Overlay;
class QLabel;
class QPushButton;
class WaveSpinner;

// The students of one class room: typed in one by one, or imported from a spreadsheet
// that the server reads.
class Student : public Screen {
    Q_OBJECT
public:
    // `data` is the class room record the screen was opened with.
    explicit Student(Json data, QWidget* parent = nullptr);

    void listDataStudent();
    // Adds a student (the name is the one the rest of the system knows it by).
    void addClassRoom();
    void editStudent(qint64 id);
    void deleteStudent(qint64 id);
    void importExcel();
    void selecteditStudent(const Json& record);
    Overlay* seeFormatImport();
    Overlay* importError(const QString& message);

    const Json& data() const { return m_data; }
    bool editing() const { return m_editing; }
    qint64 editingId() const { return m_idEdit; }
    const std::optional<Json>& listStudent() const { return m_list; }
    DataTable* table() const { return m_table; }

protected:
    void retranslate() override;

private:
    void submit();
    void redraw();
    void listed(const Json& list);
    void tableListStudent();
    api::Form withStudentFields(api::Form form) const;

    const Json m_data;
    TextField* m_code;
    TextField* m_firstName;
    TextField* m_lastName;
    FormGroup m_form;
    QPushButton* m_button;
    QPushButton* m_import;
    QPushButton* m_seeFormat;
    QLabel* m_addHeading;
    QLabel* m_listHeading;
    WaveSpinner* m_spinner;
    DataTable* m_table;

    bool m_editing = false;
    qint64 m_idEdit = 0;
    std::optional<Json> m_list;
};
