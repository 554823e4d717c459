#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "store/class_rooms.hpp"

namespace sorvane::store {

struct SubjectFields {
    std::string title;
    // Kept as the teacher typed them.
    std::string scoreClassRoom;
    std::string scoreActivity;
    std::string scoreExam;
};

struct Subject {
    long long id = 0;
    SubjectFields fields;
    ClassRoom classRoom;
};

// Live subjects of live class rooms, newest first.
std::vector<Subject> listSubjects(soci::session& sql, long long teacherId);
std::vector<Subject> listSubjectsOfClassRoom(soci::session& sql, long long teacherId,
                                             long long classRoomId);
std::optional<Subject> findSubject(soci::session& sql, long long teacherId, long long id);
long long insertSubject(soci::session& sql, long long classRoomId, const SubjectFields& fields,
                        long long now);
void updateSubject(soci::session& sql, long long id, long long classRoomId,
                   const SubjectFields& fields);
void softDeleteSubject(soci::session& sql, long long id, long long now);

}  // namespace sorvane::store
