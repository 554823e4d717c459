#include "absent/attendance_sheet.h"

quint64 AttendanceSheet::checkSent() {
    m_latestCheck = ++m_clock;
    return m_latestCheck;
}

bool AttendanceSheet::checkAnswered(quint64 sentAt, const attendance::Check& check,
                                    const std::function<bool(qint64)>& busy) {
    if (!latest(sentAt)) return false;
    if (!check.generated) {
        m_generated = false;
        return true;
    }
    m_rows = check.rows;
    for (const attendance::AttendanceMark& mark : check.marks) {
        const qint64 id = mark.studentId;
        if (m_changedAt.value(id, 0) > sentAt || busy(id)) continue;
        m_present[id] = mark.came;
        m_reason[id] = mark.reason;
    }
    m_generated = true;
    return true;
}

void AttendanceSheet::removed() {
    forgetChecks();
    m_generated = false;
    m_rows = Json::array();
}

void AttendanceSheet::came(qint64 studentId, bool value) {
    m_changedAt[studentId] = ++m_clock;
    m_present[studentId] = value;
    m_reason[studentId] = false;
}

void AttendanceSheet::excused(qint64 studentId, bool value) {
    m_changedAt[studentId] = ++m_clock;
    m_reason[studentId] = value;
}

std::optional<bool> AttendanceSheet::present(qint64 studentId) const {
    const auto it = m_present.constFind(studentId);
    if (it == m_present.constEnd()) return std::nullopt;
    return *it;
}

std::optional<bool> AttendanceSheet::reason(qint64 studentId) const {
    const auto it = m_reason.constFind(studentId);
    if (it == m_reason.constEnd()) return std::nullopt;
    return *it;
}

std::optional<bool> AttendanceSheet::presentBox(std::optional<qint64> studentId) const {
    if (!m_generated || !studentId) return std::nullopt;
    return m_present.value(*studentId, false);
}

std::optional<bool> AttendanceSheet::reasonBox(std::optional<qint64> studentId) const {
    if (!m_generated || !studentId || present(*studentId) != false) return std::nullopt;
    return m_reason.value(*studentId, false);
}
