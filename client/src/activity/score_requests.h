#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/api.h"
#include "common/keyed_sender.h"
#include "common/send_journal.h"

// The activity screens' requests: the paths, fields and JSON reading of scores, homework
// lists and question-and-answer scores live here; the screens get outcomes and records.
namespace score {

// --- activities and score lists

// "api/listactivity" (the same for every class room and subject: no teacher_id). `done` is
// told once, however the request ends: the list and the "name" of each activity in order,
// or, when one is not a JSON string, the names before it and not `complete` ("Wrong List
// Activity" is written then, as for any failure).
struct ActivityList {
    bool arrived = false;  // a list came
    Json list;
    QStringList names;
    bool complete = false;  // every name was read
};
void listActivities(QObject* context, std::function<void(const ActivityList&)> done);
// The "id" of the activity named `name`, the last of that name in `list`; none when none is.
std::optional<Json> activityIdOf(const Json& list, const QString& name);

// The activity whose id is the number 1 is question and answer (not the text "1").
bool isQuestionAndAnswer(const Json& activityId);

// An id as text, as the save keys and the console write it ("null" for none).
QString idText(const Json& id);
// The key a typed score of `student` (a student record) is saved under.
QString scoreKey(const Json& subjectId, const Json& activityId, const Json& student);
// The key of a question-and-answer score: of the screen `tag`, its pick set `set`.
QString answerKey(const QString& tag, quint64 set, const Json& subjectId, const Json& activityId,
                  const Json& student);

// --- a score sheet's rows

// Whether `row` ticks the "Sent" box of the student: its "student_id" is the very JSON value
// `studentId` (12 and "12" are not the same here), and its "send" is the number 1.
bool isSentRowOf(const Json& row, const Json& studentId);
// A row's stored "score": a whole number in decimal (`whole`), or a text as written; none for
// any other value.
struct StoredScore {
    QString text;
    bool whole = false;
};
std::optional<StoredScore> storedScoreOf(const Json& row);

// --- a student's history

// A day of the student's history of the activity.
struct HistoryDay {
    bool sent = false;  // "send" equal to 1
    Json date;          // as the server wrote it
    QString score;      // "null" when it has none
};
HistoryDay historyDayOf(const Json& row);
// A history date without its time: the server's dates end in " HH:mm:ss"; one too short to
// cut, or not a text, is shown whole.
QString shownDate(const Json& date);

// "api/activitycheckgeneratescore": the score rows of `students` for the subject and
// activity, every element a record; an empty list: no score sheet today.
void checkScores(QObject* context, const Json& subjectId, const Json& students,
                 const Json& activityId, api::ListDone done);
// Makes today's score sheet ("api/activitygeneratescore") or removes it
// ("api/deletegeneratescore"); `done` hears whether it was done, however the request ended.
void generateScores(QObject* context, const Json& subjectId, const Json& students,
                    const Json& activityId, std::function<void(bool done)> done);
void removeScores(QObject* context, const Json& subjectId, const Json& students,
                  const Json& activityId, std::function<void(bool done)> done);
// "api/editnotsendhomwork": whether the student handed the work in (the flag is sent as
// both "send" and "score"); `done` hears whether it was stored.
void editSent(QObject* context, const Json& subjectId, const Json& studentId,
              const Json& activityId, bool sent, std::function<void(bool done)> done);

// A typed score ("api/editinpuscore") as the journal keeps it until the server has answered,
// keyed by `key`, of the teacher logged in now.
SendJournal::Entry scoreEntry(const QString& key, const Json& subjectId, const Json& studentId,
                              const Json& activityId, const QString& score);
// Sends one attempt of a score: saved on status 200 with a body ("done" is written), a
// passing failure is worth sending again, anything else is refused; a failed exchange
// writes "Wrong Edit input score".
using ScoreDone = std::function<void(KeyedSender::Outcome outcome, const api::Reply& reply)>;
void sendScore(QObject* owner, const api::Form& form, ScoreDone done);

// "api/listhistoryactivity": the student's rows of the activity in the subject, every
// element a record.
void listHistory(QObject* context, const Json& subjectId, const Json& studentId,
                 const Json& activityId, api::ListDone done);

// --- question-and-answer scores

// Whether the answer-score `record` is of the student, subject and activity: ids as numbers
// or texts of digits name the same record.
bool isAnswerScoreOf(const Json& record, const Json& studentId, const Json& subjectId,
                     const Json& activityId);
// A record's "id" (null when it has none) and its "score" as text ("null" when none).
Json recordIdOf(const Json& record);
QString answerScoreText(const Json& record);

// "api/deleteqascore": the fields that delete the answer-score record `recordId`.
api::Form deleteQAScoreForm(const Json& recordId);
// Deletes a stored answer score. Saved when it is gone, also when the server no longer had
// it (404); the reply is handed on for the reason of a refusal.
using DeleteDone = std::function<void(KeyedSender::Outcome outcome, const api::Reply& reply)>;
void deleteQAScore(QObject* owner, const api::Form& form, DeleteDone done);

// "api/inputqascore": the fields of one student's score for a subject and activity.
api::Form qaScoreForm(const Json& subjectId, const Json& studentId, const Json& activityId,
                      const QString& score);
// Stores an answer score. Saved only with the record the server made (an "id" and a text
// "score"): an answer without it is refused, since the record could not be replaced later.
using StoreDone =
    std::function<void(KeyedSender::Outcome outcome, const Json& record, const api::Reply& reply)>;
void inputQAScore(QObject* owner, const api::Form& form, StoreDone done);

// What the journal keeps of one answer score: the score under `key`, of the teacher
// logged in now; `deleteQAScoreStep` gives each record to delete before it.
SendJournal::Entry qaScoreEntry(const QString& key, const Json& subjectId, const Json& studentId,
                                const Json& activityId, const QString& score);
SendJournal::Entry::Step deleteQAScoreStep(const Json& recordId);

// Sends again the answer scores an earlier run left (see SendJournal), those of the teacher
// logged in now and under the login's token of now: the records they replace are deleted
// first, each step dropped from the journal once done, and the score goes under the key it
// was first sent with.
void resumeQaScores(SendJournal& journal, KeyedSender& sender);

}  // namespace score
