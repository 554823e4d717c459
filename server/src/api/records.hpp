#pragma once

#include <nlohmann/json.hpp>

#include "store/class_rooms.hpp"
#include "store/students.hpp"
#include "store/subjects.hpp"
#include "store/teachers.hpp"

// The JSON form of each record, with the key names and JSON types the client
// reads. Keep the types exactly: the client refuses a string where it expects
// an integer and the other way round.
namespace sorvane::api {

using Json = nlohmann::ordered_json;

// "id" integer; never the password hash.
Json teacherJson(const store::Teacher& teacher);
// "id" and "count_student" integers.
Json classRoomJson(const store::ClassRoom& classRoom);
// "id" a string of digits, the three weights strings, "classRoom" nested.
Json subjectJson(const store::Subject& subject);
// "id" integer.
Json studentJson(const store::Student& student);

}  // namespace sorvane::api
