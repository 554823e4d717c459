#include "api/exam_records.hpp"

#include <string>

namespace sorvane::api {

Json examRoomJson(const store::ExamRoomWithSubject& r) {
    const store::ExamRoomFields& f = r.examRoom.fields;
    return Json{{"id", std::to_string(r.examRoom.id)},
                {"subject_id", std::to_string(f.subjectId)},
                {"subject", subjectJson(r.subject)},
                {"start_time", f.startTime},
                {"end_time", f.endTime},
                {"url_answer", f.urlAnswer},
                {"time_answer", f.timeAnswer}};
}

Json questionJson(const store::Question& q) {
    Json answers = Json::array();
    for (const store::Answer& a : q.answers) {
        answers.push_back(Json{{"id", std::to_string(a.id)},
                               {"answer", a.answer},
                               {"answer_true", a.correct ? "1" : "0"}});
    }
    return Json{{"id", std::to_string(q.id)},
                {"exam_id", std::to_string(q.examRoomId)},
                {"question", q.question},
                {"answers", answers}};
}

Json studentQuestionJson(const store::Question& q) {
    Json answers = Json::array();
    for (const store::Answer& a : q.answers) {
        answers.push_back(Json{{"id", std::to_string(a.id)}, {"answer", a.answer}});
    }
    return Json{{"id", std::to_string(q.id)}, {"question", q.question}, {"answers", answers}};
}

}  // namespace sorvane::api
