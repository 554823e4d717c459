#include "api/records.hpp"

#include <string>

namespace sorvane::api {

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

}  // namespace sorvane::api
