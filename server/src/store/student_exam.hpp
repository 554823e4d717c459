#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

// The exam check binds an anonymous token to one student and one exam room;
// from then on it serves only that student's exam.
void bindTokenToStudent(soci::session& sql, const std::string& tokenHash, long long studentId,
                        long long examRoomId, long long now);

// True when the answer is one of the live question's answers and the
// question one of the exam room's live questions.
bool answerBelongsTo(soci::session& sql, long long examRoomId, long long questionId,
                     long long answerId);

// One row per student and question: a later choice replaces the earlier one,
// also when two requests race each other. The student's count of answers in
// the question's exam room is kept in the same commit.
void storeStudentAnswer(soci::session& sql, long long studentId, long long questionId,
                        long long answerId, long long now);

// An answer sent under a seat token, stored only when everything the checks of
// the answer would read holds: the token bound to this student and exam room,
// used within `freshSeconds` (so that it needs no touch), the student, exam
// room, subject and class room live, the exam room's times still the ones the
// caller checked `now` against, the subject the one sent (when one is), and the
// answer one of this live question of the exam room.
struct SeatAnswer {
    std::string tokenHash;
    long long studentId = 0;
    long long examRoomId = 0;
    std::optional<long long> subjectId;
    long long questionId = 0;
    long long answerId = 0;
    std::string startTime;
    std::string endTime;
    long long now = 0;
    long long freshSeconds = 0;
};
// False, with nothing written, when any of it does not hold. PostgreSQL checks
// and writes in one statement; SQLite reads the conditions in one statement
// just before the write, outside its write lock, as the checks one by one did.
bool storeSeatAnswer(soci::session& sql, const SeatAnswer& answer);

// (question id, answer id) of the student's choices on the exam room's live questions.
std::vector<std::pair<long long, long long>> studentAnswers(soci::session& sql, long long studentId,
                                                            long long examRoomId);

}  // namespace sorvane::store
