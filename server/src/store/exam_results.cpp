#include "store/exam_results.hpp"

#include <unordered_map>

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

// The rows of both answers, told apart by their first column: 0 the counts, 1 a live
// student of the class room with the first check-in, 2 one student's answers to the
// exam room's live questions, 3 one answer of a live question with how many live
// students of the class chose it. The students and their answers come apart and are
// matched here: joined in the query, SQLite searched the whole set of answer counts
// once per student.
constexpr const char* kStudents =
    " UNION ALL"
    " SELECT 1, st.id, st.student_code, st.first_name, st.last_name,"
    " COALESCE(ck.checked_in_at, -1), 0, 0, 0"
    " FROM exam_rooms e JOIN subjects s ON s.id = e.subject_id"
    " JOIN students st ON st.class_room_id = s.class_room_id AND st.deleted_at IS NULL"
    " LEFT JOIN exam_checkins ck ON ck.exam_room_id = e.id AND ck.student_id = st.id"
    " WHERE e.id = :e2";

// -1 stands for no time in the queries' COALESCE.
std::optional<long long> present(long long value) {
    if (value < 0) return std::nullopt;
    return value;
}

struct Row {
    long long kind = 0, id = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    std::string t1, t2, t3;
};

// Runs one of the queries; students (newest first) and their answers matched up.
template <typename OnQuestionRow>
void read(soci::session& sql, const std::string& text, long long examRoomId,
          std::optional<long long> subjectId, std::optional<long long> classRoomId,
          long long& questions, long long* subjectQuestions, std::vector<ExamSitter>& students,
          OnQuestionRow onQuestionRow, bool bindsRoomFourTimes = false) {
    Row r;
    std::unordered_map<long long, std::size_t> byId;
    auto handle = [&] {
        switch (r.kind) {
            case 0:
                questions = r.n1;
                if (subjectQuestions) *subjectQuestions = r.n2;
                break;
            case 1:
                byId[r.id] = students.size();
                students.push_back(ExamSitter{r.id, r.t1, r.t2, r.t3, present(r.n1), 0, 0, {}});
                break;
            case 2:
                // Answers of a student no longer in the class room are left out.
                if (auto it = byId.find(r.id); it != byId.end()) {
                    ExamSitter& s = students[it->second];
                    s.answers = r.n1;
                    s.correct = r.n2;
                    s.lastAnswerAt = present(r.n3);
                }
                break;
            default:
                onQuestionRow(r);
        }
    };
    auto intos = [&](soci::statement& st) {
        st.exchange(into(r.kind));
        st.exchange(into(r.id));
        st.exchange(into(r.t1));
        st.exchange(into(r.t2));
        st.exchange(into(r.t3));
        st.exchange(into(r.n1));
        st.exchange(into(r.n2));
        st.exchange(into(r.n3));
        st.exchange(into(r.n4));
    };
    if (subjectId) {
        Query st(sql, text, BindAll([&](soci::statement& s) {
                     s.exchange(use(examRoomId));
                     s.exchange(use(*subjectId));
                     s.exchange(use(examRoomId));
                     s.exchange(use(examRoomId));
                     s.exchange(use(*classRoomId));
                     s.exchange(use(examRoomId));
                     intos(s);
                 }));
        st.execute();
        while (st.fetch()) handle();
    } else {
        Query st(sql, text, BindAll([&](soci::statement& s) {
                     s.exchange(use(examRoomId));
                     if (bindsRoomFourTimes) s.exchange(use(examRoomId));
                     s.exchange(use(examRoomId));
                     s.exchange(use(examRoomId));
                     intos(s);
                 }));
        st.execute();
        while (st.fetch()) handle();
    }
}

}  // namespace

