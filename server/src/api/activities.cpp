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

Json scoreRowJson(const store::ScoreRow& r) {
    return Json{{"id", r.id},
                {"student_id", r.studentId},
                {"activity_id", r.activityId},
                {"date", r.day},
                {"send", r.send},
                {"score", r.score}};
}

Json scoreRowsJson(const std::vector<store::ScoreRow>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) list.push_back(scoreRowJson(r));
    return list;
}

// "score" is a string here: the question-and-answer block reads it as the
// text of its one-digit input, the empty text for a cleared score.
Json qaScoreJson(const store::QaScore& s) {
    return Json{{"id", s.id},
                {"student_id", s.studentId},
                {"subject_id", std::to_string(s.subjectId)},
                {"activity_id", s.activityId},
                {"score", s.score ? std::to_string(*s.score) : std::string()},
                {"date", localDateTime(s.createdAt)}};
}

store::Subject chosenSubject(ActionContext& ctx, long long teacher) {
    auto id = optionalId(ctx, "subject_id", "subject");
    if (!id) throw ApiError(422, "Please choose a subject.");
    return auth::requireSubject(ctx, teacher, *id);
}

long long chosenActivity(ActionContext& ctx) {
    auto id = optionalId(ctx, "activity_id", "activity");
    if (!id) throw ApiError(422, "Please choose an activity.");
    if (!store::findActivity(ctx.sql, *id)) throw ApiError(404, "This activity was not found.");
    return *id;
}

long long chosenStudent(ActionContext& ctx, long long teacher, const store::Subject& subject) {
    const store::Student student =
        auth::requireStudent(ctx, teacher, requireId(ctx, "student_id", "student"));
    if (student.classRoomId != subject.classRoom.id) {
        throw ApiError(404, "This student was not found in the subject's class room.");
    }
    return student.id;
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
    Json list = Json::array();
    for (const auto& a : store::listActivities(ctx.sql)) {
        list.push_back(Json{{"id", a.id}, {"name", a.name}});
    }
    return http::json(list);
}

http::Response generate(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const std::vector<long long> students = sentStudentsOf(ctx, list.subject.classRoom.id);
    store::Transaction tx(ctx.sql, ctx.dialect);
    store::generateScoreList(ctx.sql, list.key, students, ctx.now());
    tx.commit();
    return http::json(scoreRowsJson(store::scoreList(ctx.sql, list.key)));
}

http::Response check(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    return http::json(scoreRowsJson(store::scoreList(ctx.sql, chosenList(ctx, teacher).key)));
}

http::Response remove(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const ChosenList list = chosenList(ctx, teacher);
    const Json removed = scoreRowsJson(store::scoreList(ctx.sql, list.key));
    store::softDeleteScoreList(ctx.sql, list.key, ctx.now());
    return http::json(removed);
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
    return http::json(qaScoreJson(s));
}

http::Response deleteQaScore(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    auto found = store::findQaScore(ctx.sql, teacher, requireId(ctx, "delete_id", "score"));
    if (!found) throw ApiError(404, "This answer score was not found.");
    store::softDeleteQaScore(ctx.sql, found->id, ctx.now());
    return http::json(qaScoreJson(*found));
}

http::Response listHistoryActivity(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Subject subject = chosenSubject(ctx, teacher);
    const long long student = chosenStudent(ctx, teacher, subject);
    const long long activity = chosenActivity(ctx);
    Json list = Json::array();
    if (activity == store::kQuestionAndAnswerActivity) {
        // Every answer given counts as joined.
        for (const auto& s : store::qaScoreHistory(ctx.sql, subject.id, student)) {
            Json row = qaScoreJson(s);
            row["send"] = 1;
            list.push_back(row);
        }
    } else {
        for (const auto& r : store::scoreHistory(ctx.sql, subject.id, activity, student)) {
            Json row = scoreRowJson(r);
            row["date"] = localDateTime(r.createdAt);
            list.push_back(row);
        }
    }
    return http::json(list);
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
