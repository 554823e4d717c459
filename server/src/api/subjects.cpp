#include "store/subjects.hpp"
#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/records.hpp"
#include "auth/access.hpp"

namespace sorvane::api {

namespace {

constexpr long long kMaxWeight = 100;

// A weight is kept as typed, but only a whole number from 0 to 100 (as the sums read it)
// is one: anything else would be stored, listed and then counted as 0 or beyond the score.
std::string requireWeight(const ActionContext& ctx, std::string_view field,
                          std::string_view label) {
    std::string text = requireText(ctx, field, label);
    const std::optional<long long> weight = parseInteger(text);
    if (!weight || *weight < 0 || *weight > kMaxWeight) {
        throw http::ApiError(422,
                             "The " + std::string(label) + " must be a whole number from 0 to 100.",
                             "invalid_weight");
    }
    return text;
}

store::SubjectFields subjectFields(const ActionContext& ctx) {
    return store::SubjectFields{
        requireText(ctx, "title", "subject"),
        requireWeight(ctx, "score_class_room", "class room score weight"),
        requireWeight(ctx, "score_activity", "activity score weight"),
        requireWeight(ctx, "score_exam", "exam score weight"),
    };
}

long long chosenClassRoom(ActionContext& ctx, long long teacher) {
    auto id = optionalId(ctx, "class_room_id", "class room");
    if (!id) throw http::ApiError(422, "Please choose a class room.");
    return auth::requireClassRoom(ctx, teacher, *id).id;
}

http::Response listSubject(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    return listAnswer(store::listSubjects(ctx.sql, teacher));
}

http::Response listSubjectByClassRoom(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long classRoom = chosenClassRoom(ctx, teacher);
    return listAnswer(store::listSubjectsOfClassRoom(ctx.sql, teacher, classRoom));
}

http::Response addSubject(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long classRoom = chosenClassRoom(ctx, teacher);
    const store::SubjectFields fields = subjectFields(ctx);
    const long long id = store::insertSubject(ctx.sql, classRoom, fields, ctx.now());
    return recordAnswer(auth::requireSubject(ctx, teacher, id));
}

http::Response editSubject(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "id", "subject");
    auth::requireSubject(ctx, teacher, id);
    const long long classRoom = chosenClassRoom(ctx, teacher);
    store::updateSubject(ctx.sql, id, classRoom, subjectFields(ctx));
    return recordAnswer(auth::requireSubject(ctx, teacher, id));
}

http::Response deleteSubject(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "id", "subject");
    store::Subject subject = auth::requireSubject(ctx, teacher, id);
    store::softDeleteSubject(ctx.sql, id, ctx.now());
    return recordAnswer(subject);
}

}  // namespace

void registerSubjectActions(Router& router) {
    router.add("listsubject", listSubject);
    router.add("listsubjectbyclassroom", listSubjectByClassRoom);
    router.addCreate("addsubject", addSubject);
    router.add("editsubject", editSubject);
    router.add("deletesubject", deleteSubject);
}

}  // namespace sorvane::api
