#include "api/exam_records.hpp"

#include <string>

namespace sorvane::api {

void writeJson(JsonWriter& out, const store::ExamRoomWithSubject& r) {
    const store::ExamRoomFields& f = r.examRoom.fields;
    out.beginObject()
        .field("id", std::to_string(r.examRoom.id))
        .field("subject_id", std::to_string(f.subjectId))
        .key("subject");
    writeJson(out, r.subject);
    out.field("start_time", f.startTime)
        .field("end_time", f.endTime)
        .field("url_answer", f.urlAnswer)
        .field("time_answer", f.timeAnswer)
        .endObject();
}

void writeJson(JsonWriter& out, const store::Question& q) {
    out.beginObject()
        .field("id", std::to_string(q.id))
        .field("exam_id", std::to_string(q.examRoomId))
        .field("question", q.question)
        .key("answers")
        .beginArray();
    for (const store::Answer& a : q.answers) {
        out.beginObject()
            .field("id", std::to_string(a.id))
            .field("answer", a.answer)
            .field("answer_true", a.correct ? "1" : "0")
            .endObject();
    }
    out.endArray().endObject();
}

void writeStudentQuestion(JsonWriter& out, const store::Question& q) {
    out.beginObject()
        .field("id", std::to_string(q.id))
        .field("question", q.question)
        .key("answers")
        .beginArray();
    for (const store::Answer& a : q.answers) {
        out.beginObject().field("id", std::to_string(a.id)).field("answer", a.answer).endObject();
    }
    out.endArray().endObject();
}

}  // namespace sorvane::api
