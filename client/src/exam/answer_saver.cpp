#include "exam/answer_saver.h"

QList<int> AnswerSaver::retryDelaysMs() { return {1000, 2000, 4000, 8000, 10000}; }

void AnswerSaver::choose(qint64 question, qint64 choice, const Json& questionId,
                         const Json& choiceId) {
    if (!m_slots.contains(question)) m_order.append(question);
    Slot& s = m_slots[question];
    s.choice = choice;
    s.questionId = questionId;
    s.choiceId = choiceId;
    s.refusal = Mark::None;
    // A new choice goes out at once unless one is under way; the wait of a resend is
    // for the server's sake, and the student's click is not a blind retry.
    s.retryAt = QDateTime();
}

QList<AnswerSaver::Outgoing> AnswerSaver::due(const QDateTime& now) {
    QList<Outgoing> out;
    for (const qint64 question : m_order) {
        Slot& s = m_slots[question];
        if (s.inFlight || s.refusal != Mark::None || s.saved == s.choice) continue;
        if (s.retryAt.isValid() && now < s.retryAt) continue;
        s.inFlight = s.choice;
        s.sentAt = now;
        out.append({question, s.choice, s.questionId, s.choiceId});
    }
    return out;
}

void AnswerSaver::ended(const Outgoing& sent, Outcome outcome, const QDateTime& now) {
    auto it = m_slots.find(sent.question);
    if (it == m_slots.end()) return;
    Slot& s = *it;
    s.inFlight.reset();
    switch (outcome) {
        case Outcome::Saved:
            s.saved = sent.choice;
            s.failures = 0;
            s.retryAt = QDateTime();
            break;
        case Outcome::Failed: {
            // The server may have stored it before the answer was lost: what it holds is
            // no longer known, so even a choice changed back to the last saved one goes again.
            s.saved.reset();
            const QList<int> delays = retryDelaysMs();
            s.retryAt =
                now.addMSecs(delays.at(qMin(s.failures, static_cast<int>(delays.size()) - 1)));
            ++s.failures;
            break;
        }
        case Outcome::Refused:
        case Outcome::Closed:
            // Only the choice that was refused is given up; a newer one is still sent.
            if (s.choice == sent.choice)
                s.refusal = outcome == Outcome::Closed ? Mark::Closed : Mark::Refused;
            break;
    }
}

namespace {

// The server may not hold the latest choice: it never took it, or an older one is still
// on its way and will land after it.
template <class Slot>
bool pending(const Slot& s) {
    return s.saved != s.choice || (s.inFlight && *s.inFlight != s.choice);
}

}  // namespace

AnswerSaver::Mark AnswerSaver::mark(qint64 question, const QDateTime& now) const {
    const auto it = m_slots.constFind(question);
    if (it == m_slots.cend() || !pending(*it)) return Mark::None;
    const Slot& s = *it;
    if (s.refusal != Mark::None) return s.refusal;
    const bool young = s.inFlight && s.failures == 0 && s.sentAt.msecsTo(now) < kGraceMs;
    return young ? Mark::None : Mark::NotSaved;
}

int AnswerSaver::unsaved() const {
    int n = 0;
    for (const Slot& s : m_slots)
        if (pending(s)) ++n;
    return n;
}

bool AnswerSaver::underWay(qint64 question) const {
    const auto it = m_slots.constFind(question);
    return it != m_slots.cend() && it->inFlight.has_value();
}

QDateTime AnswerSaver::retryAt(qint64 question) const {
    const auto it = m_slots.constFind(question);
    return it == m_slots.cend() ? QDateTime() : it->retryAt;
}
