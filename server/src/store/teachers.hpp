#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

struct Teacher {
    long long id = 0;
    std::string username;
    std::string firstName;
    std::string lastName;
    std::string phoneNumber;
    std::string email;
};

struct NewTeacher {
    std::string username;
    std::string firstName;
    std::string lastName;
    std::string phoneNumber;
    std::string email;
};

std::optional<Teacher> findTeacher(soci::session& sql, long long id);

// The teacher and the stored password hash, for checking a login.
struct TeacherLogin {
    Teacher teacher;
    std::string passwordHash;
    bool locked = false;
};
std::optional<TeacherLogin> findTeacherLogin(soci::session& sql, const std::string& username);

bool usernameTaken(soci::session& sql, const std::string& username);
Teacher insertTeacher(soci::session& sql, const NewTeacher& teacher,
                      const std::string& passwordHash, long long now);
void noteLogin(soci::session& sql, long long teacherId, long long now);

// An account as the administrator's commands list it.
struct TeacherAccount {
    long long id = 0;
    std::string username;
    std::string firstName;
    std::string lastName;
    long long createdAt = 0;
    std::optional<long long> lastLoginAt;
    bool locked = false;
};
std::vector<TeacherAccount> listTeacherAccounts(soci::session& sql);
// The teacher's id, or nothing when no account has that user name.
std::optional<long long> teacherIdOf(soci::session& sql, const std::string& username);
void setPasswordHash(soci::session& sql, long long teacherId, const std::string& passwordHash);
void setLocked(soci::session& sql, long long teacherId, bool locked, long long now);

}  // namespace sorvane::store
