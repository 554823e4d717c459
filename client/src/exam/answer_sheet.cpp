#include "exam/answer_sheet.h"

#include "common/time_util.h"

using examanswer::examTimeOf;
using examanswer::idOf;

AnswerSheet::AnswerSheet(const Json& exam, const Json& student, ServerClock clock)
    : m_exam(exam),
      m_examId(idOf(exam)),
      m_studentId(idOf(student)),
      m_clock(clock),
      m_start(examTimeOf(exam, "start_time")),
      m_end(examTimeOf(exam, "end_time")) {}

QString AnswerSheet::examKey() const { return examanswer::idText(m_examId); }
QString AnswerSheet::studentKey() const { return examanswer::idText(m_studentId); }

qint64 AnswerSheet::minutesLeft() const {
    return m_end ? timeutil::wholeMinutes(m_clock.now(), *m_end) : 0;
}

bool AnswerSheet::earlyInTheExam() const {
    if (!m_start) return false;
    const QDateTime middle = m_end ? m_start->addMSecs(m_start->msecsTo(*m_end) / 2) : *m_start;
    return m_clock.now() < middle;
}

bool AnswerSheet::outsideTheExam() const {
    const QDateTime server = m_clock.now();
    return (m_end && server > *m_end) || (m_start && server < *m_start);
}

void AnswerSheet::checkTimeEnd() {
    if (minutesLeft() < 1) m_open = false;
}

AnswerSheet::Badge AnswerSheet::badge() const {
    const qint64 minutes = minutesLeft();
    if (minutes < 1) return {true, 0, false};
    return {false, minutes, minutes <= 5};
}

void AnswerSheet::setQuestions(QList<examanswer::ExamQuestion> questions, Json asSent) {
    m_questions = std::move(questions);
    m_asSent = std::move(asSent);
}

std::optional<qint64> AnswerSheet::chosen(int position) const {
    if (position < 0 || position >= m_questions.size()) return std::nullopt;
    const auto it = m_answers.constFind(m_questions.at(position).id);
    if (it == m_answers.cend()) return std::nullopt;
    return *it;
}

bool AnswerSheet::allAnswered() const {
    for (int i = 0; i < m_questions.size(); ++i)
        if (!chosen(i)) return false;
    return true;
}

std::optional<AnswerSheet::Pick> AnswerSheet::choose(int position, int choice) {
    if (position < 0 || position >= m_questions.size()) return std::nullopt;
    const examanswer::ExamQuestion& q = m_questions.at(position);
    if (choice < 0 || choice >= q.choices.size()) return std::nullopt;
    const examanswer::Choice& c = q.choices.at(choice);
    if (chosen(position) == c.id) return std::nullopt;
    checkTimeEnd();
    if (!m_open) return std::nullopt;
    m_answers.insert(q.id, c.id);
    m_chosenHere.insert(q.id);
    return Pick{q.id, q.rawId, c.rawId};
}

void AnswerSheet::takeStored(const QMap<qint64, qint64>& stored) {
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!m_chosenHere.contains(it.key())) m_answers.insert(it.key(), it.value());
}

bool AnswerSheet::unfolded(int position) const {
    if (position < 0 || position >= m_questions.size()) return true;
    return m_unfolded.value(m_questions.at(position).id, true);
}

void AnswerSheet::setFolded(int position, bool folded) {
    if (position < 0 || position >= m_questions.size()) return;
    m_unfolded.insert(m_questions.at(position).id, !folded);
}

void AnswerSheet::refused(qint64 question, bool closed) { m_closed.insert(question, closed); }

AnswerSheet::Mark AnswerSheet::markOf(qint64 question, const KeyedSender::Status& s,
                                      const QDateTime& now) const {
    switch (s.state) {
        case KeyedSender::State::Saved:
            return Mark::None;
        case KeyedSender::State::Sending:
            // A first attempt is marked only once it takes long.
            if (s.failures > 0 || !s.sentAt.isValid() || s.sentAt.msecsTo(now) >= kGraceMs)
                return Mark::NotSavedYet;
            return Mark::None;
        case KeyedSender::State::Waiting:
            return Mark::NotSavedYet;
        case KeyedSender::State::Refused:
            return m_closed.value(question) ? Mark::TimeOver : Mark::Refused;
    }
    return Mark::None;
}

AnswerSheet::Leaving AnswerSheet::leaving(const KeyedSender& saver) {
    return {saver.pendingCount() > 0, saver.anyUnsaved()};
}