ExamProgress examProgress(soci::session& sql, long long examRoomId) {
    // The counts kept as answers are stored (exam_progress) include the
    // answers to deleted questions: n2 of the first row says whether the room
    // has any, and then they are counted afresh from the answers.
    static const std::string kept =
        std::string(
            "SELECT 0 AS kind, 0 AS id, '' AS t1, '' AS t2, '' AS t3,"
            " (SELECT COUNT(*) FROM questions q WHERE q.exam_room_id = :e1"
            " AND q.deleted_at IS NULL) AS n1,"
            " CASE WHEN EXISTS (SELECT 1 FROM questions q"
            " JOIN student_answers sa ON sa.question_id = q.id"
            " WHERE q.exam_room_id = :e0 AND q.deleted_at IS NOT NULL) THEN 1 ELSE 0 END AS n2,"
            " 0 AS n3, 0 AS n4") +
        kStudents +
        " UNION ALL"
        " SELECT 2, ac.student_id, '', '', '', ac.answers, 0, ac.last_answer_at, 0"
        " FROM exam_progress ac WHERE ac.exam_room_id = :e3"
        " ORDER BY 1, 2 DESC";
    static const std::string counted =
        std::string(
            "SELECT 0 AS kind, 0 AS id, '' AS t1, '' AS t2, '' AS t3, COUNT(*) AS n1,"
            " 0 AS n2, 0 AS n3, 0 AS n4"
            " FROM questions q WHERE q.exam_room_id = :e1 AND q.deleted_at IS NULL") +
        kStudents +
        " UNION ALL"
        " SELECT 2, sa.student_id, '', '', '', COUNT(*), 0, MAX(sa.answered_at), 0"
        " FROM questions q JOIN student_answers sa ON sa.question_id = q.id"
        " WHERE q.exam_room_id = :e3 AND q.deleted_at IS NULL GROUP BY sa.student_id"
        " ORDER BY 1, 2 DESC";
    ExamProgress out;
    long long answeredDeleted = 0;
    read(
        sql, kept, examRoomId, std::nullopt, std::nullopt, out.questions, &answeredDeleted,
        out.students, [](const Row&) {}, true);
    if (answeredDeleted == 0) return out;
    out = ExamProgress{};
    read(sql, counted, examRoomId, std::nullopt, std::nullopt, out.questions, nullptr, out.students,
         [](const Row&) {});
    return out;
}

ExamResults examResults(soci::session& sql, long long examRoomId, long long subjectId,
                        long long classRoomId) {
    static const std::string query =
        std::string(
            "SELECT 0 AS kind, 0 AS id, '' AS t1, '' AS t2, '' AS t3,"
            " (SELECT COUNT(*) FROM questions q WHERE q.exam_room_id = :e1"
            " AND q.deleted_at IS NULL) AS n1,"
            " (SELECT COUNT(*) FROM questions q JOIN exam_rooms e ON e.id = q.exam_room_id"
            " WHERE e.subject_id = :s AND e.deleted_at IS NULL AND q.deleted_at IS NULL) AS n2,"
            " 0 AS n3, 0 AS n4") +
        kStudents +
        " UNION ALL"
        " SELECT 2, sa.student_id, '', '', '', COUNT(*),"
        " CAST(SUM(CASE WHEN a.answer_true = 1 THEN 1 ELSE 0 END) AS BIGINT),"
        " MAX(sa.answered_at), 0"
        " FROM questions q JOIN student_answers sa ON sa.question_id = q.id"
        " JOIN answers a ON a.id = sa.answer_id"
        " WHERE q.exam_room_id = :e3 AND q.deleted_at IS NULL GROUP BY sa.student_id"
        " UNION ALL"
        " SELECT 3, q.id, q.question, a.answer, '', a.position, a.answer_true, COUNT(st.id), 0"
        " FROM questions q JOIN answers a ON a.question_id = q.id"
        " LEFT JOIN student_answers sa ON sa.question_id = q.id AND sa.answer_id = a.id"
        " LEFT JOIN students st ON st.id = sa.student_id AND st.class_room_id = :c"
        " AND st.deleted_at IS NULL"
        " WHERE q.exam_room_id = :e4 AND q.deleted_at IS NULL"
        " GROUP BY q.id, q.question, a.answer, a.position, a.answer_true"
        " ORDER BY 1, 2 DESC, 6";
    ExamResults out;
    read(sql, query, examRoomId, subjectId, classRoomId, out.questions, &out.subjectQuestions,
         out.students, [&](const Row& r) {
             if (out.questionResults.empty() || out.questionResults.back().id != r.id) {
                 out.questionResults.push_back(ExamQuestionResult{r.id, r.t1, {}});
             }
             out.questionResults.back().choices.push_back(ExamChoice{r.t2, r.n2 == 1, r.n3});
         });
    // The questions came newest first with the students; the exam shows them oldest first.
    std::reverse(out.questionResults.begin(), out.questionResults.end());
    return out;
}

void recordCheckIn(soci::session& sql, long long examRoomId, long long studentId, long long now) {
    run(sql,
        "INSERT INTO exam_checkins (exam_room_id, student_id, checked_in_at)"
        " VALUES (:e, :s, :now) ON CONFLICT (exam_room_id, student_id) DO NOTHING",
        use(examRoomId), use(studentId), use(now));
}

}  // namespace sorvane::store
