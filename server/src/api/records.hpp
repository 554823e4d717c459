#pragma once

#include <string>
#include <vector>

#include "http/json_writer.hpp"
#include "http/response.hpp"
#include "store/class_rooms.hpp"
#include "store/students.hpp"
#include "store/subjects.hpp"
#include "store/teachers.hpp"

namespace sorvane::store {
struct Activity;
struct AttendanceRow;
struct ExamRoomWithSubject;
struct QaScore;
struct Question;
struct ScoreRow;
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
// "id" integer.
void writeJson(JsonWriter& out, const store::Activity& activity);
// A row of a day's attendance list: "id", "student_id", "absent", "reason"
// integers, "date" the local day.
void writeJson(JsonWriter& out, const store::AttendanceRow& row);
// A row of a day's score list: "id", "student_id", "activity_id", "send",
// "score" integers, "date" the local day.
void writeJson(JsonWriter& out, const store::ScoreRow& row);
// One answer score: "id", "student_id", "activity_id" integers, "subject_id" a
// string of digits, "score" a string (the text of the one-digit input, empty
// for a cleared score), "date" the local time it was given.
void writeJson(JsonWriter& out, const store::QaScore& score);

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

// A student's history of one activity. Score rows are dated by the local time
// they were made ("yyyy-MM-dd HH:mm:ss") rather than by their day; answer
// scores carry "send" 1, as every answer given counts as joined.
http::Response historyAnswer(const std::vector<store::ScoreRow>& rows);
http::Response historyAnswer(const std::vector<store::QaScore>& scores);

}  // namespace sorvane::api
