#include "report/results_requests.h"

#include <algorithm>

#include "common/records.h"

namespace examresults {

namespace {

using records::WrongShape;

const Json& member(const Json& record, const char* key) {
    if (!record.is_object()) throw WrongShape("a record was expected");
    const auto it = record.find(key);
    if (it == record.end()) throw WrongShape(std::string("no ") + key);
    return *it;
}

qint64 integer(const Json& record, const char* key) {
    const Json& v = member(record, key);
    if (!v.is_number_integer()) throw WrongShape(std::string(key) + " is not an integer");
    return v.get<qint64>();
}

QString text(const Json& record, const char* key) {
    const Json& v = member(record, key);
    if (!v.is_string()) throw WrongShape(std::string(key) + " is not a text");
    return json::fromStd(v.get_ref<const std::string&>());
}

QString optionalText(const Json& record, const char* key) {
    const Json& v = member(record, key);
    if (v.is_null()) return {};
    if (!v.is_string()) throw WrongShape(std::string(key) + " is not a text");
    return json::fromStd(v.get_ref<const std::string&>());
}

const Json& list(const Json& record, const char* key) {
    const Json& v = member(record, key);
    if (!v.is_array()) throw WrongShape(std::string(key) + " is not a list");
    return v;
}

Sitter readSitter(const Json& r) {
    Sitter s;
    s.id = integer(r, "id");
    s.studentCode = text(r, "student_code");
    s.firstName = text(r, "first_name");
    s.lastName = text(r, "last_name");
    s.checkedIn = integer(r, "checked_in") == 1;
    s.answers = static_cast<int>(integer(r, "answers"));
    s.lastAnswerAt = optionalText(r, "last_answer_at");
    return s;
}

api::Form examForm(const Json& examId) {
    api::Form form = api::Form::withTeacher();
    form.add(QStringLiteral("exam_id"), examId);
    // A poll that fails says so on the screen, beside the table it keeps; a notice every
    // five seconds would bury the window.
    form.toldByScreen();
    return form;
}

}  // namespace

Progress::Counts Progress::counts() const {
    Counts c;
    for (const Sitter& s : students) {
        if (!s.checkedIn) continue;
        ++c.checkedIn;
        if (questionCount > 0 && s.answers >= questionCount) {
            ++c.done;
        } else {
            ++c.answering;
        }
    }
    return c;
}

double QuestionResult::shareCorrect() const {
    return answers > 0 ? static_cast<double>(correct) / answers : 0.0;
}

std::optional<int> QuestionResult::mostChosenWrong() const {
    std::optional<int> best;
    for (int i = 0; i < choices.size(); ++i) {
        const Choice& c = choices[i];
        if (c.isTrue || c.count == 0) continue;
        if (!best || c.count > choices[*best].count) best = i;
    }
    return best;
}

Progress readProgress(const Json& body) {
    Progress p;
    p.serverTime = text(body, "server_time");
    p.questionCount = static_cast<int>(integer(body, "question_count"));
    for (const Json& r : list(body, "students")) p.students.append(readSitter(r));
    return p;
}

Results readResults(const Json& body) {
    Results out;
    out.serverTime = text(body, "server_time");
    out.questionCount = static_cast<int>(integer(body, "question_count"));
    out.scoreMax = integer(body, "score_max");
    for (const Json& r : list(body, "students")) {
        StudentResult s;
        s.sitter = readSitter(r);
        s.correct = static_cast<int>(integer(r, "correct"));
        s.score = integer(r, "score");
        out.students.append(s);
    }
    for (const Json& r : list(body, "questions")) {
        QuestionResult q;
        q.id = text(r, "id");
        q.question = text(r, "question");
        q.answers = static_cast<int>(integer(r, "answers"));
        q.correct = static_cast<int>(integer(r, "correct"));
        for (const Json& c : list(r, "choices")) {
            q.choices.append(Choice{text(c, "answer"), integer(c, "answer_true") == 1,
                                    static_cast<int>(integer(c, "count"))});
        }
        out.questions.append(q);
    }
    return out;
}

int binCount(qint64 scoreMax, int bins) {
    if (scoreMax < 0) scoreMax = 0;
    return static_cast<int>(std::min<qint64>(bins, scoreMax + 1));
}

std::pair<qint64, qint64> binRange(int bin, qint64 scoreMax, int bins) {
    const int n = binCount(scoreMax, bins);
    const qint64 span = std::max<qint64>(scoreMax, 0) + 1;
    // Bin i holds the scores s with s * n / span == i.
    const qint64 low = (bin * span + n - 1) / n;
    const qint64 high = ((bin + 1) * span + n - 1) / n - 1;
    return {low, high};
}

QList<int> histogram(const QList<qint64>& scores, qint64 scoreMax, int bins) {
    const int n = binCount(scoreMax, bins);
    const qint64 span = std::max<qint64>(scoreMax, 0) + 1;
    QList<int> out(n, 0);
    for (qint64 s : scores) {
        const qint64 clamped = std::clamp<qint64>(s, 0, span - 1);
        ++out[static_cast<int>(clamped * n / span)];
    }
    return out;
}

Json liveRows(const Progress& progress) {
    Json rows = Json::array();
    int no = 0;
    for (const Sitter& s : progress.students) {
        rows.push_back({{"no", ++no},
                        {"code", json::toStd(s.studentCode)},
                        {"name", json::toStd(s.fullName())},
                        {"checked_in", s.checkedIn},
                        {"answers", s.answers},
                        {"questions", progress.questionCount},
                        {"last", json::toStd(s.lastAnswerAt)}});
    }
    return rows;
}

Json scoreRows(const Results& results) {
    Json rows = Json::array();
    int no = 0;
    for (const auto& s : results.students) {
        rows.push_back({{"no", ++no},
                        {"code", json::toStd(s.sitter.studentCode)},
                        {"name", json::toStd(s.sitter.fullName())},
                        {"checked_in", s.sitter.checkedIn},
                        {"answers", s.sitter.answers},
                        {"correct", s.correct},
                        {"score", s.score}});
    }
    return rows;
}

Row rowOf(const Json& row) {
    Row r;
    if (!row.is_object()) return r;
    auto whole = [&row](const char* key) -> qint64 {
        const auto it = row.find(key);
        return it != row.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    };
    auto shown = [&row](const char* key) {
        const auto it = row.find(key);
        return it != row.end() && it->is_string() ? json::fromStd(it->get_ref<const std::string&>())
                                                  : QString();
    };
    r.no = whole("no");
    r.code = shown("code");
    r.name = shown("name");
    const auto checkedIn = row.find("checked_in");
    r.checkedIn = checkedIn != row.end() && checkedIn->is_boolean() && checkedIn->get<bool>();
    r.answers = whole("answers");
    r.correct = whole("correct");
    r.score = whole("score");
    return r;
}

void examProgress(QObject* context, const Json& examId, const QString& failure, ProgressDone done) {
    api::post(context, QStringLiteral("api/examprogress"), examForm(examId),
              [failure, done = std::move(done)](const api::Reply& r) {
                  std::optional<Progress> read;
                  api::whenOk(r, failure, [&] { read = readProgress(r.body); });
                  done(std::move(read));
              });
}

void examResults(QObject* context, const Json& examId, const QString& failure, ResultsDone done) {
    api::post(context, QStringLiteral("api/examresults"), examForm(examId),
              [failure, done = std::move(done)](const api::Reply& r) {
                  std::optional<Results> read;
                  api::whenOk(r, failure, [&] { read = readResults(r.body); });
                  done(std::move(read));
              });
}

}  // namespace examresults
