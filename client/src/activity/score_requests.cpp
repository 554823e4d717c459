#include "activity/score_requests.h"

#include <memory>

#include "common/console.h"
#include "common/json_util.h"
#include "common/prefs.h"
#include "common/records.h"
#include "common/send_journal.h"
#include "common/services.h"

namespace score {

namespace {
const QString kDeleteQa = QStringLiteral("api/deleteqascore");
const QString kInputQa = QStringLiteral("api/inputqascore");
}  // namespace

bool isQuestionAndAnswer(const Json& activityId) {
    return activityId.is_number() && activityId == 1;
}

QString idText(const Json& id) { return json::textOf(id); }

QString scoreKey(const Json& subjectId, const Json& activityId, const Json& student) {
    return QStringLiteral("activity|") + json::textOf(subjectId) + '|' + json::textOf(activityId) +
           '|' + json::textOf(student.value("id", Json()));
}

QString answerKey(const QString& tag, quint64 set, const Json& subjectId, const Json& activityId,
                  const Json& student) {
    return QStringLiteral("qa|") + tag + '|' + QString::number(set) + '|' +
           json::textOf(subjectId) + '|' + json::textOf(activityId) + '|' +
           json::textOf(student.value("id", Json()));
}

bool isSentRowOf(const Json& row, const Json& studentId) {
    return row.value("student_id", Json()) == studentId && json::isFlag(row.value("send", Json()));
}

std::optional<StoredScore> storedScoreOf(const Json& row) {
    const Json& score = row.value("score", Json());
    if (score.is_number_integer()) return StoredScore{QString::number(score.get<qint64>()), true};
    if (score.is_string()) return StoredScore{json::fromStd(score.get_ref<const std::string&>())};
    return std::nullopt;
}

HistoryDay historyDayOf(const Json& row) {
    return {json::isFlag(row.value("send", Json())), row.value("date", Json()),
            json::textOf(row.value("score", Json()))};
}

QString shownDate(const Json& date) {
    const QString text = json::textOf(date);
    if (!date.is_string() || text.size() < 8) return text;
    return text.left(text.size() - 8);
}

bool isAnswerScoreOf(const Json& record, const Json& studentId, const Json& subjectId,
                     const Json& activityId) {
    return json::textOf(record.value("student_id", Json())) == json::textOf(studentId) &&
           json::textOf(record.value("subject_id", Json())) == json::textOf(subjectId) &&
           json::textOf(record.value("activity_id", Json())) == json::textOf(activityId);
}

Json recordIdOf(const Json& record) { return record.value("id", Json()); }

QString answerScoreText(const Json& record) { return json::textOf(record.value("score", Json())); }

namespace {

api::Form sheetFields(const Json& subjectId, const Json& students, const Json& activityId) {
    return api::Form::withTeacher()
        .add(QStringLiteral("subject_id"), subjectId)
        .add(QStringLiteral("students"), students)
        .add(QStringLiteral("activity_id"), activityId);
}

void whetherDone(QObject* context, const QString& path, const api::Form& form,
                 const QString& failure, std::function<void(bool)> done) {
    api::post(context, path, form, [failure, done = std::move(done)](const api::Reply& r) {
        bool ok = false;
        api::whenOk(r, failure, [&] { ok = true; });
        done(ok);
    });
}

}  // namespace

void listActivities(QObject* context, std::function<void(const ActivityList&)> done) {
    api::post(context, QStringLiteral("api/listactivity"), api::Form::withToken(),
              [done = std::move(done)](const api::Reply& r) {
                  bool told = false;
                  api::whenOk(r, QStringLiteral("Wrong List Activity"), [&] {
                      if (!r.body.is_array()) throw records::WrongShape("a list was expected");
                      ActivityList got{true, r.body, {}, false};
                      try {
                          for (const Json& activity : r.body)
                              got.names.append(json::stringAt(activity, "name"));
                      } catch (...) {
                          // The names before a bad one are still offered.
                          told = true;
                          done(got);
                          throw;
                      }
                      got.complete = told = true;
                      done(got);
                  });
                  if (!told) done(ActivityList{});
              });
}

std::optional<Json> activityIdOf(const Json& list, const QString& name) {
    std::optional<Json> id;
    for (const Json& activity : list)
        if (activity.value("name", Json()) == json::toStd(name)) id = activity.value("id", Json());
    return id;
}

void checkScores(QObject* context, const Json& subjectId, const Json& students,
                 const Json& activityId, api::ListDone done) {
    api::postForList(context, QStringLiteral("api/activitycheckgeneratescore"),
                     sheetFields(subjectId, students, activityId),
                     QStringLiteral("Wrong check generadate date"), std::move(done));
}

void generateScores(QObject* context, const Json& subjectId, const Json& students,
                    const Json& activityId, std::function<void(bool done)> done) {
    whetherDone(context, QStringLiteral("api/activitygeneratescore"),
                sheetFields(subjectId, students, activityId),
                QStringLiteral("Wrong generadate score"), std::move(done));
}

void removeScores(QObject* context, const Json& subjectId, const Json& students,
                  const Json& activityId, std::function<void(bool done)> done) {
    whetherDone(context, QStringLiteral("api/deletegeneratescore"),
                sheetFields(subjectId, students, activityId),
                QStringLiteral("Wrong reamve homwork"), std::move(done));
}

void editSent(QObject* context, const Json& subjectId, const Json& studentId,
              const Json& activityId, bool sent, std::function<void(bool done)> done) {
    const QString flag = sent ? QStringLiteral("1") : QStringLiteral("0");
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("subject_id"), subjectId)
                               .add(QStringLiteral("student_id"), studentId)
                               .add(QStringLiteral("activity_id"), activityId)
                               .add(QStringLiteral("send"), json::toStd(flag))
                               .add(QStringLiteral("score"), json::toStd(flag));
    whetherDone(context, QStringLiteral("api/editnotsendhomwork"), form,
                QStringLiteral("Wrong Edit not send home work"), std::move(done));
}

