#include "store/activities.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "api/sent_students.hpp"
#include "auth/access.hpp"
#include "local_time.hpp"

// Score lists belong to a subject, an activity and the server's local day,
// like attendance lists. The question-and-answer activity keeps single
// scores instead, one per answer.
namespace sorvane::api {

using http::ApiError;

namespace {

long long chosenActivity(ActionContext& ctx) {
    auto id = optionalId(ctx, "activity_id", "activity");
    if (!id) throw ApiError(422, "Please choose an activity.");
    if (!store::findActivity(ctx.sql, *id)) throw ApiError(404, "This activity was not found.");
    return *id;
}

// The list the request names: its subject and activity, today.
struct ChosenList {
    store::Subject subject;
    store::ScoreListKey key;
};

ChosenList chosenList(ActionContext& ctx, long long teacher) {
    store::Subject subject = chosenSubject(ctx, teacher);
    const long long activity = chosenActivity(ctx);
    return ChosenList{subject, {subject.id, activity, localDate(ctx.now())}};
}

// A score as typed: digits, or the empty text for nothing (kept as
// `emptyMeans`). Anything else is refused.
std::optional<long long> scoreField(const ActionContext& ctx, std::optional<long long> emptyMeans) {
    const std::string* text = ctx.form.text("score");
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return emptyMeans;
    auto score = parseInteger(*text);
    if (!score || *score < 0) throw ApiError(422, "The score must be a whole number.");
    return score;
}

ApiError noRowToday() { return ApiError(404, "Today's score list has no row for this student."); }

http::Response listActivity(ActionContext& ctx) {
    auth::requireTeacher(ctx);
    return listAnswer(store::listActivities(ctx.sql));
}

http::Response generate(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const std::vector<long long> students = sentStudentsOf(ctx, list.subject.classRoom.id);
    store::Transaction tx(ctx.sql, ctx.dialect);
    store::generateScoreList(ctx.sql, list.key, students, ctx.now());
    tx.commit();
    return listAnswer(store::scoreList(ctx.sql, list.key));
}

http::Response check(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    return listAnswer(store::scoreList(ctx.sql, chosenList(ctx, teacher).key));
}

http::Response remove(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const auto removed = store::scoreList(ctx.sql, list.key);
    store::softDeleteScoreList(ctx.sql, list.key, ctx.now());
    return listAnswer(removed);
}

http::Response editNotSendHomwork(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, list.subject);
    auto send = parseInteger(requireText(ctx, "send", "sent mark"));
    if (!send || (*send != 0 && *send != 1)) throw ApiError(422, "The sent mark must be 1 or 0.");
    const long long score = *scoreField(ctx, 0);
    if (!store::setSendAndScore(ctx.sql, list.key, student, static_cast<int>(*send), score)) {
        throw noRowToday();
    }
    return http::json(Json{{"student_id", student}, {"send", *send}, {"score", score}});
}

// Sent at every keystroke; clearing the input stores 0.
http::Response editInputScore(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, list.subject);
    const long long score = *scoreField(ctx, 0);
    if (!store::setScore(ctx.sql, list.key, student, score)) throw noRowToday();
    return http::json(Json{{"student_id", student}, {"score", score}});
}

http::Response inputQaScore(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long activity = chosenActivity(ctx);
    if (activity != store::kQuestionAndAnswerActivity) {
        throw ApiError(422, "Answer scores belong to the question-and-answer activity.");
    }
    store::QaScore s;
    s.studentId = chosenStudent(ctx, teacher, subject);
    s.subjectId = subject.id;
    s.activityId = activity;
    s.score = scoreField(ctx, std::nullopt);
    s.createdAt = ctx.now();
    s.id = store::insertQaScore(ctx.sql, s);
    return recordAnswer(s);
}

http::Response deleteQaScore(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    auto found = store::findQaScore(ctx.sql, teacher, requireId(ctx, "delete_id", "score"));
    if (!found) throw ApiError(404, "This answer score was not found.");
    store::softDeleteQaScore(ctx.sql, found->id, ctx.now());
    return recordAnswer(*found);
}

http::Response listHistoryActivity(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, subject);
    const long long activity = chosenActivity(ctx);
    if (activity == store::kQuestionAndAnswerActivity) {
        return historyAnswer(store::qaScoreHistory(ctx.sql, subject.id, student));
    }
    return historyAnswer(store::scoreHistory(ctx.sql, subject.id, activity, student));
}

}  // namespace

void registerActivityActions(Router& router) {
    router.add("listactivity", listActivity);
    router.add("activitygeneratescore", generate);
    router.add("activitycheckgeneratescore", check);
    router.add("deletegeneratescore", remove);
    router.add("editnotsendhomwork", editNotSendHomwork);
    router.add("editinpuscore", editInputScore);
    router.addCreate("inputqascore", inputQaScore);
    router.add("deleteqascore", deleteQaScore);
    router.add("listhistoryactivity", listHistoryActivity);
}

}  // namespace sorvane::api
