#include "store/student_exam.hpp"
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "api/areas.hpp"
#include "api/exam_records.hpp"
#include "api/fields.hpp"
#include "auth/access.hpp"
#include "auth/exam_access.hpp"
#include "auth/tokens.hpp"
#include "local_time.hpp"
#include "store/exam_results.hpp"
#include "store/exam_rooms.hpp"
#include "store/limits.hpp"
#include "store/questions.hpp"
#include "store/students.hpp"
#include "store/tokens.hpp"

// The student has no account: the exam check ties the login screen's token
// to one student and one exam room, and these actions serve only that pair.
namespace sorvane::api {

using http::ApiError;

namespace {

// The start and end of the exam rooms that students are sitting, as last read
// here: an answer is stored at once when they say the exam is open, on the
// condition that they are still the stored ones. A teacher's change of the
// times (also through another server process) makes that condition fail, and
// the answer takes the way that reads them again.
class ExamTimes {
public:
    struct Times {
        std::string startText, endText;
        long long start = 0, end = 0;
    };
    std::optional<Times> find(long long examRoomId) {
        std::lock_guard lock(m_mutex);
        auto it = m_rooms.find(examRoomId);
        if (it == m_rooms.end()) return std::nullopt;
        return it->second;
    }
    void keep(const store::ExamRoom& examRoom) {
        auto start = parseLocalDateTime(examRoom.fields.startTime);
        auto end = parseLocalDateTime(examRoom.fields.endTime);
        if (!start || !end) return;
        std::lock_guard lock(m_mutex);
        // Rooms of past days are not forgotten one by one; a few thousand are little.
        if (m_rooms.size() >= kMostRooms && !m_rooms.contains(examRoom.id)) m_rooms.clear();
        m_rooms[examRoom.id] =
            Times{examRoom.fields.startTime, examRoom.fields.endTime, *start, *end};
    }

private:
    static constexpr std::size_t kMostRooms = 4096;
    std::mutex m_mutex;
    std::unordered_map<long long, Times> m_rooms;
};

http::Response answerStored(long long question, long long answer) {
    return http::json(
        Json{{"question_id", std::to_string(question)}, {"answer_id", std::to_string(answer)}});
}

// The seat's exam room, when the request names that one (and its subject).
store::ExamRoom seatExamRoom(ActionContext& ctx, const auth::ExamSeat& seat) {
    const ApiError other(403, "This is not the exam you entered with your codes.");
    if (requireId(ctx, "exam_id", "exam") != seat.examRoomId) throw other;
    auto examRoom = store::findLiveExamRoom(ctx.sql, seat.examRoomId);
    if (!examRoom) throw ApiError(404, "This exam no longer exists. Please ask your teacher.");
    if (auto subject = optionalId(ctx, "subject_id", "subject");
        subject && *subject != examRoom->fields.subjectId) {
        throw other;
    }
    return *examRoom;
}

void requireSeatStudent(const ActionContext& ctx, const auth::ExamSeat& seat) {
    if (requireId(ctx, "student_id", "student") != seat.studentId) {
        throw ApiError(403, "Answers can only be given and read for the student who entered.");
    }
}

http::Response checkExam(ActionContext& ctx) {
    const std::string* token = ctx.form.text("tokenID");
    if (!token || token->empty()) {
        throw ApiError(401, "The exam screen has no token. Please open it again.");
    }
    const long long now = ctx.now();
    const std::string hash = auth::tokenHash(*token);
    auto row = store::findToken(ctx.sql, hash);
    if (!auth::openingTokenUsable(ctx, *token, row)) {
        throw ApiError(401, "The exam screen has expired. Please open it again.");
    }
    const std::string studentCode =
        std::string(trimmed(requireText(ctx, "code_student", "student code")));
    const std::string examCode = std::string(trimmed(requireText(ctx, "code_exam", "exam code")));

    // Wrong codes are counted per token and per address before the lookup,
    // so that nobody finds a classmate's code by trying them all; a check-in
    // that succeeds hands its attempts back.
    const store::AttemptLimit byToken{"checkexam:" + hash, ctx.settings.checkExamFailuresPerToken,
                                      60};
    const store::AttemptLimit byAddress{"checkexam@" + std::string(ctx.clientAddress),
                                        ctx.settings.checkExamFailuresPerAddress, 60};
    const auto tooMany = [](long long wait) {
        return ApiError(429, "Too many wrong codes were tried. Please wait " +
                                 std::to_string(wait) + " seconds and try again.")
            .withRetryAfter(wait);
    };
    const ApiError noMatch(404, "The student code or the exam code is not correct.");
    const auto findSeat = [&] {
        auto room = store::findExamRoomByCode(ctx.sql, examCode);
        auto found =
            room ? store::findStudentByCode(ctx.sql, room->subject.classRoom.id, studentCode)
                 : std::nullopt;
        return std::pair(std::move(room), std::move(found));
    };
    // Most check-ins are right and far from the limits: read the counters, and
    // leave them as a taken and handed back attempt would, once the codes
    // matched. Otherwise the attempt is taken before the lookup.
    std::optional<store::ExamRoomWithSubject> examRoom;
    std::optional<store::Student> student;
    if (store::attemptsLeft(ctx.sql, byToken, byAddress, now)) {
        std::tie(examRoom, student) = findSeat();
    }
    const bool countersRead = student.has_value();
    if (!student) {
        if (auto taken = store::takeAttempt(ctx.sql, byToken, now); !taken.allowed) {
            throw tooMany(taken.retryAfter);
        }
        if (auto taken = store::takeAttempt(ctx.sql, byAddress, now); !taken.allowed) {
            store::giveBackAttempt(ctx.sql, byToken.key);
            throw tooMany(taken.retryAfter);
        }
        std::tie(examRoom, student) = findSeat();
        if (!student) {
            store::pruneAttempts(ctx.sql, now - 3600);
            throw noMatch;
        }
        store::giveBackAttempt(ctx.sql, byToken.key);
        store::giveBackAttempt(ctx.sql, byAddress.key);
    }

    // SQLite commits the check-in's writes together, and with the answers and
    // check-ins of others arriving meanwhile: each commit waits for the disk.
    store::commitTogether(ctx.sql, [&](soci::session& sql) {
        if (countersRead) {
            store::takeAndGiveBack(sql, byToken, now);
            store::takeAndGiveBack(sql, byAddress, now);
        }
        auth::storeOpeningToken(auth::RequestContext{ctx.form, sql, ctx.settings}, hash, row);
        store::bindTokenToStudent(sql, hash, student->id, examRoom->examRoom.id, now);
        store::recordCheckIn(sql, examRoom->examRoom.id, student->id, now);
    });
    JsonWriter out;
    out.beginObject().key("exam");
    writeJson(out, *examRoom);
    out.key("student");
    writeJson(out, *student);
    out.endObject();
    return http::jsonText(out.take());
}

// The entry screen lets a student in from one minute before the start; two minutes
// leave room for a client clock a little ahead of the server's. Earlier than that
// the questions stay hidden, so that nobody reads the exam the day before.
constexpr long long kQuestionsShownBeforeStart = 120;

http::Response studentExam(ActionContext& ctx, ExamTimes& times) {
    const auth::ExamSeat seat = auth::requireExamSeat(ctx);
    const store::ExamRoom examRoom = seatExamRoom(ctx, seat);
    times.keep(examRoom);
    auto start = parseLocalDateTime(examRoom.fields.startTime);
    if (!start) throw std::runtime_error("stored exam time not readable");
    if (ctx.now() < *start - kQuestionsShownBeforeStart) {
        throw ApiError(409, "The exam has not started yet.", "exam_not_started");
    }
    JsonWriter out;
    out.beginArray();
    for (const auto& q : store::listQuestions(ctx.sql, examRoom.id, store::Order::OldestFirst)) {
        writeStudentQuestion(out, q);
    }
    out.endArray();
    return http::jsonText(out.take());
}

// The "question" list the client sends along is not needed: the seat names
// the exam room.
http::Response listStudentAnswer(ActionContext& ctx) {
    const auth::ExamSeat seat = auth::requireExamSeat(ctx);
    requireSeatStudent(ctx, seat);
    Json answers = Json::object();
    for (const auto& [question, answer] :
         store::studentAnswers(ctx.sql, seat.studentId, seat.examRoomId)) {
        answers[std::to_string(question)] = std::to_string(answer);
    }
    return http::json(answers);
}

// An id field as optionalId reads it; nothing where optionalId would refuse it.
std::optional<long long> readableId(const ActionContext& ctx, std::string_view field) {
    const std::string* value = ctx.form.text(field);
    if (!value || trimmed(*value).empty()) return std::nullopt;
    return parseInteger(*value);
}

// An answer is what students send most, and on PostgreSQL each statement costs
// a round trip and its start-up: when every field reads and the exam room's
// times say it is open, one statement checks everything and writes. When it
// writes nothing, the checks one by one find the refusal (or store the answer
// after touching the token).
std::optional<http::Response> answerAtOnce(ActionContext& ctx, ExamTimes& times) {
    const std::string* token = ctx.form.text("tokenID");
    if (!token || token->empty()) return std::nullopt;
    const auto student = readableId(ctx, "student_id");
    const auto exam = readableId(ctx, "exam_id");
    const auto question = readableId(ctx, "question_id");
    const auto answer = readableId(ctx, "answer_id");
    if (!student || !exam || !question || !answer) return std::nullopt;
    std::optional<long long> subject;
    if (const std::string* text = ctx.form.text("subject_id"); text && !trimmed(*text).empty()) {
        subject = parseInteger(*text);
        if (!subject) return std::nullopt;
    }
    const auto known = times.find(*exam);
    const long long now = ctx.now();
    if (!known || now < known->start || now > known->end) return std::nullopt;
    const store::SeatAnswer seatAnswer{
        auth::tokenHash(*token),
        *student,
        *exam,
        subject,
        *question,
        *answer,
        known->startText,
        known->endText,
        now,
        std::min<long long>(ctx.settings.tokenIdle.count(), auth::kSeatTouchEverySeconds)};
    if (!store::storeSeatAnswer(ctx.sql, seatAnswer)) return std::nullopt;
    return answerStored(*question, *answer);
}

// "count_question" is not needed: the server knows the exam's questions.
http::Response answerQuestion(ActionContext& ctx, ExamTimes& times) {
    if (auto stored = answerAtOnce(ctx, times)) return *stored;
    const auth::ExamSeat seat = auth::requireExamSeat(ctx);
    requireSeatStudent(ctx, seat);
    const store::ExamRoom examRoom = seatExamRoom(ctx, seat);
    times.keep(examRoom);
    const long long question = requireId(ctx, "question_id", "question");
    const long long answer = requireId(ctx, "answer_id", "answer");

    // Open from the first second of the start to the last second of the end.
    const long long now = ctx.now();
    auto start = parseLocalDateTime(examRoom.fields.startTime);
    auto end = parseLocalDateTime(examRoom.fields.endTime);
    if (!start || !end) throw std::runtime_error("stored exam time not readable");
    if (now < *start) throw ApiError(409, "The exam has not started yet.", "exam_not_started");
    if (now > *end)
        throw ApiError(409, "The exam time is over; the answer was not saved.", "exam_over");

    if (!store::answerBelongsTo(ctx.sql, seat.examRoomId, question, answer)) {
        throw ApiError(404, "This answer is not one of this exam's questions.");
    }
    store::storeStudentAnswer(ctx.sql, seat.studentId, question, answer, now);
    return answerStored(question, answer);
}

// The student's exam page as students reach it, for the teacher's "Show to class": the
// address this server listens on may not be that one (a proxy, a school's name), so only
// --public-url says it; "" when it was not given, and the client uses its own address.
http::Response examPage(ActionContext& ctx) {
    const std::string& base = ctx.settings.publicUrl;
    return http::json(Json{{"url", base.empty() ? std::string() : base + "/exam"}});
}

}  // namespace

void registerStudentExamActions(Router& router) {
    router.add("exampage", examPage, Verb::Get);
    router.add("checkexam", checkExam);
    // One per server: its router lives as long as the server does.
    auto times = std::make_shared<ExamTimes>();
    router.add("studentexam", [times](ActionContext& ctx) { return studentExam(ctx, *times); });
    router.add("liststudentanswer", listStudentAnswer);
    router.add("answerquestion",
               [times](ActionContext& ctx) { return answerQuestion(ctx, *times); });
    for (const char* arrival : {"checkexam", "studentexam", "liststudentanswer"}) {
        router.setLane(arrival, Lane::Arrivals);
    }
}

}  // namespace sorvane::api
