#pragma once

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

#include "absent/attendance_requests.h"

// Today's marks of one subject's attendance list as the teacher sees them, without widgets:
// what the server's checks answered, overlaid by the teacher's own changes until a check
// sent after them answers.
//
// Checks and changes are numbered in one count, in the order they happen: a check's answer
// leaves out the students changed after it was sent (it answers for an older state), and
// only the latest check's answer counts at all.
class AttendanceSheet {
public:
    // Today's list exists (the last check that counted held a row, or it was made).
    bool generated() const { return m_generated; }
    // The rows of the last check that held any, as the server sent them.
    const Json& rows() const { return m_rows; }

    // A check is on its way: its number. It makes every earlier one's answer count no more.
    quint64 checkSent();
    bool latest(quint64 check) const { return check != 0 && check == m_latestCheck; }
    // Outstanding checks answer for an older state of the list: their answers are dropped.
    void forgetChecks() { m_latestCheck = 0; }
    // The answer of check `sentAt`: its marks, except those of students changed after it was
    // sent or with a change still on its way (`busy`). An answer that is not the latest
    // check's changes nothing; false then.
    bool checkAnswered(quint64 sentAt, const attendance::Check& check,
                       const std::function<bool(qint64 studentId)>& busy);
    // Today's list was removed: no boxes, the marks kept for a list made again.
    void removed();

    // The teacher's ticks: whether the student came (which clears the reason) and whether
    // the absence has a reason.
    void came(qint64 studentId, bool value);
    void excused(qint64 studentId, bool value);

    // The mark known of a student; none before any.
    std::optional<bool> present(qint64 studentId) const;
    std::optional<bool> reason(qint64 studentId) const;
    // What a student's boxes show: none without today's list or a student id; the reason box
    // only for a student marked as not come.
    std::optional<bool> presentBox(std::optional<qint64> studentId) const;
    std::optional<bool> reasonBox(std::optional<qint64> studentId) const;

private:
    bool m_generated = false;
    Json m_rows = Json::array();
    QHash<qint64, bool> m_present;
    QHash<qint64, bool> m_reason;
    quint64 m_clock = 0;        // counts checks sent and box changes, in order
    quint64 m_latestCheck = 0;  // the check whose answer counts; 0: none
    QHash<qint64, quint64> m_changedAt;
};
