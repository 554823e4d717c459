#pragma once

#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

namespace sorvane::store {

// The question-and-answer activity: its scores are given one answer at a
// time to students picked at random, not kept in a score list.
constexpr long long kQuestionAndAnswerActivity = 1;

struct Activity {
    long long id = 0;
    std::string name;
};

std::vector<Activity> listActivities(soci::session& sql);
std::optional<Activity> findActivity(soci::session& sql, long long id);

// One student's row in a score list of one subject, activity and day.
struct ScoreRow {
    long long id = 0;
    long long studentId = 0;
    long long activityId = 0;
    std::string day;  // local "yyyy-MM-dd"
    int send = 0;
    long long score = 0;
    long long createdAt = 0;
};

struct ScoreListKey {
    long long subjectId = 0;
    long long activityId = 0;
    std::string day;
};

// Adds a row (not sent, score 0) for each student that has none in the list;
// rows already there keep their values.
void generateScoreList(soci::session& sql, const ScoreListKey& key,
                       const std::vector<long long>& studentIds, long long now);
std::vector<ScoreRow> scoreList(soci::session& sql, const ScoreListKey& key);
void softDeleteScoreList(soci::session& sql, const ScoreListKey& key, long long now);
// False when the student has no row in the list.
bool setSendAndScore(soci::session& sql, const ScoreListKey& key, long long studentId, int send,
                     long long score);
bool setScore(soci::session& sql, const ScoreListKey& key, long long studentId, long long score);
// The student's live rows of one activity in the subject, oldest first.
std::vector<ScoreRow> scoreHistory(soci::session& sql, long long subjectId, long long activityId,
                                   long long studentId);

// One question-and-answer score. No score: the teacher cleared it.
struct QaScore {
    long long id = 0;
    long long subjectId = 0;
    long long activityId = 0;
    long long studentId = 0;
    std::optional<long long> score;
    long long createdAt = 0;
};

long long insertQaScore(soci::session& sql, const QaScore& score);
// A live score of a live subject and class room of the teacher.
std::optional<QaScore> findQaScore(soci::session& sql, long long teacherId, long long id);
void softDeleteQaScore(soci::session& sql, long long id, long long now);
// The student's live scores in the subject, oldest first.
std::vector<QaScore> qaScoreHistory(soci::session& sql, long long subjectId, long long studentId);

}  // namespace sorvane::store
