#include "store/teachers.hpp"

#include "store/database.hpp"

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
    long long lockedAt = 0;
    soci::indicator lockedInd = soci::i_null;
    sql << "SELECT id, username, first_name, last_name, phone_number, email, password_hash,"
           " locked_at FROM teachers WHERE username = :u",
        use(username), into(t.id), into(t.username), into(t.firstName), into(t.lastName),
        into(t.phoneNumber), into(t.email), into(l.passwordHash), into(lockedAt, lockedInd);
    if (!sql.got_data()) return std::nullopt;
    l.locked = lockedInd == soci::i_ok;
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

void noteLogin(soci::session& sql, long long teacherId, long long now) {
    run(sql, "UPDATE teachers SET last_login_at = :now WHERE id = :id", use(now), use(teacherId));
}

std::vector<TeacherAccount> listTeacherAccounts(soci::session& sql) {
    std::vector<TeacherAccount> out;
    TeacherAccount a;
    long long lastLogin = 0, lockedAt = 0;
    soci::indicator lastLoginInd = soci::i_null, lockedInd = soci::i_null;
    soci::statement st =
        (sql.prepare << "SELECT id, username, first_name, last_name, created_at, last_login_at,"
                        " locked_at FROM teachers ORDER BY id",
         into(a.id), into(a.username), into(a.firstName), into(a.lastName), into(a.createdAt),
         into(lastLogin, lastLoginInd), into(lockedAt, lockedInd));
    st.execute();
    while (st.fetch()) {
        a.lastLoginAt =
            lastLoginInd == soci::i_ok ? std::optional<long long>(lastLogin) : std::nullopt;
        a.locked = lockedInd == soci::i_ok;
        out.push_back(a);
    }
    return out;
}

std::optional<long long> teacherIdOf(soci::session& sql, const std::string& username) {
    long long id = 0;
    sql << "SELECT id FROM teachers WHERE username = :u", use(username), into(id);
    if (!sql.got_data()) return std::nullopt;
    return id;
}

void setPasswordHash(soci::session& sql, long long teacherId, const std::string& passwordHash) {
    run(sql, "UPDATE teachers SET password_hash = :h WHERE id = :id", use(passwordHash),
        use(teacherId));
}

void setLocked(soci::session& sql, long long teacherId, bool locked, long long now) {
    if (locked) {
        run(sql, "UPDATE teachers SET locked_at = :now WHERE id = :id AND locked_at IS NULL",
            use(now), use(teacherId));
    } else {
        run(sql, "UPDATE teachers SET locked_at = NULL WHERE id = :id", use(teacherId));
    }
}

}  // namespace sorvane::store
