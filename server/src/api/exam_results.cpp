#include "store/exam_results.hpp"
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "api/areas.hpp"
#include "api/fields.hpp"
#include "api/scores.hpp"
#include "auth/access.hpp"
#include "http/json_writer.hpp"
#include "local_time.hpp"

namespace sorvane::api {

using http::ApiError;
using http::JsonWriter;

namespace {

// Every teacher watching an exam room asks for its progress every few seconds, and a
// room as big as a whole school may be watched by many: they share one reading of it
// for this long (server seconds), so that the polls cost the students' answers
// little however many teachers watch.
constexpr long long kProgressFreshSeconds = 2;

// What the polls share: the question count and the students' list as JSON text,
// written once per reading (a whole school's list is some 300 KB).
struct ProgressReading {
    long long questions = 0;
    std::string studentsJson;
};

class ProgressCache {
public:
    std::shared_ptr<const ProgressReading> find(long long examRoomId, long long now) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(examRoomId);
        if (it == m_entries.end() || !fresh(it->second, now)) return nullptr;
        return it->second.reading;
    }
    void keep(long long examRoomId, long long now, std::shared_ptr<const ProgressReading> r) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const auto& e) { return !fresh(e.second, now); });
        m_entries[examRoomId] = Entry{now, std::move(r)};
    }

private:
    struct Entry {
        long long readAt = 0;
        std::shared_ptr<const ProgressReading> reading;
    };
    static bool fresh(const Entry& e, long long now) {
        return now >= e.readAt && now < e.readAt + kProgressFreshSeconds;
    }
    std::mutex m_mutex;
    std::unordered_map<long long, Entry> m_entries;
};

void writeTime(JsonWriter& out, std::string_view key, const std::optional<long long>& time) {
    out.key(key);
    if (time) {
        out.value(localDateTime(*time));
    } else {
        out.null();
    }
}

void writeSitter(JsonWriter& out, const store::ExamSitter& s) {
    out.field("id", s.id)
        .field("student_code", s.studentCode)
        .field("first_name", s.firstName)
        .field("last_name", s.lastName)
        .field("checked_in", s.checkedInAt ? 1 : 0);
    writeTime(out, "checked_in_at", s.checkedInAt);
    out.field("answers", s.answers);
}

// A poll the teacher's screen sends every few seconds while the exam runs:
// nothing in it that the students' answers would have to wait for.
http::Response examProgress(ActionContext& ctx, ProgressCache& cache) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "exam_id", "exam room");
    auth::requireExamRoom(ctx, teacher, id);
    const long long now = ctx.now();
    std::shared_ptr<const ProgressReading> reading = cache.find(id, now);
    if (!reading) {
        const store::ExamProgress progress = store::examProgress(ctx.sql, id);
        JsonWriter students;
        students.beginArray();
        for (const store::ExamSitter& s : progress.students) {
            students.beginObject();
            writeSitter(students, s);
            writeTime(students, "last_answer_at", s.lastAnswerAt);
            students.endObject();
        }
        students.endArray();
        reading = std::make_shared<const ProgressReading>(
            ProgressReading{progress.questions, students.take()});
        cache.keep(id, now, reading);
    }
    // Digits, a fixed-form time and a number around the shared list: nothing to escape.
    std::string body =
        "{\"exam_id\":\"" + std::to_string(id) + "\",\"server_time\":\"" + localDateTime(now) +
        "\",\"question_count\":" + std::to_string(reading->questions) + ",\"students\":";
    body.reserve(body.size() + reading->studentsJson.size() + 1);
    body += reading->studentsJson;
    body += '}';
    return http::jsonText(std::move(body));
}

http::Response examResults(ActionContext& ctx) {
    const long long teacher = auth::requireTeacher(ctx);
    const long long id = requireId(ctx, "exam_id", "exam room");
    auto found = store::findExamRoomWithSubject(ctx.sql, teacher, id);
    if (!found) throw ApiError(404, "This exam room was not found.");
    const store::Subject& subject = found->subject;
    const store::ExamResults results =
        store::examResults(ctx.sql, id, subject.id, subject.classRoom.id);
    const long long weight = weightOf(subject.fields.scoreExam);

    JsonWriter out;
    out.beginObject()
        .field("exam_id", std::to_string(id))
        .field("server_time", localDateTime(ctx.now()))
        .field("question_count", results.questions)
        .field("score_max", examScore(weight, results.questions, results.subjectQuestions))
        .key("students")
        .beginArray();
    for (const store::ExamSitter& s : results.students) {
        out.beginObject();
        writeSitter(out, s);
        out.field("correct", s.correct)
            .field("score", examScore(weight, s.correct, results.subjectQuestions));
        writeTime(out, "last_answer_at", s.lastAnswerAt);
        out.endObject();
    }
    out.endArray().key("questions").beginArray();
    for (const store::ExamQuestionResult& q : results.questionResults) {
        long long answers = 0, correct = 0;
        for (const store::ExamChoice& c : q.choices) {
            answers += c.count;
            if (c.isTrue) correct += c.count;
        }
        out.beginObject()
            .field("id", std::to_string(q.id))
            .field("question", q.question)
            .field("answers", answers)
            .field("correct", correct)
            .key("choices")
            .beginArray();
        for (const store::ExamChoice& c : q.choices) {
            out.beginObject()
                .field("answer", c.answer)
                .field("answer_true", c.isTrue ? 1 : 0)
                .field("count", c.count)
                .endObject();
        }
        out.endArray().endObject();
    }
    out.endArray().endObject();
    return http::jsonText(out.take());
}

}  // namespace

void registerExamResultActions(Router& router) {
    // One cache per server: its router lives as long as the server does.
    auto cache = std::make_shared<ProgressCache>();
    router.add("examprogress", [cache](ActionContext& ctx) { return examProgress(ctx, *cache); });
    router.add("examresults", examResults);
}

}  // namespace sorvane::api
