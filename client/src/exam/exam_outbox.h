#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "common/keyed_sender.h"
#include "common/server_clock.h"

// The answers of one student in one exam that are still to reach the server. It belongs to
// the application, not to the answering screen: answers still unsent when the screen goes
// are sent on in the background, held while the exam has not started, and given up once
// it has ended (the server takes none then).
class ExamOutbox : public QObject {
    Q_OBJECT
public:
    // The outbox of `examId` and `studentId`, made when there is none; `owner` keeps it
    // when the application has no navigator to hold it.
    static ExamOutbox* acquire(const QString& examId, const QString& studentId,
                               std::optional<QDateTime> start, std::optional<QDateTime> end,
                               const ServerClock& clock, QObject* owner);

    // The journal's name for the pending value of `lane` in this outbox.
    static QString journalId(const QString& examId, const QString& studentId, const QString& lane) {
        return QStringLiteral("answer:") + examId + ':' + studentId + ':' + lane;
    }

    KeyedSender& sender() { return m_sender; }
    const KeyedSender& sender() const { return m_sender; }
    ServerClock& clock() { return m_clock; }
    // Outside the exam's time by the server's clock.
    bool outsideTheExam() const;
    // Nearer the start than the end, by the server's clock.
    bool earlyInTheExam() const;
    // The screen showing these answers, if one does: without it, an outbox with nothing
    // left to send (or an ended exam) goes.
    // `outside` is the screen's own reading of the exam's time, used while it lives.
    void setShownBy(QObject* screen, std::function<bool()> outside);

private:
    ExamOutbox(std::optional<QDateTime> start, std::optional<QDateTime> end,
               const ServerClock& clock, QObject* parent);
    void tick();

    KeyedSender m_sender;
    ServerClock m_clock;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    QTimer m_tick;
    QPointer<QObject> m_screen;
    std::function<bool()> m_screenOutside;
};
