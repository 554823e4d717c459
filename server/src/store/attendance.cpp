#include "store/attendance.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

const std::string kSelect =
    "SELECT a.id, a.student_id, a.day, a.absent, a.reason FROM attendance a"
    " JOIN students st ON st.id = a.student_id"
    " WHERE a.subject_id = :subject AND a.deleted_at IS NULL AND st.deleted_at IS NULL";

template <typename... Uses>
std::vector<AttendanceRow> runList(soci::session& sql, const std::string& query, Uses... uses) {
    std::vector<AttendanceRow> out;
    AttendanceRow r;
    Query st(sql, query, uses..., into(r.id), into(r.studentId), into(r.day), into(r.absent),
             into(r.reason));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

}  // namespace

void generateAttendance(soci::session& sql, long long subjectId, const std::string& day,
                        const std::vector<long long>& studentIds, long long now) {
    long long studentId = 0;
    soci::statement st =
        (sql.prepare << "INSERT INTO attendance (subject_id, student_id, day, absent, reason,"
                        " created_at) VALUES (:subject, :student, :day, 1, 0, :now)"
                        " ON CONFLICT DO NOTHING",
         use(subjectId), use(studentId), use(day), use(now));
    for (long long id : studentIds) {
        studentId = id;
        st.execute(true);
    }
}

std::vector<AttendanceRow> attendanceOfDay(soci::session& sql, long long subjectId,
                                           const std::string& day) {
    return runList(sql, kSelect + " AND a.day = :day ORDER BY a.id", use(subjectId), use(day));
}

void softDeleteAttendanceOfDay(soci::session& sql, long long subjectId, const std::string& day,
                               long long now) {
    sql << "UPDATE attendance SET deleted_at = :now"
           " WHERE subject_id = :subject AND day = :day AND deleted_at IS NULL",
        use(now), use(subjectId), use(day);
}

bool setAttendanceMark(soci::session& sql, long long subjectId, long long studentId,
                       const std::string& day, int absent, int reason) {
    Query st(sql,
             "UPDATE attendance SET absent = :absent, reason = :reason"
             " WHERE subject_id = :subject AND student_id = :student AND day = :day"
             " AND deleted_at IS NULL",
             use(absent), use(reason), use(subjectId), use(studentId), use(day));
    st.execute(true);
    return st.affectedRows() > 0;
}

bool setAttendanceReason(soci::session& sql, long long subjectId, long long studentId,
                         const std::string& day, int reason) {
    Query st(sql,
             "UPDATE attendance SET reason = :reason"
             " WHERE subject_id = :subject AND student_id = :student AND day = :day"
             " AND deleted_at IS NULL",
             use(reason), use(subjectId), use(studentId), use(day));
    st.execute(true);
    return st.affectedRows() > 0;
}

std::vector<AttendanceRow> attendanceHistory(soci::session& sql, long long subjectId,
                                             long long studentId) {
    return runList(sql, kSelect + " AND a.student_id = :student ORDER BY a.day, a.id",
                   use(subjectId), use(studentId));
}

}  // namespace sorvane::store
