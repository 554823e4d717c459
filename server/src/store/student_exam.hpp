#pragma once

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
// also when two requests race each other.
void storeStudentAnswer(soci::session& sql, long long studentId, long long questionId,
                        long long answerId, long long now);

// (question id, answer id) of the student's choices on the exam room's live questions.
std::vector<std::pair<long long, long long>> studentAnswers(soci::session& sql, long long studentId,
                                                            long long examRoomId);

}  // namespace sorvane::store
