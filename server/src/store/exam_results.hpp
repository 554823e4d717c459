#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

// A live student of the exam room's class room and how far he or she got on
// its live questions. Times are Unix seconds.
struct ExamSitter {
    long long id = 0;
    std::string studentCode;
    std::string firstName;
    std::string lastName;
    std::optional<long long> checkedInAt;
    long long answers = 0;
    long long correct = 0;  // left 0 by examProgress
    std::optional<long long> lastAnswerAt;
};

struct ExamProgress {
    long long questions = 0;  // live questions of the exam room
    std::vector<ExamSitter> students;
};

// One query; students newest first, as the student list shows them.
ExamProgress examProgress(soci::session& sql, long long examRoomId);

// How often the live students of the class room chose one answer.
struct ExamChoice {
    std::string answer;
    bool isTrue = false;
    long long count = 0;
};

struct ExamQuestionResult {
    long long id = 0;
    std::string question;
    std::vector<ExamChoice> choices;  // in the order A, B, C, D
};

struct ExamResults {
    long long questions = 0;         // live questions of the exam room
    long long subjectQuestions = 0;  // over all live exam rooms of the subject, as the report
    std::vector<ExamSitter> students;
    std::vector<ExamQuestionResult> questionResults;  // oldest first
};

// One query for everything; only live students and live questions count.
ExamResults examResults(soci::session& sql, long long examRoomId, long long subjectId,
                        long long classRoomId);

// A student's first check-in to the exam room; a later one keeps the first time.
void recordCheckIn(soci::session& sql, long long examRoomId, long long studentId, long long now);

}  // namespace sorvane::store
