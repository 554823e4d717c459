#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "activity/activity_histort.h"
#include "activity/activity_state.h"
#include "common/api.h"
#include "common/class_room_picker.h"
#include "common/form.h"
#include "common/keyed_sender.h"
#include "common/screen.h"
#include "common/send_journal.h"

class DataTable;
struct TableColumn;
class QLabel;
class QPushButton;

// Activity and homework scores of a class room's students for one subject and activity,
// and, for the question-and-answer activity (id 1), a random pick of the student who is
// to answer with a one-digit score per answer.
class Activity : public Screen {
    Q_OBJECT
public:
    explicit Activity(QWidget* parent = nullptr);

    // Requests.
    void listDataStudent();
    // Saves a typed score; see the note on scores in activity.cpp.
    void editInputScore(const QString& text, const Json& student);
    void InputQAScore(const QString& text, const Json& student);
    // Deletes a stored answer score; `done` hears whether it is gone (a record the server
    // no longer has counts as gone).
    void deleteQAScore(const Json& recordId, KeyedSender::Finish done);

    // The question-and-answer pick.
    void randomStudent();

    // The history dialog of a student row.
    void openHistory(const Json& student);

    // State, as tests and the history dialog read it.
    const QStringList& classRoomNames() const { return m_picker->classRoomNames(); }
    const QStringList& subjectTitles() const { return m_picker->subjectTitles(); }
    const QStringList& activityNames() const { return m_activityNames; }
    const Json& studentRecords() const { return m_listStudent; }
    const Json& scoreRows() const { return m_sheet.rows(); }
    const Json& pickedStudents() const { return m_round.picks(); }
    const Json& qaScores() const { return m_round.records(); }
    bool generated() const { return m_sheet.generated(); }
    bool pickRunning() const { return m_randomRunning; }
    Json selectedClassRoomId() const { return m_classRoomId; }
    Json selectedSubjectId() const { return m_subjectId; }
    Json selectedActivityId() const { return m_activityId; }
    bool questionAndAnswer() const;
    DataTable* scoreTable() const { return m_scoreTable; }
    DataTable* answerTable() const { return m_qaTable; }
    // The text of the list button in the score table's header.
    QString listButtonText() const;
    QString clockText() const;
    // True while the newest typed score of the student is not known to be stored.
    bool scoreUnsaved(const Json& student) const;
    bool answerUnsaved(const Json& student) const;

protected:
    void retranslate() override;

private:
    void listDataActivity();
    void checkGenerateScore(const Json& students);
    void generateScore();
    void deleteGenerateScore();
    void editNotSendHomwork(bool value, const Json& student);
    void randomStudentEnd();
    void buildSelections(class QVBoxLayout* column);
    void classRoomChosen(const ClassRoomPicker::Choice& classRoom);
    void buildScoreTable(class QVBoxLayout* column);
    void buildQuestionBlock(class QVBoxLayout* column);
    void tableListStudent();
    void tableListStudentSeleted();
    void redraw();
    void tick();
    void finishPick();
    ActivityHistory::Inputs historyInputs(const Json& student) const;

    // The "Sent" box's fill: blue while pressed, hovered or focused, red otherwise.
    static QColor getColor(bool active);
    TableColumn sentColumn();
    // Cell contents.
    std::optional<bool> checkBoxField(const Json& student) const;
    std::optional<QString> textFieldScore(const Json& student) const;
    std::optional<QString> textFieldAnswerScore(const Json& student) const;
    // The name, with the mark of its save: waiting to be sent again, or refused and why.
    QString fullName(const Json& student, const KeyedSender& sender, const QString& key) const;
    void noteOutcome(const QString& key, KeyedSender::Outcome outcome, const api::Reply& r);

    QString scoreKey(const Json& student) const;
    QString answerKey(const Json& student) const;
    // Forgets the picked students and their records; saves on their way still finish.
    void startNewSet();
    // One answer score on its way: the journal's entry (the records still to delete first,
    // the score) and where the screen, while it is open, keeps the records of its set.
    struct AnswerSave {
        SendJournal::Entry entry;
        Json studentId;
        Json subjectId;
        Json activityId;
        quint64 set = 0;
        QList<Json> deletes;  // the records the score replaces, not yet deleted
    };
    // Deletes what the score replaces, then stores it; goes on after the screen has closed.
    static void runAnswerSave(QPointer<Activity> self, KeyedSender* sender,
                              std::shared_ptr<AnswerSave> save, KeyedSender::Finish finish);

    ClassRoomPicker* m_picker;
    DropdownField* m_activity;
    QLabel* m_selectHeading;
    QWidget* m_block;
    QWidget* m_scorePage;
    QWidget* m_qaPage;
    QLabel* m_scoreHeading;
    DataTable* m_scoreTable;
    QLabel* m_qaHeading;
    QLabel* m_clock;
    QPushButton* m_randomButton;
    QWidget* m_randomFace;
    QWidget* m_randomSpinner;
    QLabel* m_randomText;
    QPushButton* m_endButton;
    QLabel* m_endText;
    QLabel* m_qaListHeading;
    DataTable* m_qaTable;
    QTimer m_tick;

    Json m_listActivity = Json::array();
    QStringList m_activityNames;
    Json m_classRoomId;
    QString m_classRoomName;
    Json m_subjectId;
    QString m_subjectTitle;
    Json m_activityId;
    QString m_activityName;
    Json m_listStudent = Json::array();
    ScoreSheet m_sheet;

    AnswerRound m_round;
    bool m_randomRunning = false;

    // Scores typed are sent behind, keyed by student (and subject and activity).
    KeyedSender m_ownScores;  // only without the app's (services().scoreSaves)
    KeyedSender& m_scores;
    KeyedSender m_ownAnswers;  // only without the app's (services().scoreSaves)
    KeyedSender& m_answers;
    QString m_answerTag;  // tells this screen's answer saves from an earlier one's
    QHash<QString, api::Reply> m_refusals;  // the server's answer to each refused save
    api::Reply m_answerRefusal;             // the refusal of the answer save running now
};
