#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <optional>

#include "common/api.h"
#include "common/keyed_sender.h"
#include "common/screen.h"
#include "common/server_clock.h"

namespace examanswer {
struct ExamQuestion;
}
class DoneExam;
class ImageCache;
class Overlay;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QToolButton;
class ExamOutbox;
class SendJournal;
class QVBoxLayout;

// Where a student answers the four-choice questions of one exam against the server's
// clock. Every choice is kept on screen at once and saved in the background; a choice
// the server does not hold yet is marked until it does.
class ExamAnswer : public Screen {
    Q_OBJECT
public:
    // `exam` and `student` as the exam check returned them; `clock` as the check left it.
    ExamAnswer(Json exam, Json student, ServerClock clock = ServerClock(),
               QWidget* parent = nullptr);
    ~ExamAnswer() override;

    // Sends again the answers an earlier run left unacknowledged, each into its exam's
    // outbox: held until the exam opens by the server's clock, dropped once it has ended.
    // `owner` keeps the outboxes when the application has no navigator.
    static void resumeJournal(SendJournal& journal, QObject* owner);

    void listDataQuestion();
    void listDataStudentAnswer(const Json& questions);
    // One choice to save: the ids as the server sent them.
    struct Answer {
        qint64 question = 0;
        Json questionId;
        Json choiceId;
    };
    void answerQuestion(const Answer& answer, const KeyedSender::Attempt& attempt,
                        KeyedSender::Finish finish);
    // Clears the exam-open flag once less than a minute is left, then redraws.
    void checkTimeEnd();
    // Redraws the countdown badge, or the time-finished panel in its place.
    void timeExam();
    // The completion dialog with `message`.
    void AlertDone(const QString& message);

    // The student picks choice `choice` (0-3) of the question at `position`, as the radio
    // button does.
    void choose(int position, int choice);
    void setFolded(int position, bool folded);
    // Runs every second: the badge, resends that are due, the unsaved marks.
    void tick();

    const Json& questions() const { return m_questions; }
    int questionCount() const { return m_count; }
    const QMap<qint64, qint64>& answers() const { return m_answers; }
    bool examOpen() const { return m_examOpen; }
    // The answers on their way, by question id as text.
    const KeyedSender& saver() const { return m_saver; }
    // A first attempt shows no mark while it is this young.
    static constexpr int kGraceMs = 3000;
    const ServerClock& serverClock() const { return m_clock; }
    // What the badge shows ("" while the time-finished panel stands there).
    QString badgeText() const;
    bool showsDoneExam() const;
    // The shown mark of the question at `position` ("" when none).
    QString markText(int position) const;

    void goBack() override;

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        qint64 id = 0;
        Json rawId;
        QWidget* box = nullptr;
        QToolButton* fold = nullptr;
        QLabel* mark = nullptr;
        QWidget* choices = nullptr;
        QButtonGroup* group = nullptr;
        QList<QRadioButton*> radios;
        QList<QLabel*> letters;
        QList<QString> values;  // each choice's text or picture name
        QList<qint64> choiceIds;
        QList<Json> rawChoiceIds;
    };

    // A timed retry of a list request.
    struct Retry {
        bool underWay = false;
        bool done = false;
        int failures = 0;
        QDateTime at;
        void failed(const QDateTime& now);
        bool due(const QDateTime& now) const {
            return !underWay && !done && (!at.isValid() || now >= at);
        }
    };

    void buildBadge();
    void buildEntries(const QList<examanswer::ExamQuestion>& questions);
    QWidget* buildEntry(int position, const examanswer::ExamQuestion& question);
    void placeBadge();
    void redraw();
    void redrawMarks();
    void pump();
    void questionsArrived(const api::Reply& reply);
    void answersArrived(const api::Reply& reply);
    static void sendAnswer(const QPointer<ExamAnswer>& screen, ExamOutbox* outbox,
                           const Answer& answer, const api::Form& form, KeyedSender::Finish finish);
    static void answerEnded(const QPointer<ExamAnswer>& screen, ExamOutbox* outbox,
                            const Answer& sent, const api::Reply& reply,
                            const KeyedSender::Finish& finish);
    // Outside the exam's time by the server's clock: the server takes no answer then.
    bool outsideTheExam() const;
    qint64 minutesLeft() const;
    // Nearer the start than the end, by the server's clock.
    bool earlyInTheExam() const;
    void leave();
    // Leaves by `go` once every answer is sent; meanwhile says how many are still being
    // saved, and offers to leave anyway with the warning.
    void leaveWhenSaved(std::function<void()> go);
    void redrawLeaving();

    Json m_exam;
    Json m_student;
    ServerClock m_clock;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;

    Json m_questions = Json::array();
    int m_count = 0;
    QMap<qint64, qint64> m_answers;
    QMap<qint64, bool> m_fold;
    QSet<qint64> m_chosenHere;  // questions the student chose on this screen
    bool m_examOpen = true;
    ExamOutbox* m_outbox;  // the app's: it outlives the screen
    KeyedSender& m_saver;
    QHash<qint64, bool> m_closed;  // a refused answer was refused as too late
    Retry m_questionLoad;
    Retry m_answerLoad;
    QTimer m_tick;

    ImageCache* m_images;  // each picture fetched once while the screen lives
    QStackedLayout* m_pages;
    QWidget* m_box;
    QVBoxLayout* m_entriesLayout;
    QWidget* m_doneRow;
    QPushButton* m_answerDone;
    QList<Entry> m_entries;
    QWidget* m_badgeHost;
    QStackedLayout* m_badgePages;
    QLabel* m_badge;
    DoneExam* m_doneExam;
    QPointer<Overlay> m_completion;
    QPointer<QLabel> m_unsavedWarning;
    QPointer<Overlay> m_leaving;  // waiting for the answers before leaving
    QPointer<QLabel> m_leavingText;
    std::function<void()> m_leaveBy;
};
