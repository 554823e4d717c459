#include <algorithm>

#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "api/scores.hpp"
#include "api/sent_students.hpp"
#include "auth/access.hpp"
#include "store/reports.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

struct Request {
    store::Subject subject;
    std::vector<long long> students;
};

Request readRequest(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    auto id = optionalId(ctx, "subject_id", "subject");
    if (!id) throw ApiError(422, "Please choose a subject.");
    Request r{auth::requireSubject(ctx, teacher, *id), {}};
    r.students = sentStudentsOf(ctx, r.subject.classRoom.id);
    return r;
}

// {"<student id>": score} for every requested student of the class room.
template <typename ScoreOf>
http::Response table(const Request& r, ScoreOf scoreOf) {
    Json out = Json::object();
    for (long long student : r.students) out[std::to_string(student)] = scoreOf(student);
    return http::json(out);
}

// Only days on which the student has a row count, so a student who joined
// the class late is not counted absent for the days before.
http::Response sumScoreClassRoom(ActionContext& ctx) {
    const Request r = readRequest(ctx);
    const long long weight = weightOf(r.subject.fields.scoreClassRoom);
    const auto counts = store::attendanceCounts(ctx.sql, r.subject.id);
    return table(r, [&](long long student) -> long long {
        auto it = counts.find(student);
        if (it == counts.end() || it->second.days == 0) return 0;
        return roundedQuotient(weight * it->second.come, it->second.days);
    });
}

http::Response sumScoreActivity(ActionContext& ctx) {
    const Request r = readRequest(ctx);
    const long long weight = weightOf(r.subject.fields.scoreActivity);
    const auto sums = store::activityScoreSums(ctx.sql, r.subject.id);
    return table(r, [&](long long student) -> long long {
        auto it = sums.find(student);
        return std::min(weight, it == sums.end() ? 0 : it->second);
    });
}

http::Response sumScoreExam(ActionContext& ctx) {
    const Request r = readRequest(ctx);
    const long long weight = weightOf(r.subject.fields.scoreExam);
    const store::ExamCounts counts = store::examCounts(ctx.sql, r.subject.id);
    return table(r, [&](long long student) -> long long {
        auto it = counts.correctByStudent.find(student);
        const long long correct = it == counts.correctByStudent.end() ? 0 : it->second;
        return examScore(weight, correct, counts.questions);
    });
}

}  // namespace

void registerReportActions(Router& router) {
    router.add("sumscoreclassroom", sumScoreClassRoom);
    router.add("sumscoreactivity", sumScoreActivity);
    router.add("sumscoreexam", sumScoreExam);
}

}  // namespace sorvane::api
