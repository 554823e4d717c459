#pragma once

#include <QHash>
#include <QStringList>
#include <array>
#include <optional>

#include "common/api.h"
#include "common/class_room_picker.h"
#include "common/screen.h"
#include "report/report_sheet.h"

struct CellMedia;
class DataTable;
class DropdownField;
class QLabel;
class QPushButton;
class QWidget;

// For one class room and one subject: every student of the class room with the three
// sums that the server works out (class-room, activity and exam score) and their total,
// which the teacher can save as a spreadsheet or a PDF, or print.
class Report : public Screen {
    Q_OBJECT
public:
    // The three sums, in the order of their columns.
    enum Sum { ClassRoomSum, ActivitySum, ExamSum };
    // Where a sum stands: on its way, arrived, or failed (its column offers a retry).
    enum class SumState { Loading, Arrived, Failed };

    explicit Report(QWidget* parent = nullptr);

    void listDataStudent(const ClassRoomPicker::Choice& subject);
    void listScoreClassRoom(const Json& students);
    void listScoreActivity(const Json& students);
    void listScoreExam(const Json& students);
    // Sends a failed sum again, for the students and subject on screen.
    void retrySum(Sum sum);
    // The total of three sum values: each a JSON integer or a string of a decimal integer,
    // added; "null" when one of them is neither.
    static QString scoreGPA(const Json& classRoom, const Json& activity, const Json& exam);

    // The report as shown, with its heading, for the exports.
    ReportSheet reportSheet() const;
    void exportExcel();
    void exportPdf();
    void printReport();

    const QStringList& classRoomNames() const { return m_picker->classRoomNames(); }
    const QStringList& subjectTitles() const { return m_picker->subjectTitles(); }
    std::optional<Json> selectedClassRoomId() const { return m_classRoomId; }
    std::optional<Json> selectedSubjectId() const { return m_subjectId; }
    const Json& listStudent() const { return m_listStudent; }
    SumState sumState(Sum sum) const;
    // Whether every sum has arrived.
    bool complete() const;
    // Whether the table is shown with every sum in it: only then is it saved or printed.
    bool exportable() const;
    DataTable* table() const { return m_table; }

protected:
    void retranslate() override;

private:
    struct SumTable {
        // Absent until it arrives; then each student id's text to the value, for lookups
        // that stay quick in a large class.
        std::optional<QHash<QString, Json>> table;
        bool failed = false;
    };
    void classRoomChosen(const ClassRoomPicker::Choice& classRoom);
    void sendSum(Sum sum, const Json& students);
    void redraw();
    void tableItem();
    CellMedia sumCell(Sum sum, const Json& row) const;
    CellMedia totalCell(const Json& row) const;
    Json sumValue(Sum sum, const Json& student) const;
    QString exportName(const QString& suffix) const;
    void saved(bool ok, const QString& error);

    ClassRoomPicker* m_picker;
    QLabel* m_chooseHeading;
    QLabel* m_listHeading;
    QWidget* m_listDivider;
    QWidget* m_exports;
    QPushButton* m_excelButton;
    QPushButton* m_pdfButton;
    QPushButton* m_printButton;
    DataTable* m_table;

    std::optional<Json> m_classRoomId;
    std::optional<Json> m_subjectId;
    QString m_classRoomName;  // as chosen, for the report's heading
    QString m_subjectTitle;
    Json m_subjectRecord;  // the chosen subject, for its weights
    Json m_listStudent = Json::array();
    std::array<SumTable, 3> m_sums;
    // Counts the subject choices: a sum that answers for an earlier choice is dropped,
    // so that one subject's scores never fill another's table.
    int m_generation = 0;
};
