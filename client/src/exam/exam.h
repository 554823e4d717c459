#pragma once

#include <QDateTime>
#include <QStringList>
#include <optional>

#include "common/api.h"
#include "common/class_room_picker.h"
#include "common/form.h"
#include "common/screen.h"
#include "exam/room_requests.h"

class DataTable;
class DateTimeField;
class QLabel;
class QPushButton;
class QToolButton;

// The teacher's exam rooms: a form that schedules one for a subject, with its times and
// its exam code, and the table of exam rooms from which the question editor opens.
class Exam : public Screen {
    Q_OBJECT
public:
    explicit Exam(QWidget* parent = nullptr);

    void listDataExam();
    void deleteExamRoom(const Json& record);
    void selecteditExam(const Json& record);

    qint64 editingId() const { return m_idEdit; }
    QString examCode() const;
    QString totalTime() const;
    QString classRoomName() const { return m_picker->classRoom().name; }
    QString subjectTitle() const { return m_picker->subject().name; }
    const QStringList& classRoomNames() const { return m_picker->classRoomNames(); }
    const QStringList& subjectTitles() const { return m_picker->subjectTitles(); }
    const Json& listExam() const { return m_listExam; }
    DataTable* table() const { return m_table; }

protected:
    void retranslate() override;

private:
    void creatExamRoom();
    void editExamRoom();
    void duplicateExam(const Json& record);
    void codeGenerateRandomString();
    void totalTimeExam();
    void resetAllFieldToNull();
    // Opens the question editor above this screen.
    void openQuestion(const Json& examRoom, const QString& subjectTitle,
                      const QString& classRoomName);
    // The row actions of an exam room: remove and edit while its end lies at least a whole
    // minute ahead, only duplicate after that.
    bool isOpen(const Json& examRoom) const;
    void buildForm(class QVBoxLayout* column);
    void submit();
    void redraw();
    void toggleForm();
    void tableListExam();
    // A row action of the table's last column (RowAction in exam.cpp).
    void rowAction(const Json& record, int action);
    // Draws the row actions again when the next open room stops being open.
    void planActionsChange();
    void copyCode(const Json& record);
    // The code, the page's address and its QR code, full screen for the class room.
    void showToClass(const Json& record);
    // False for a row action that follows the last one within a double click.
    bool rowActionTaken();
    std::optional<Json> subjectId() const;
    examroom::Fields examFields() const;

    QWidget* m_formBlock;
    QDateTime m_lastRowAction;
    QLabel* m_formHeading;
    ClassRoomPicker* m_picker;
    DateTimeField* m_start;
    DateTimeField* m_end;
    TextField* m_totalTime;
    TextField* m_code;
    FormGroup m_form;
    QPushButton* m_button;
    QLabel* m_listHeading;
    QToolButton* m_toggle;
    DataTable* m_table;

    Json m_listExam = Json::array();
    bool m_formVisible = true;
    qint64 m_idEdit = 0;
    quint64 m_listRequest = 0;  // the latest api/listexam; older answers are dropped
    quint64 m_actionsPlan = 0;  // the latest planned change of the row actions
};
