#pragma once

#include <optional>
#include <string>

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
};
std::optional<TeacherLogin> findTeacherLogin(soci::session& sql, const std::string& username);

bool usernameTaken(soci::session& sql, const std::string& username);
Teacher insertTeacher(soci::session& sql, const NewTeacher& teacher,
                      const std::string& passwordHash, long long now);

}  // namespace sorvane::store
