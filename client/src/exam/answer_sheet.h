#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

#include "common/keyed_sender.h"
#include "common/server_clock.h"
#include "exam/answer_requests.h"

// One student's sitting of one exam, without a widget: the questions, the choices made, the
// marks of the answers the server does not hold yet, and the time rules, all by the
// server's clock. The answering screen draws it and sends what it says to send.
class AnswerSheet {
public:
    // `exam` and `student` as the exam check returned them.
    AnswerSheet(const Json& exam, const Json& student, ServerClock clock = ServerClock());

    // The ids as the server sent them, and as texts for the outbox and the journal.
    const Json& examId() const { return m_examId; }
    const Json& studentId() const { return m_studentId; }
    const Json& exam() const { return m_exam; }
    QString examKey() const;
    QString studentKey() const;
    // The start and end; none when the record's cannot be read.
    const std::optional<QDateTime>& start() const { return m_start; }
    const std::optional<QDateTime>& end() const { return m_end; }
    ServerClock& clock() { return m_clock; }
    const ServerClock& clock() const { return m_clock; }

    // --- time ---
    // Whole minutes to the end; 0 for an exam without a readable end, which cannot be open.
    qint64 minutesLeft() const;
    // Nearer the start than the end.
    bool earlyInTheExam() const;
    // Before the start or after the end: the server takes no answer then.
    bool outsideTheExam() const;
    // Closes the exam once less than a minute is left; it stays closed.
    void checkTimeEnd();
    bool isOpen() const { return m_open; }
    // What the badge shows: the minutes left, amber in the last five; the time-finished
    // panel in its place once less than a minute is left.
    struct Badge {
        bool finished = false;
        qint64 minutes = 0;
        bool little = false;
    };
    Badge badge() const;

    // --- questions and answers ---
    // The questions as read, and the list as it came (sent back to list the answers).
    void setQuestions(QList<examanswer::ExamQuestion> questions, Json asSent);
    const QList<examanswer::ExamQuestion>& questions() const { return m_questions; }
    const Json& questionsAsSent() const { return m_asSent; }
    int count() const { return static_cast<int>(m_questions.size()); }
    // The choice id by question id.
    const QMap<qint64, qint64>& answers() const { return m_answers; }
    std::optional<qint64> chosen(int position) const;
    bool allAnswered() const;

    // One choice to save: the ids as the server sent them.
    struct Pick {
        qint64 question = 0;
        Json questionId;
        Json choiceId;
    };
    // The student picks choice `choice` of the question at `position`: the answer to send,
    // or none when there is no such choice, it stands already, or the exam is over (looked
    // at now).
    std::optional<Pick> choose(int position, int choice);
    // The answers the server held when the screen opened: older than any choice made here.
    void takeStored(const QMap<qint64, qint64>& stored);

    // Whether the question's choices are shown; all are at first.
    bool unfolded(int position) const;
    void setFolded(int position, bool folded);

    // --- marks ---
    enum class Mark { None, NotSavedYet, TimeOver, Refused };
    // A first attempt shows no mark while it is this young.
    static constexpr int kGraceMs = 3000;
    // The server refused the question's answer: as too late (`closed`) or otherwise.
    void refused(qint64 question, bool closed);
    Mark markOf(qint64 question, const KeyedSender::Status& status, const QDateTime& now) const;

    // --- leaving ---
    // Leaving waits while answers are on their way, and warns while any is unsaved.
    struct Leaving {
        bool waits = false;
        bool warns = false;
    };
    static Leaving leaving(const KeyedSender& saver);

private:
    Json m_exam;
    Json m_examId;
    Json m_studentId;
    ServerClock m_clock;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    bool m_open = true;
    QList<examanswer::ExamQuestion> m_questions;
    Json m_asSent = Json::array();
    QMap<qint64, qint64> m_answers;
    QSet<qint64> m_chosenHere;  // questions the student chose on this screen
    QMap<qint64, bool> m_unfolded;
    QHash<qint64, bool> m_closed;  // a refused answer was refused as too late
};
