#pragma once

#include <string>

#include "http/json_writer.hpp"
#include "http/response.hpp"
#include "store/class_rooms.hpp"
#include "store/students.hpp"
#include "store/subjects.hpp"
#include "store/teachers.hpp"

namespace sorvane::store {
struct ExamRoomWithSubject;
struct Question;
}  // namespace sorvane::store

// The JSON form of each record, with the key names and JSON types the client
// reads. Keep the types exactly: the client refuses a string where it expects
// an integer and the other way round.
namespace sorvane::api {

using Json = nlohmann::ordered_json;
using http::JsonWriter;

// "id" integer; never the password hash.
void writeJson(JsonWriter& out, const store::Teacher& teacher);
// "id" and "count_student" integers.
void writeJson(JsonWriter& out, const store::ClassRoom& classRoom);
// "id" a string of digits, the three weights strings, "classRoom" nested.
void writeJson(JsonWriter& out, const store::Subject& subject);
// "id" integer.
void writeJson(JsonWriter& out, const store::Student& student);
// In exam_records.cpp: exam rooms and the teacher's form of questions.
void writeJson(JsonWriter& out, const store::ExamRoomWithSubject& examRoom);
void writeJson(JsonWriter& out, const store::Question& question);

// An answer of one record.
template <typename Record>
http::Response recordAnswer(const Record& record) {
    JsonWriter out;
    writeJson(out, record);
    return http::jsonText(out.take());
}

// An answer of a list of records, in their order.
template <typename Records>
http::Response listAnswer(const Records& records) {
    JsonWriter out;
    out.beginArray();
    for (const auto& r : records) writeJson(out, r);
    out.endArray();
    return http::jsonText(out.take());
}

}  // namespace sorvane::api
