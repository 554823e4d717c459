#include "store/subjects.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

const std::string kSelect =
    "SELECT s.id, s.title, s.score_class_room, s.score_activity, s.score_exam,"
    " c.id, c.teacher_id, c.class_room_name,"
    " (SELECT COUNT(*) FROM students st WHERE st.class_room_id = c.id AND st.deleted_at IS NULL)"
    " FROM subjects s JOIN class_rooms c ON c.id = s.class_room_id"
    " WHERE c.teacher_id = :t AND c.deleted_at IS NULL AND s.deleted_at IS NULL";

// Binds the given parameters, then one subject row per fetch.
template <typename... Uses>
std::vector<Subject> runList(soci::session& sql, const std::string& query, Uses... uses) {
    std::vector<Subject> out;
    Subject r;
    Query st(sql, query, uses..., into(r.id), into(r.fields.title), into(r.fields.scoreClassRoom),
             into(r.fields.scoreActivity), into(r.fields.scoreExam), into(r.classRoom.id),
             into(r.classRoom.teacherId), into(r.classRoom.name), into(r.classRoom.studentCount));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

}  // namespace

std::vector<Subject> listSubjects(soci::session& sql, long long teacherId) {
    return runList(sql, kSelect + " ORDER BY s.id DESC", use(teacherId));
}

std::vector<Subject> listSubjectsOfClassRoom(soci::session& sql, long long teacherId,
                                             long long classRoomId) {
    return runList(sql, kSelect + " AND c.id = :c ORDER BY s.id DESC", use(teacherId),
                   use(classRoomId));
}

std::optional<Subject> findSubject(soci::session& sql, long long teacherId, long long id) {
    auto rows = runList(sql, kSelect + " AND s.id = :id", use(teacherId), use(id));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

long long insertSubject(soci::session& sql, long long classRoomId, const SubjectFields& f,
                        long long now) {
    long long id = 0;
    sql << "INSERT INTO subjects (class_room_id, title, score_class_room, score_activity,"
           " score_exam, created_at) VALUES (:c, :t, :a, :b, :e, :now) RETURNING id",
        use(classRoomId), use(f.title), use(f.scoreClassRoom), use(f.scoreActivity),
        use(f.scoreExam), use(now), into(id);
    return id;
}

void updateSubject(soci::session& sql, long long id, long long classRoomId,
                   const SubjectFields& f) {
    sql << "UPDATE subjects SET class_room_id = :c, title = :t, score_class_room = :a,"
           " score_activity = :b, score_exam = :e WHERE id = :id",
        use(classRoomId), use(f.title), use(f.scoreClassRoom), use(f.scoreActivity),
        use(f.scoreExam), use(id);
}

void softDeleteSubject(soci::session& sql, long long id, long long now) {
    sql << "UPDATE subjects SET deleted_at = :now WHERE id = :id", use(now), use(id);
}

}  // namespace sorvane::store
