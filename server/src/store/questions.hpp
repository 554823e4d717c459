#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

struct Answer {
    long long id = 0;
    std::string answer;  // a text or a stored image name
    bool correct = false;
};

struct Question {
    long long id = 0;
    long long examRoomId = 0;
    std::string question;
    std::vector<Answer> answers;  // in the order A, B, C, D
};

// The texts of a question and its four answers; `correct` is 1 to 4, 0 for none.
struct QuestionFields {
    std::string question;
    std::array<std::string, 4> answers;
    int correct = 0;
};

enum class Order { OldestFirst, NewestFirst };

// Live questions of an exam room, each with its answers.
std::vector<Question> listQuestions(soci::session& sql, long long examRoomId, Order order);
// A live question of a live exam room whose subject and class room are live
// and the teacher's.
std::optional<Question> findQuestion(soci::session& sql, long long teacherId, long long id);
long long insertQuestion(soci::session& sql, long long examRoomId, const QuestionFields& fields,
                         long long now);
// Changes the texts and the mark in place: the answers keep their ids.
void updateQuestion(soci::session& sql, long long id, const QuestionFields& fields);
void softDeleteQuestion(soci::session& sql, long long id, long long now);
// Copies the live questions of one exam room, answers and marks included,
// into another.
void copyQuestions(soci::session& sql, long long fromExamRoomId, long long toExamRoomId,
                   long long now);

}  // namespace sorvane::store
