#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>

#include "common/json_util.h"

// Keeps every question's latest choice until the server has it. One request per
// question is under way at a time, so that two quick changes cannot overtake each
// other; a choice that fails is sent again after a growing delay until the server
// takes it, refuses it, or the exam is over.
class AnswerSaver {
public:
    enum class Outcome { Saved, Failed, Refused, Closed };
    enum class Mark { None, NotSaved, Refused, Closed };

    struct Outgoing {
        qint64 question;
        qint64 choice;
        Json questionId;  // the ids as the server sent them
        Json choiceId;
    };

    // The waits after the 1st, 2nd, ... failure of a question in a row.
    static QList<int> retryDelaysMs();
    // A first attempt shows no mark while it is this young.
    static constexpr int kGraceMs = 3000;

    // The student chose `choice` for `question`.
    void choose(qint64 question, qint64 choice, const Json& questionId, const Json& choiceId);
    // The latest choices that should go to the server now; each one is then under way.
    QList<Outgoing> due(const QDateTime& now);
    // How the request for `sent` ended.
    void ended(const Outgoing& sent, Outcome outcome, const QDateTime& now);

    Mark mark(qint64 question, const QDateTime& now) const;
    // Questions whose latest choice the server does not hold yet.
    int unsaved() const;
    bool underWay(qint64 question) const;
    // When the next resend of `question` is due (invalid when none is waiting).
    QDateTime retryAt(qint64 question) const;

private:
    struct Slot {
        qint64 choice = 0;
        Json questionId;
        Json choiceId;
        std::optional<qint64> saved;  // the choice the server acknowledged last
        std::optional<qint64> inFlight;
        QDateTime sentAt;
        int failures = 0;  // in a row
        QDateTime retryAt;
        Mark refusal = Mark::None;  // the server refused the latest choice
    };
    QHash<qint64, Slot> m_slots;
    QList<qint64> m_order;  // questions in the order first chosen, so resends keep an order
};
