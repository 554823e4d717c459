#pragma once

#include "auth/context.hpp"
#include "store/questions.hpp"

namespace sorvane::auth {

// What a token bound by the exam check may reach: one student's answers in
// one exam room.
struct ExamSeat {
    long long studentId = 0;
    long long examRoomId = 0;
};

// A seat token's last use is written again once this much older (seconds).
constexpr long long kSeatTouchEverySeconds = 60;

// The seat of the request's tokenID: 401 without a usable token or when the
// token was never bound by the exam check. Keeps the token alive.
ExamSeat requireExamSeat(const RequestContext& ctx);

// A question of the teacher through its exam room; 404 otherwise.
store::Question requireQuestion(const RequestContext& ctx, long long teacherId, long long id);

}  // namespace sorvane::auth
