#include "store/students.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

std::vector<Student> listStudents(soci::session& sql, long long classRoomId) {
    std::vector<Student> out;
    Student r;
    Query st(sql,
             "SELECT id, class_room_id, student_code, first_name, last_name"
             " FROM students WHERE class_room_id = :c AND deleted_at IS NULL"
             " ORDER BY id DESC",
             use(classRoomId), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

StudentsByToken listStudentsByToken(soci::session& sql, const std::string& tokenHash,
                                    long long classRoomId) {
    StudentsByToken out;
    TokenColumns t;
    long long classRoom = 0;
    Student r;
    Query st(sql,
             std::string(TokenColumns::kSelect) +
                 ", COALESCE(c.id, 0), COALESCE(s.id, 0), COALESCE(s.class_room_id, 0),"
                 " COALESCE(s.student_code, ''), COALESCE(s.first_name, ''),"
                 " COALESCE(s.last_name, '')"
                 " FROM api_tokens t LEFT JOIN class_rooms c ON c.id = :c"
                 " AND c.teacher_id = t.teacher_id AND c.deleted_at IS NULL"
                 " LEFT JOIN students s ON s.class_room_id = c.id AND s.deleted_at IS NULL"
                 " WHERE t.token_hash = :h ORDER BY s.id DESC",
             use(classRoomId), use(tokenHash), into(t.teacher, t.teacherInd),
             into(t.student, t.studentInd), into(t.exam, t.examInd), into(t.lastUsed),
             into(classRoom), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName));
    st.execute();
    while (st.fetch()) {
        out.token = t.row();
        out.classRoomFound = classRoom != 0;
        if (r.id != 0) out.rows.push_back(r);
    }
    return out;
}

std::optional<Student> findStudent(soci::session& sql, long long teacherId, long long id) {
    Student r;
    if (!run(sql,
             "SELECT s.id, s.class_room_id, s.student_code, s.first_name, s.last_name"
             " FROM students s JOIN class_rooms c ON c.id = s.class_room_id"
             " WHERE s.id = :id AND c.teacher_id = :t"
             " AND s.deleted_at IS NULL AND c.deleted_at IS NULL",
             use(id), use(teacherId), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName)))
        return std::nullopt;
    return r;
}

std::optional<Student> findStudentByCode(soci::session& sql, long long classRoomId,
                                         const std::string& studentCode) {
    Student r;
    if (!run(sql,
             "SELECT id, class_room_id, student_code, first_name, last_name FROM students"
             " WHERE class_room_id = :c AND student_code = :code AND deleted_at IS NULL",
             use(classRoomId), use(studentCode), into(r.id), into(r.classRoomId),
             into(r.fields.studentCode), into(r.fields.firstName), into(r.fields.lastName)))
        return std::nullopt;
    return r;
}

long long insertStudent(soci::session& sql, long long classRoomId, const StudentFields& f,
                        long long now) {
    long long id = 0;
    run(sql,
        "INSERT INTO students (class_room_id, student_code, first_name, last_name,"
        " created_at) VALUES (:c, :code, :f, :l, :now) RETURNING id",
        use(classRoomId), use(f.studentCode), use(f.firstName), use(f.lastName), use(now),
        into(id));
    return id;
}

void updateStudent(soci::session& sql, long long id, const StudentFields& f) {
    run(sql,
        "UPDATE students SET student_code = :code, first_name = :f, last_name = :l"
        " WHERE id = :id",
        use(f.studentCode), use(f.firstName), use(f.lastName), use(id));
}

void softDeleteStudent(soci::session& sql, long long id, long long now) {
    run(sql, "UPDATE students SET deleted_at = :now WHERE id = :id", use(now), use(id));
}

UpsertCounts upsertStudentsByCode(soci::session& sql, long long classRoomId,
                                  const std::vector<StudentFields>& rows, long long now) {
    UpsertCounts counts;
    for (const StudentFields& row : rows) {
        if (auto existing = findStudentByCode(sql, classRoomId, row.studentCode)) {
            updateStudent(sql, existing->id, row);
            ++counts.updated;
        } else {
            insertStudent(sql, classRoomId, row, now);
            ++counts.added;
        }
    }
    return counts;
}

}  // namespace sorvane::store
