#include "api/areas.hpp"
#include "api/exam_records.hpp"
#include "api/fields.hpp"
#include "auth/access.hpp"
#include "local_time.hpp"
#include "store/exam_rooms.hpp"
#include "store/questions.hpp"

namespace sorvane::api {

using http::ApiError;

namespace {

// A local date and time as sent, stored in the one form "yyyy-MM-dd HH:mm:ss".
std::pair<std::string, long long> localTimeField(const ActionContext& ctx, std::string_view field,
                                                 std::string_view label) {
    std::string text = std::string(trimmed(requireText(ctx, field, label)));
    auto parsed = parseLocalDateTime(text);
    if (!parsed) {
        throw ApiError(
            422, "The " + std::string(label) + " is not a date and time such as 2024-03-05 08:00.",
            "invalid_date");
    }
    text[10] = ' ';
    if (text.size() == 16) text += ":00";
    return {text, *parsed};
}

// Students check in with this code; a short one is guessed in moments.
constexpr std::size_t kShortestExamCode = 6;

std::string examCode(const ActionContext& ctx) {
    std::string code(trimmed(requireText(ctx, "url_answer", "exam code")));
    if (code.size() < kShortestExamCode) {
        throw ApiError(422, "The exam code must have at least " +
                                std::to_string(kShortestExamCode) + " characters.");
    }
    return code;
}

ApiError codeTaken() {
    return ApiError(409,
                    "This exam code is already used by another exam room. Please make a new code.",
                    "exam_code_taken");
}

store::ExamRoomFields examFields(ActionContext& ctx, long long teacher) {
    store::ExamRoomFields f;
    auto subject = optionalId(ctx, "subject_id", "subject");
    if (!subject) throw ApiError(422, "Please choose a subject.");
    f.subjectId = auth::requireSubject(ctx, teacher, *subject).id;
    auto [start, startAt] = localTimeField(ctx, "start_date", "start");
    auto [end, endAt] = localTimeField(ctx, "end_date", "end");
    if (endAt <= startAt)
        throw ApiError(422, "The end of the exam must come after its start.",
                       "exam_ends_before_start");
    f.startTime = std::move(start);
    f.endTime = std::move(end);
    f.urlAnswer = examCode(ctx);
    f.timeAnswer = std::string(trimmed(requireText(ctx, "time_answer", "total time")));
    if (!parseInteger(f.timeAnswer)) {
        throw ApiError(422, "The total time must be a whole number of minutes.");
    }
    return f;
}

// Writes inside a transaction; the unique index on live codes settles a race
// between two requests that check the same free code.
template <typename Write>
long long withFreeCode(ActionContext& ctx, const std::string& code, long long exceptId,
                       Write write) {
    try {
        store::Transaction tx(ctx.sql, ctx.dialect);
        if (store::examRoomUsingCode(ctx.sql, code, exceptId)) throw codeTaken();
        const long long id = write();
        tx.commit();
        return id;
    } catch (const soci::soci_error& e) {
        if (store::isConstraintViolation(e)) throw codeTaken();
        throw;
    }
}

store::ExamRoomWithSubject chosenExamRoom(ActionContext& ctx, long long teacher) {
    const long long id = requireId(ctx, "exam_id", "exam room");
    auto found = store::findExamRoomWithSubject(ctx.sql, teacher, id);
    if (!found) throw ApiError(404, "This exam room was not found.");
    return *found;
}

http::Response answerExamRoom(ActionContext& ctx, long long teacher, long long id) {
    auto found = store::findExamRoomWithSubject(ctx.sql, teacher, id);
    if (!found) throw ApiError(404, "This exam room was not found.");
    return recordAnswer(*found);
}

http::Response listExam(ActionContext& ctx) {
    if (!ctx.form.text("subject_id")) {
        // All of them, the exam screen's first list: token and list in one query.
        const std::string hash = auth::requireTokenHash(ctx);
        auto found = store::listExamRoomsByToken(ctx.sql, hash);
        auth::acceptTeacher(ctx, hash, found.token);
        return listAnswer(found.rows);
    }
    const long long teacher = auth::requireTeacher(ctx);
    auto subject = optionalId(ctx, "subject_id", "subject");
    if (subject) auth::requireSubject(ctx, teacher, *subject);
    return listAnswer(store::listExamRooms(ctx.sql, teacher, subject));
}

http::Response createExam(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ExamRoomFields f = examFields(ctx, teacher);
    const long long id = withFreeCode(ctx, f.urlAnswer, 0,
                                      [&] { return store::insertExamRoom(ctx.sql, f, ctx.now()); });
    return answerExamRoom(ctx, teacher, id);
}

http::Response editExam(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = chosenExamRoom(ctx, teacher).examRoom.id;
    const store::ExamRoomFields f = examFields(ctx, teacher);
    withFreeCode(ctx, f.urlAnswer, id, [&] {
        store::updateExamRoom(ctx.sql, id, f);
        return id;
    });
    return answerExamRoom(ctx, teacher, id);
}

http::Response deleteExam(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ExamRoomWithSubject examRoom = chosenExamRoom(ctx, teacher);
    store::softDeleteExamRoom(ctx.sql, examRoom.examRoom.id, ctx.now());
    return recordAnswer(examRoom);
}

// The copy is for the next sitting: same questions, same time of day and
// length, dated tomorrow so that it is still open to changes.
http::Response duplicateExam(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const store::ExamRoomWithSubject original = chosenExamRoom(ctx, teacher);
    store::ExamRoomFields f = original.examRoom.fields;
    f.urlAnswer = examCode(ctx);
    auto start = parseLocalDateTime(f.startTime);
    auto end = parseLocalDateTime(f.endTime);
    if (!start || !end) throw std::runtime_error("stored exam time not readable");
    const long long now = ctx.now();
    const long long newStart = atSameTimeOn(*start, now, 1);
    f.startTime = localDateTime(newStart);
    f.endTime = localDateTime(newStart + (*end - *start));
    const long long id = withFreeCode(ctx, f.urlAnswer, 0, [&] {
        const long long copy = store::insertExamRoom(ctx.sql, f, now);
        store::copyQuestions(ctx.sql, original.examRoom.id, copy, now);
        return copy;
    });
    return answerExamRoom(ctx, teacher, id);
}

}  // namespace

void registerExamActions(Router& router) {
    router.add("listexam", listExam);
    router.addCreate("createexam", createExam);
    router.add("editexam", editExam);
    router.add("deleteexam", deleteExam);
    router.addCreate("duplicateexam", duplicateExam);
}

}  // namespace sorvane::api
