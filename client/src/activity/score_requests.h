#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"
#include "common/keyed_sender.h"
#include "common/send_journal.h"

// The activity screens' requests: the paths, fields and JSON reading of scores, homework
// lists and question-and-answer scores live here; the screens get outcomes and records.
namespace score {

// --- question-and-answer scores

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
