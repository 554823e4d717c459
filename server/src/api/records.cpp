#include "api/records.hpp"

#include <string>

#include "local_time.hpp"
#include "store/activities.hpp"
#include "store/attendance.hpp"

namespace sorvane::api {

namespace {

void writeScoreRow(JsonWriter& out, const store::ScoreRow& r, const std::string& date) {
    out.beginObject()
        .field("id", r.id)
        .field("student_id", r.studentId)
        .field("activity_id", r.activityId)
        .field("date", date)
        .field("send", r.send)
        .field("score", r.score)
        .endObject();
}

// Open: the history adds "send" before closing it.
void beginQaScore(JsonWriter& out, const store::QaScore& s) {
    out.beginObject()
        .field("id", s.id)
        .field("student_id", s.studentId)
        .field("subject_id", std::to_string(s.subjectId))
        .field("activity_id", s.activityId)
        .field("score", s.score ? std::to_string(*s.score) : std::string())
        .field("date", localDateTime(s.createdAt));
}

}  // namespace

void writeJson(JsonWriter& out, const store::Teacher& t) {
    out.beginObject()
        .field("id", t.id)
        .field("username", t.username)
        .field("first_name", t.firstName)
        .field("last_name", t.lastName)
        .field("phone_number", t.phoneNumber)
        .field("email", t.email)
        .endObject();
}

void writeJson(JsonWriter& out, const store::ClassRoom& c) {
    out.beginObject()
        .field("id", c.id)
        .field("class_room_name", c.name)
        .field("count_student", c.studentCount)
        .endObject();
}

void writeJson(JsonWriter& out, const store::Subject& s) {
    out.beginObject()
        .field("id", std::to_string(s.id))
        .field("title", s.fields.title)
        .field("score_class_room", s.fields.scoreClassRoom)
        .field("score_activity", s.fields.scoreActivity)
        .field("score_exam", s.fields.scoreExam)
        .key("classRoom");
    writeJson(out, s.classRoom);
    out.endObject();
}

void writeJson(JsonWriter& out, const store::Student& s) {
    out.beginObject()
        .field("id", s.id)
        .field("student_code", s.fields.studentCode)
        .field("first_name", s.fields.firstName)
        .field("last_name", s.fields.lastName)
        .endObject();
}

void writeJson(JsonWriter& out, const store::Activity& a) {
    out.beginObject().field("id", a.id).field("name", a.name).endObject();
}

void writeJson(JsonWriter& out, const store::AttendanceRow& r) {
    out.beginObject()
        .field("id", r.id)
        .field("student_id", r.studentId)
        .field("date", r.day)
        .field("absent", r.absent)
        .field("reason", r.reason)
        .endObject();
}

void writeJson(JsonWriter& out, const store::ScoreRow& r) { writeScoreRow(out, r, r.day); }

void writeJson(JsonWriter& out, const store::QaScore& s) {
    beginQaScore(out, s);
    out.endObject();
}

http::Response historyAnswer(const std::vector<store::ScoreRow>& rows) {
    JsonWriter out;
    out.beginArray();
    for (const auto& r : rows) writeScoreRow(out, r, localDateTime(r.createdAt));
    out.endArray();
    return http::jsonText(out.take());
}

http::Response historyAnswer(const std::vector<store::QaScore>& scores) {
    JsonWriter out;
    out.beginArray();
    for (const auto& s : scores) {
        beginQaScore(out, s);
        out.field("send", 1).endObject();
    }
    out.endArray();
    return http::jsonText(out.take());
}

}  // namespace sorvane::api
