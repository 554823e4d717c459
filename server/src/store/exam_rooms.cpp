#include "store/exam_rooms.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

std::optional<ExamRoom> findExamRoom(soci::session& sql, long long teacherId, long long id) {
    ExamRoom r;
    ExamRoomFields& f = r.fields;
    sql << "SELECT e.id, e.subject_id, e.start_time, e.end_time, e.url_answer, e.time_answer"
           " FROM exam_rooms e JOIN subjects s ON s.id = e.subject_id"
           " JOIN class_rooms c ON c.id = s.class_room_id"
           " WHERE e.id = :id AND c.teacher_id = :t AND e.deleted_at IS NULL"
           " AND s.deleted_at IS NULL AND c.deleted_at IS NULL",
        use(id), use(teacherId), into(r.id), into(f.subjectId), into(f.startTime),
        into(f.endTime), into(f.urlAnswer), into(f.timeAnswer);
    if (!sql.got_data()) return std::nullopt;
    return r;
}

long long insertExamRoom(soci::session& sql, const ExamRoomFields& f, long long now) {
    long long id = 0;
    sql << "INSERT INTO exam_rooms (subject_id, start_time, end_time, url_answer, time_answer,"
           " created_at) VALUES (:s, :st, :en, :code, :mins, :now) RETURNING id",
        use(f.subjectId), use(f.startTime), use(f.endTime), use(f.urlAnswer), use(f.timeAnswer),
        use(now), into(id);
    return id;
}

}  // namespace sorvane::store
