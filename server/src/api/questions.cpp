#include "store/questions.hpp"
#include "api/areas.hpp"
#include "api/exam_records.hpp"
#include "api/fields.hpp"
#include "auth/access.hpp"
#include "auth/exam_access.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

// The exam room named by exam_id; a subject_id sent with it must be its subject.
store::ExamRoom chosenExamRoom(ActionContext& ctx, long long teacher) {
    const store::ExamRoom examRoom =
        auth::requireExamRoom(ctx, teacher, requireId(ctx, "exam_id", "exam room"));
    if (auto subject = optionalId(ctx, "subject_id", "subject");
        subject && *subject != examRoom.fields.subjectId) {
        throw ApiError(404, "This exam room was not found in this subject.");
    }
    return examRoom;
}

store::QuestionFields questionFields(const ActionContext& ctx) {
    static const char* const letters[] = {"A", "B", "C", "D"};
    store::QuestionFields f;
    f.question = requireText(ctx, "question", "question", kMaxLongText);
    for (int i = 0; i < 4; ++i) {
        f.answers[i] = requireText(ctx, "answer" + std::to_string(i + 1),
                                   std::string("answer ") + letters[i], kMaxLongText);
    }
    auto correct = parseInteger(requireText(ctx, "answer_correct", "correct answer"));
    if (!correct || *correct < 0 || *correct > 4) {
        throw ApiError(422, "The correct answer must be 1 to 4 (A to D), or 0 for none.");
    }
    f.correct = static_cast<int>(*correct);
    return f;
}

http::Response listQuestion(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ExamRoom examRoom = chosenExamRoom(ctx, teacher);
    // Newest first: the editor numbers its rows from the count down.
    return listAnswer(store::listQuestions(ctx.sql, examRoom.id, store::Order::NewestFirst));
}

http::Response creatQuestion(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ExamRoom examRoom = chosenExamRoom(ctx, teacher);
    const store::QuestionFields f = questionFields(ctx);
    long long id = 0;
    {
        store::Transaction tx(ctx.sql, ctx.dialect);
        id = store::insertQuestion(ctx.sql, examRoom.id, f, ctx.now());
        tx.commit();
    }
    return recordAnswer(auth::requireQuestion(ctx, teacher, id));
}

// The answers are changed where they are, so students' earlier choices keep
// pointing at the same answers; the echoed "answers" fields are not needed.
http::Response editQuestion(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Question question =
        auth::requireQuestion(ctx, teacher, requireId(ctx, "question_id", "question"));
    if (auto examRoom = optionalId(ctx, "exam_id", "exam room");
        examRoom && *examRoom != question.examRoomId) {
        throw ApiError(404, "This question was not found in this exam room.");
    }
    const store::QuestionFields f = questionFields(ctx);
    {
        store::Transaction tx(ctx.sql, ctx.dialect);
        store::updateQuestion(ctx.sql, question.id, f);
        tx.commit();
    }
    return recordAnswer(auth::requireQuestion(ctx, teacher, question.id));
}

http::Response deleteQuestion(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::Question question =
        auth::requireQuestion(ctx, teacher, requireId(ctx, "question_id", "question"));
    store::softDeleteQuestion(ctx.sql, question.id, ctx.now());
    return recordAnswer(question);
}

}  // namespace

void registerQuestionActions(Router& router) {
    router.add("listquestion", listQuestion);
    router.addCreate("creatquestion", creatQuestion);
    router.add("editquestion", editQuestion);
    router.add("deletequestion", deleteQuestion);
}

}  // namespace sorvane::api
