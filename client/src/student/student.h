#pragma once

#include <optional>

#include "common/form.h"
#include "common/record_editor.h"
#include "common/screen.h"
#include "student/requests.h"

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
    // The largest file the server imports (docs/api.md, api/importcsv).
    static constexpr qint64 kMaxImportBytes = 10 * 1024 * 1024;

    // `data` is the class room record the screen was opened with.
    explicit Student(Json data, QWidget* parent = nullptr);

    Overlay* seeFormatImport();
    Overlay* importError(const QString& message);

    const Json& data() const { return m_data; }
    bool editing() const { return m_editor.editing(); }
    qint64 editingId() const { return m_editor.editedId(); }
    const std::optional<Json>& listStudent() const { return m_editor.list(); }
    DataTable* table() const { return m_editor.table(); }

protected:
    void retranslate() override;

private:
    // The suites start these as the buttons and the list's reload would.
    friend class TestStudent;
    friend class TestFeedback;
    // The table benchmark hands the screen list answers as they arrive.
    friend struct TablesBench;

    void listDataStudent();
    void importExcel();
    // Adds a student (the name is the one the rest of the system knows it by).
    void addClassRoom();
    void editStudent(qint64 id);
    void deleteStudent(qint64 id);
    void selecteditStudent(const Json& record);
    void tableListStudent();
    // The form's inputs as typed, for the class room the screen was opened with.
    student::StudentFields studentFields() const;
    // What a list answer does: the list becomes the table's rows.
    void listed(const Json& list) { m_editor.showList(list); }

    const Json m_data;
    TextField* m_code;
    TextField* m_firstName;
    TextField* m_lastName;
    QPushButton* m_import;
    QPushButton* m_seeFormat;
    QLabel* m_addHeading;
    RecordEditor m_editor{"Add Student", "Edit Student"};
};