SendJournal::Entry scoreEntry(const QString& key, const Json& subjectId, const Json& studentId,
                              const Json& activityId, const QString& score) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("subject_id"), subjectId)
                               .add(QStringLiteral("student_id"), studentId)
                               .add(QStringLiteral("activity_id"), activityId)
                               .add(QStringLiteral("score"), json::toStd(score));
    SendJournal::Entry e;
    e.id = QStringLiteral("score:") + key;
    e.kind = SendJournal::kScore;
    e.path = QStringLiteral("api/editinpuscore");
    e.fields = SendJournal::Entry::fieldsOf(form);
    e.lane = e.slot = key;
    e.teacher = services().prefs->userId().value_or(0);
    return e;
}

void sendScore(QObject* owner, const api::Form& form, ScoreDone done) {
    api::post(owner, QStringLiteral("api/editinpuscore"), form,
              [done = std::move(done)](const api::Reply& r) {
                  const KeyedSender::Outcome outcome = KeyedSender::outcomeOf(r);
                  if (outcome == KeyedSender::Outcome::Saved)
                      console::write(QStringLiteral("done"));
                  else if (r.failed())
                      console::write(QStringLiteral("Wrong Edit input score"));
                  done(outcome, r);
              });
}

void listHistory(QObject* context, const Json& subjectId, const Json& studentId,
                 const Json& activityId, api::ListDone done) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("subject_id"), subjectId)
                               .add(QStringLiteral("student_id"), studentId)
                               .add(QStringLiteral("activity_id"), activityId);
    api::postForList(context, QStringLiteral("api/listhistoryactivity"), form,
                     QStringLiteral("Wrong List History Activity Score"), std::move(done));
}

api::Form deleteQAScoreForm(const Json& recordId) {
    return api::Form::withTeacher().add(QStringLiteral("delete_id"), recordId);
}

void deleteQAScore(QObject* owner, const api::Form& form, DeleteDone done) {
    api::post(owner, kDeleteQa, form, [done = std::move(done)](const api::Reply& r) {
        KeyedSender::Outcome outcome = KeyedSender::outcomeOf(r);
        if (outcome == KeyedSender::Outcome::Saved) {
            console::write(QStringLiteral("delete"));
        } else if (r.status == 404) {
            // It is deleted already, which is all that was asked.
            outcome = KeyedSender::Outcome::Saved;
        } else if (r.failed()) {
            console::write(QStringLiteral("Wrong Delete Q&A score"));
        }
        done(outcome, r);
    });
}

