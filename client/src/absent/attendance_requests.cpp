#include "absent/attendance_requests.h"

#include <exception>

#include "common/console.h"
#include "common/json_util.h"
#include "common/prefs.h"
#include "common/records.h"
#include "common/services.h"

namespace attendance {

namespace {

api::Form listFields(const Json& subjectId, const Json& students) {
    return api::Form::withTeacher()
        .add(QStringLiteral("subject_id"), subjectId)
        .add(QStringLiteral("students"), students);
}

MarkSave markSave(const QString& lane, const QString& slot, const QString& path,
                  const Json& subjectId, const Json& studentId, const char* field, bool value) {
    MarkSave save;
    save.path = path;
    save.form = api::Form::withTeacher()
                    .add(QStringLiteral("subject_id"), subjectId)
                    .add(QStringLiteral("student_id"), studentId)
                    .add(QString::fromLatin1(field), value ? 1 : 0);
    SendJournal::Entry& e = save.entry;
    e.id = QStringLiteral("mark:") + lane + ':' + slot;
    e.kind = SendJournal::kMark;
    e.path = path;
    e.fields = SendJournal::Entry::fieldsOf(save.form);
    e.lane = lane;
    e.slot = slot;
    e.teacher = services().prefs->userId().value_or(0);
    return save;
}

}  // namespace

std::optional<qint64> studentIdOf(const Json& student) {
    return json::normaliseId(student.value("id", Json()));
}

QString laneOf(const Json& subjectId, qint64 studentId) {
    // The app's sender holds other screens' saves too.
    return QStringLiteral("absent|") + json::textOf(subjectId) + QLatin1Char('/') +
           QString::number(studentId);
}

Day dayOf(const Json& row) {
    if (json::isFlag(row.value("absent", Json()))) return Day::Came;
    if (json::isFlag(row.value("reason", Json()))) return Day::AbsentWithReason;
    return Day::AbsentWithoutReason;
}

QString dateOf(const Json& row) { return json::textOf(row.value("date", Json())); }

std::optional<AttendanceMark> markOf(const Json& row) {
    const auto id = json::normaliseId(row.value("student_id", Json()));
    if (!id) return std::nullopt;
    return AttendanceMark{*id, json::isFlag(row.value("absent", Json())),
                          json::isFlag(row.value("reason", Json()))};
}

Check checkOf(const Json& body) {
    records::requireRecordList(body);
    Check check;
    check.rows = body;
    check.generated = json::lengthOf(body) > 0;
    for (const Json& row : body)
        if (const auto mark = markOf(row)) check.marks.append(*mark);
    return check;
}

void checkList(QObject* context, const Json& subjectId, const Json& students,
               std::function<bool()> wanted, std::function<void(std::optional<Check>)> done) {
    api::post(context, QStringLiteral("api/absentcheckgeneratedate"),
              listFields(subjectId, students),
              [wanted = std::move(wanted), done = std::move(done)](const api::Reply& r) {
                  const QString failure = QStringLiteral("Wrong check generadate date");
                  if (r.failed()) {
                      console::write(r.errorText);
                      console::write(failure);
                      return;
                  }
                  if (!r.isOk() || !r.hasBody() || !wanted()) return;
                  std::optional<Check> check;
                  try {
                      check = checkOf(r.body);
                  } catch (const std::exception& e) {
                      console::write(QString::fromUtf8(e.what()));
                      console::write(failure);
                  }
                  done(std::move(check));
              });
}

void generateList(QObject* context, const Json& subjectId, const Json& students,
                  std::function<void(bool done)> done) {
    api::post(context, QStringLiteral("api/absentgeneratedate"), listFields(subjectId, students),
              [done = std::move(done)](const api::Reply& r) {
                  bool made = false;
                  api::whenOk(r, QStringLiteral("Wrong generadate date"), [&] { made = true; });
                  done(made);
              });
}

void removeList(QObject* context, const Json& subjectId, const Json& students,
                std::function<void(bool done)> done) {
    api::post(context, QStringLiteral("api/deleteabsentgeneratedate"),
              listFields(subjectId, students), [done = std::move(done)](const api::Reply& r) {
                  bool removed = false;
                  api::whenOk(r, QStringLiteral("Wrong delete generadate date"),
                              [&] { removed = true; });
                  done(removed);
              });
}

MarkSave cameSave(const QString& lane, const Json& subjectId, const Json& studentId, bool came) {
    return markSave(lane, QStringLiteral("absent"), QStringLiteral("api/editabsent"), subjectId,
                    studentId, "absent", came);
}

MarkSave reasonSave(const QString& lane, const Json& subjectId, const Json& studentId,
                    bool reason) {
    return markSave(lane, QStringLiteral("reason"), QStringLiteral("api/editabsentreason"),
                    subjectId, studentId, "reason", reason);
}

void sendMark(QObject* owner, const MarkSave& save, const QByteArray& key,
              std::function<void(bool stored)> done) {
    api::post(owner, save.path, api::Form(save.form).withIdempotencyKey(key),
              [done = std::move(done)](const api::Reply& r) {
                  const bool stored = r.isOk() && r.hasBody();
                  if (!stored && r.failed()) console::write(QStringLiteral("Wrong Edit Absent"));
                  done(stored);
              });
}

void listHistory(QObject* context, const Json& subjectId, const Json& studentId,
                 api::ListDone done) {
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("subject_id"), subjectId)
                               .add(QStringLiteral("student_id"), studentId);
    api::postForList(context, QStringLiteral("api/listhistoryabsent"), form,
                     QStringLiteral("Wrong List History Absent"), std::move(done));
}

}  // namespace attendance
