#include "activity/activity_state.h"

#include "activity/score_requests.h"
#include "common/table_column.h"

void ScoreSheet::answered(const Json& rows, const std::function<bool(const QString&)>& saved) {
    if (rows.empty()) {
        m_generated = false;
        return;
    }
    m_rows = rows;
    m_generated = true;
    // The server's rows now hold every score whose save has ended.
    for (auto it = m_typed.begin(); it != m_typed.end();) {
        if (saved(it.key()))
            it = m_typed.erase(it);
        else
            ++it;
    }
}

void ScoreSheet::removed() {
    m_generated = false;
    m_rows = Json::array();
}

const Json* ScoreSheet::sentRow(const Json& studentId) const {
    const Json* sent = nullptr;
    for (const Json& row : m_rows)
        if (score::isSentRowOf(row, studentId)) sent = &row;
    return sent;
}

std::optional<bool> ScoreSheet::sentBox(const Json& studentId) const {
    if (!m_generated) return std::nullopt;
    return sentRow(studentId) != nullptr;
}

std::optional<QString> ScoreSheet::scoreText(const Json& studentId, const QString& key) const {
    const Json* sent = sentRow(studentId);
    if (!sent) return std::nullopt;
    const auto typed = m_typed.constFind(key);
    if (typed != m_typed.constEnd()) return *typed;
    const auto stored = score::storedScoreOf(*sent);
    if (!stored) return QString();
    if (stored->whole) return stored->text;
    // A score that two digits cannot show leaves the input empty rather than wrong.
    return InputRules::digits(2).accepts(stored->text) ? stored->text : QString();
}

Json& AnswerRound::recordsOf(quint64 set) { return set == m_set ? m_records : m_ended[set]; }

void AnswerRound::startNewSet(bool savesPending) {
    // Saves still on their way finish against the records of the set they were typed in.
    if (savesPending) m_ended[m_set] = m_records;
    ++m_set;
    m_picks = Json::array();
    m_records = Json::array();
    m_typed.clear();
}

QList<Json> AnswerRound::replacedBy(quint64 set, const Json& studentId, const Json& subjectId,
                                    const Json& activityId) {
    QList<Json> ids;
    for (const Json& record : recordsOf(set))
        if (score::isAnswerScoreOf(record, studentId, subjectId, activityId))
            ids.append(score::recordIdOf(record));
    return ids;
}

void AnswerRound::deleted(quint64 set, const Json& recordId) {
    Json& now = recordsOf(set);
    Json kept = Json::array();
    for (const Json& rec : now)
        if (score::recordIdOf(rec) != recordId) kept.push_back(rec);
    now = std::move(kept);
}

void AnswerRound::stored(quint64 set, Json record, const Json& subjectId, const Json& activityId) {
    // The record is matched by its subject and activity later on, which an answer without
    // them still has: they were sent.
    if (!record.contains("subject_id")) record["subject_id"] = subjectId;
    if (!record.contains("activity_id")) record["activity_id"] = activityId;
    recordsOf(set).push_back(std::move(record));
}

QString AnswerRound::answerText(const QString& key, const Json& studentId, const Json& subjectId,
                                const Json& activityId) const {
    const auto typed = m_typed.constFind(key);
    if (typed != m_typed.constEnd()) return *typed;
    QString text;
    for (const Json& record : m_records)
        if (score::isAnswerScoreOf(record, studentId, subjectId, activityId))
            text = score::answerScoreText(record);
    return text;
}
