#include "report/sum_requests.h"

#include "common/console.h"
#include "common/json_util.h"
#include "common/records.h"

namespace sums {

namespace {

const char* const kPaths[] = {"api/sumscoreclassroom", "api/sumscoreactivity", "api/sumscoreexam"};
const char* const kFailures[] = {"Wrong List sum score class room", "Wrong List sum score activity",
                                 "Wrong List sum score exam"};
const char* const kWeights[] = {"score_class_room", "score_activity", "score_exam"};

}  // namespace

std::optional<Table> tableOf(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    Table byId;
    for (auto it = body.begin(); it != body.end(); ++it) byId.insert(json::fromStd(it.key()), *it);
    return byId;
}

Json sumOf(const Table& table, const Json& student) {
    return table.value(json::textOf(student.value("id", Json())), Json());
}

std::optional<qint64> wholeOf(const Json& value) { return json::normaliseId(value); }

std::optional<qint64> wholeOfText(const QString& text) {
    return json::normaliseId(Json(json::toStd(text)));
}

QString textOf(const Json& value) { return json::textOf(value); }

std::optional<qint64> totalOf(const Json& classRoom, const Json& activity, const Json& exam) {
    qint64 total = 0;
    for (const Json* v : {&classRoom, &activity, &exam}) {
        const auto n = wholeOf(*v);
        if (!n) return std::nullopt;
        total += *n;
    }
    return total;
}

Json weightOf(const Json& subject, Sum sum) {
    if (!subject.is_object()) return Json();
    return subject.value(kWeights[static_cast<std::size_t>(sum)], Json());
}

void requestSum(QObject* context, Sum sum, const Json& students, const Json& subjectId,
                std::function<void(std::optional<Table>)> done) {
    const auto index = static_cast<std::size_t>(sum);
    const api::Form form = api::Form::withTeacher()
                               .add(QStringLiteral("students"), students)
                               .add(QStringLiteral("subject_id"), subjectId);
    api::post(context, QString::fromLatin1(kPaths[index]), form,
              [sum, index, done = std::move(done)](const api::Reply& r) {
                  const QString failure = QString::fromLatin1(kFailures[index]);
                  std::optional<Table> table;
                  if (sum == Sum::Exam) {
                      // This one reports only a failed exchange, with the error's response.
                      if (r.exchangeFailed()) {
                          console::write(r.errorText);
                          console::write(failure);
                      } else if (r.isOk() && r.hasBody()) {
                          table = tableOf(r.body);
                      }
                  } else {
                      api::whenOk(r, failure, [&] {
                          table = tableOf(r.body);
                          if (!table) throw records::WrongShape("a map was expected");
                      });
                  }
                  done(std::move(table));
              });
}

}  // namespace sums
