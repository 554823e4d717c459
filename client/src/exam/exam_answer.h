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
#include "exam/answer_sheet.h"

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

    // One choice to save: the ids as the server sent them.
    using Answer = AnswerSheet::Pick;

    // The student picks choice `choice` (0-3) of the question at `position`, as the radio
    // button does.
    void choose(int position, int choice);
    void setFolded(int position, bool folded);
    // Runs every second: the badge, resends that are due, the unsaved marks.
    void tick();

    // The questions as they came.
    const Json& questions() const { return m_sheet.questionsAsSent(); }
    int questionCount() const { return m_sheet.count(); }
    const QMap<qint64, qint64>& answers() const { return m_sheet.answers(); }
    bool examOpen() const { return m_sheet.isOpen(); }
    // The answers on their way, by question id as text.
    const KeyedSender& saver() const { return m_saver; }
    static constexpr int kGraceMs = AnswerSheet::kGraceMs;
    const ServerClock& serverClock() const { return m_sheet.clock(); }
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
    // The widgets of one question; what it holds is the sheet's.
    struct Entry {
        qint64 id = 0;
        QWidget* box = nullptr;
        QToolButton* fold = nullptr;
        QLabel* mark = nullptr;
        QWidget* choices = nullptr;
        QButtonGroup* group = nullptr;
        QList<QRadioButton*> radios;
        QList<QLabel*> letters;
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

    void listDataQuestion();
    void listDataStudentAnswer();
    // Closes the exam once less than a minute is left, then redraws.
    void checkTimeEnd();
    // Redraws the countdown badge, or the time-finished panel in its place.
    void timeExam();
    // The completion dialog with `message`.
    void AlertDone(const QString& message);
    void buildBadge();
    void buildEntries();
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
    void leave();
    // Leaves by `go` once every answer is sent; meanwhile says how many are still being
    // saved, and offers to leave anyway with the warning.
    void leaveWhenSaved(std::function<void()> go);
    void redrawLeaving();

    AnswerSheet m_sheet;
    ExamOutbox* m_outbox;  // the app's: it outlives the screen
    KeyedSender& m_saver;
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