api::Form qaScoreForm(const Json& subjectId, const Json& studentId, const Json& activityId,
                      const QString& score) {
    return api::Form::withTeacher()
        .add(QStringLiteral("subject_id"), subjectId)
        .add(QStringLiteral("student_id"), studentId)
        .add(QStringLiteral("activity_id"), activityId)
        .add(QStringLiteral("score"), json::toStd(score));
}

void inputQAScore(QObject* owner, const api::Form& form, StoreDone done) {
    api::post(owner, kInputQa, form, [done = std::move(done)](const api::Reply& r) {
        KeyedSender::Outcome outcome = KeyedSender::outcomeOf(r);
        Json record;
        if (outcome == KeyedSender::Outcome::Saved) {
            const bool usable = r.body.is_object() && r.body.contains("id") &&
                                !r.body.at("id").is_null() && records::stringOf(r.body, "score");
            if (usable) {
                record = r.body;
            } else {
                console::write(QStringLiteral("Wrong input Q&A score"));
                outcome = KeyedSender::Outcome::Refused;
            }
        } else if (r.failed()) {
            console::write(QStringLiteral("Wrong input Q&A score"));
        }
        done(outcome, record, r);
    });
}

SendJournal::Entry qaScoreEntry(const QString& key, const Json& subjectId, const Json& studentId,
                                const Json& activityId, const QString& score) {
    SendJournal::Entry e;
    e.id = QStringLiteral("qa:") + key;
    e.kind = SendJournal::kQaScore;
    e.path = kInputQa;
    e.fields = SendJournal::Entry::fieldsOf(qaScoreForm(subjectId, studentId, activityId, score));
    e.lane = e.slot = key;
    e.teacher = services().prefs->userId().value_or(0);
    return e;
}

SendJournal::Entry::Step deleteQAScoreStep(const Json& recordId) {
    return {kDeleteQa, SendJournal::Entry::fieldsOf(deleteQAScoreForm(recordId))};
}

namespace {

// The steps left of one resent score, then the score itself.
void runResumed(QObject* owner, std::shared_ptr<SendJournal::Entry> entry, QString token,
                KeyedSender::Finish finish) {
    if (!entry->before.isEmpty()) {
        const SendJournal::Entry::Step step = entry->before.first();
        const api::Form form = api::Form(SendJournal::formOf(step.fields, token)).toldByScreen();
        for (const auto& [name, value] : step.fields)
            if (name == QStringLiteral("delete_id")) console::write(value);
        deleteQAScore(owner, form,
                      [owner, entry, token, finish](KeyedSender::Outcome o, const api::Reply&) {
                          if (o != KeyedSender::Outcome::Saved) {
                              finish(o);
                              return;
                          }
                          // Done: a later start must not delete that id again, which the
                          // server may have given to another record since.
                          entry->before.removeFirst();
                          if (services().journal) services().journal->update(*entry);
                          runResumed(owner, entry, token, finish);
                      });
        return;
    }
    // No screen shows these; a failure is the console's only.
    inputQAScore(owner, api::Form(entry->form(token)).toldByScreen(),
                 [finish](KeyedSender::Outcome o, const Json&, const api::Reply&) { finish(o); });
}

}  // namespace

void resumeQaScores(SendJournal& journal, KeyedSender& sender) {
    const std::optional<qint64> teacher = services().prefs->userId();
    const std::optional<QString> token = services().prefs->apiToken();
    if (!teacher || !token) return;
    for (const SendJournal::Entry& e : journal.entries()) {
        if (e.kind != SendJournal::kQaScore || e.teacher != *teacher) continue;
        auto entry = std::make_shared<SendJournal::Entry>(e);
        QObject* owner = &sender;
        journal::submit(sender, e,
                        [owner, entry, token = *token](const KeyedSender::Attempt&,
                                                       const KeyedSender::Finish& finish) {
                            runResumed(owner, entry, token, finish);
                        });
    }
}

}  // namespace score
