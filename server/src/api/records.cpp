#include "api/records.hpp"

#include <string>

namespace sorvane::api {

Json teacherJson(const store::Teacher& t) {
    return Json{{"id", t.id},
                {"username", t.username},
                {"first_name", t.firstName},
                {"last_name", t.lastName},
                {"phone_number", t.phoneNumber},
                {"email", t.email}};
}

Json classRoomJson(const store::ClassRoom& c) {
    return Json{{"id", c.id}, {"class_room_name", c.name}, {"count_student", c.studentCount}};
}

Json subjectJson(const store::Subject& s) {
    return Json{{"id", std::to_string(s.id)},
                {"title", s.fields.title},
                {"score_class_room", s.fields.scoreClassRoom},
                {"score_activity", s.fields.scoreActivity},
                {"score_exam", s.fields.scoreExam},
                {"classRoom", classRoomJson(s.classRoom)}};
}

Json studentJson(const store::Student& s) {
    return Json{{"id", s.id},
                {"student_code", s.fields.studentCode},
                {"first_name", s.fields.firstName},
                {"last_name", s.fields.lastName}};
}

}  // namespace sorvane::api
