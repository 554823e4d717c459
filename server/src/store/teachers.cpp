#include "store/teachers.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

std::optional<Teacher> findTeacher(soci::session& sql, long long id) {
    Teacher t;
    sql << "SELECT id, username, first_name, last_name, phone_number, email"
           " FROM teachers WHERE id = :id",
        use(id), into(t.id), into(t.username), into(t.firstName), into(t.lastName),
        into(t.phoneNumber), into(t.email);
    if (!sql.got_data()) return std::nullopt;
    return t;
}

std::optional<TeacherLogin> findTeacherLogin(soci::session& sql, const std::string& username) {
    TeacherLogin l;
    Teacher& t = l.teacher;
    sql << "SELECT id, username, first_name, last_name, phone_number, email, password_hash"
           " FROM teachers WHERE username = :u",
        use(username), into(t.id), into(t.username), into(t.firstName), into(t.lastName),
        into(t.phoneNumber), into(t.email), into(l.passwordHash);
    if (!sql.got_data()) return std::nullopt;
    return l;
}

bool usernameTaken(soci::session& sql, const std::string& username) {
    long long count = 0;
    sql << "SELECT COUNT(*) FROM teachers WHERE username = :u", use(username), into(count);
    return count > 0;
}

Teacher insertTeacher(soci::session& sql, const NewTeacher& n, const std::string& passwordHash,
                      long long now) {
    Teacher t{0, n.username, n.firstName, n.lastName, n.phoneNumber, n.email};
    sql << "INSERT INTO teachers (username, password_hash, first_name, last_name,"
           " phone_number, email, created_at)"
           " VALUES (:u, :h, :f, :l, :p, :e, :now) RETURNING id",
        use(n.username), use(passwordHash), use(n.firstName), use(n.lastName), use(n.phoneNumber),
        use(n.email), use(now), into(t.id);
    return t;
}

}  // namespace sorvane::store
