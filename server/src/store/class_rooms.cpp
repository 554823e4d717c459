#include "store/class_rooms.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {
constexpr const char* kSelect =
    "SELECT c.id, c.teacher_id, c.class_room_name,"
    " (SELECT COUNT(*) FROM students s WHERE s.class_room_id = c.id AND s.deleted_at IS NULL)"
    " FROM class_rooms c";
}

TokenWith<ClassRoom> listClassRoomsByToken(soci::session& sql, const std::string& tokenHash) {
    TokenWith<ClassRoom> out;
    TokenColumns t;
    ClassRoom row;
    Query st(sql,
             std::string(TokenColumns::kSelect) +
                 ", COALESCE(c.id, 0), COALESCE(c.teacher_id, 0), COALESCE(c.class_room_name, ''),"
                 " (SELECT COUNT(*) FROM students s WHERE s.class_room_id = c.id"
                 " AND s.deleted_at IS NULL)"
                 " FROM api_tokens t LEFT JOIN class_rooms c"
                 " ON c.teacher_id = t.teacher_id AND c.deleted_at IS NULL"
                 " WHERE t.token_hash = :h ORDER BY c.id DESC",
             use(tokenHash), into(t.teacher, t.teacherInd), into(t.student, t.studentInd),
             into(t.exam, t.examInd), into(t.lastUsed), into(row.id), into(row.teacherId),
             into(row.name), into(row.studentCount));
    st.execute();
    while (st.fetch()) {
        out.token = t.row();
        if (row.id != 0) out.rows.push_back(row);
    }
    return out;
}

std::optional<ClassRoom> findClassRoom(soci::session& sql, long long teacherId, long long id) {
    ClassRoom row;
    if (!run(sql,
             std::string(kSelect) +
                 " WHERE c.id = :id AND c.teacher_id = :t AND c.deleted_at IS NULL",
             use(id), use(teacherId), into(row.id), into(row.teacherId), into(row.name),
             into(row.studentCount)))
        return std::nullopt;
    return row;
}

ClassRoom insertClassRoom(soci::session& sql, long long teacherId, const std::string& name,
                          long long now) {
    ClassRoom row{0, teacherId, name, 0};
    run(sql,
        "INSERT INTO class_rooms (teacher_id, class_room_name, created_at)"
        " VALUES (:t, :n, :now) RETURNING id",
        use(teacherId), use(name), use(now), into(row.id));
    return row;
}

void renameClassRoom(soci::session& sql, long long id, const std::string& name) {
    run(sql, "UPDATE class_rooms SET class_room_name = :n WHERE id = :id", use(name), use(id));
}

void softDeleteClassRoom(soci::session& sql, long long id, long long now) {
    run(sql, "UPDATE class_rooms SET deleted_at = :now WHERE id = :id", use(now), use(id));
}

}  // namespace sorvane::store
