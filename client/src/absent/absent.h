#pragma once

#include <QHash>
#include <QRect>
#include <QStringList>
#include <optional>

#include "absent/attendance_sheet.h"
#include "common/api.h"
#include "common/class_room_picker.h"
#include "common/keyed_sender.h"
#include "common/screen.h"

class DataTable;
class DropdownField;
class QLabel;

// Today's attendance of one subject: the teacher picks a class room and one of its
// subjects, has the server make the day's list, and ticks for each student whether he or
// she came and, if not, whether the absence has a reason.
class Absent : public Screen {
    Q_OBJECT
public:
    explicit Absent(QWidget* parent = nullptr);

    void listDataStudent(const ClassRoomPicker::Choice& subject);
    void checkGenerateDate(const Json& students);
    // The teacher's tick of "came": the screen shows it at once and sends it behind.
    void markAbsent(const Json& student, bool value);
    void openHistory(const Json& student);

    const QStringList& classRoomNames() const { return m_picker->classRoomNames(); }
    const QStringList& subjectTitles() const { return m_picker->subjectTitles(); }
    const Json& selectedClassRoomId() const { return m_classRoomId; }
    const Json& selectedSubjectId() const { return m_subjectId; }
    const Json& listStudent() const { return m_listStudent; }
    const Json& listAbsent() const { return m_sheet.rows(); }
    bool generated() const { return m_sheet.generated(); }
    std::optional<bool> present(qint64 studentId) const { return m_sheet.present(studentId); }
    std::optional<bool> reason(qint64 studentId) const { return m_sheet.reason(studentId); }
    DataTable* table() const { return m_table; }
    // The list button of the table's header: its text, and where it is drawn in the
    // header's coordinates.
    QString listButtonText() const;
    QRect listButtonRect() const;
    // The notice of a change the server refused; hidden while there is none.
    QLabel* notice() const { return m_notice; }
    DropdownField* classRoomDropdown() const { return m_picker->classRoomField(); }
    DropdownField* subjectDropdown() const { return m_picker->subjectField(); }

protected:
    void retranslate() override;

private:
    void classRoomChosen(const ClassRoomPicker::Choice& classRoom);
    void tableListStudent();
    void redraw();
    void editFailed(const QString& studentName);
    void hideNotice();
    void generateDate();
    void deleteGenerateDate();
    // The requests behind the two boxes. A student's changes are sent one at a time (see
    // markAbsent); a refused one reloads the list from the server and says so on screen.
    void editAbsent(bool value, const Json& student);
    void editAbsentReason(bool value, const Json& student);
    // What the "Check Name" and "Reason" cells of a student show: a box and its value, or
    // nothing.
    std::optional<bool> checkBoxField(const Json& student) const;
    std::optional<bool> checkBoxFieldReason(const Json& student) const;
    // The boxes' fill: blue while pressed, hovered or focused, red otherwise.
    static QColor getColor(bool active);
    void markReason(const Json& student, bool value);
    // The list button of the table's header: generate or remove, by the generated flag.
    void pressListButton();

    ClassRoomPicker* m_picker;
    QWidget* m_listBlock;
    QLabel* m_heading;
    QLabel* m_listHeading;
    QLabel* m_notice;
    DataTable* m_table;

    Json m_classRoomId;
    QString m_classRoomName;
    Json m_subjectId;
    QString m_subjectTitle;
    Json m_listStudent = Json::array();
    AttendanceSheet m_sheet;

    KeyedSender m_ownSender;  // only without the app's (services().markSaves)
    KeyedSender& m_sender;    // no resends: a change that fails is told
    QString m_failedName;     // the student of the last refused change
};
