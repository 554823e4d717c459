#include "store/exam_results.hpp"

#include <algorithm>

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

// Each live student's answers to the exam room's live questions.
constexpr const char* kAnswersByStudent =
    "(SELECT sa.student_id, COUNT(*) AS answers,"
    " CAST(SUM(CASE WHEN a.answer_true = 1 THEN 1 ELSE 0 END) AS BIGINT) AS correct,"
    " MAX(sa.answered_at) AS last_at"
    " FROM questions q JOIN student_answers sa ON sa.question_id = q.id"
    " JOIN answers a ON a.id = sa.answer_id"
    " WHERE q.exam_room_id = :e3 AND q.deleted_at IS NULL GROUP BY sa.student_id) d";

// -1 stands for no time in the queries' COALESCE.
std::optional<long long> present(long long value) {
    if (value < 0) return std::nullopt;
    return value;
}

}  // namespace

ExamProgress examProgress(soci::session& sql, long long examRoomId) {
    // The question count rides on every row; the outer join keeps one row
    // for a class room without students.
    static const std::string query =
        std::string(
            "SELECT qc.n, COALESCE(st.id, 0), COALESCE(st.student_code, ''),"
            " COALESCE(st.first_name, ''), COALESCE(st.last_name, ''),"
            " COALESCE(ck.checked_in_at, -1), COALESCE(d.answers, 0),"
            " COALESCE(d.last_at, -1)"
            " FROM (SELECT COUNT(*) AS n FROM questions q WHERE q.exam_room_id = :e1"
            " AND q.deleted_at IS NULL) qc"
            " JOIN exam_rooms e ON e.id = :e2"
            " JOIN subjects s ON s.id = e.subject_id"
            " LEFT JOIN students st ON st.class_room_id = s.class_room_id"
            " AND st.deleted_at IS NULL"
            " LEFT JOIN exam_checkins ck ON ck.exam_room_id = e.id AND ck.student_id = st.id"
            " LEFT JOIN ") +
        kAnswersByStudent + " ON d.student_id = st.id ORDER BY 2 DESC";
    ExamProgress out;
    long long questions = 0, checkedIn = 0, lastAt = 0;
    ExamSitter s;
    Query st(sql, query, use(examRoomId), use(examRoomId), use(examRoomId), into(questions),
             into(s.id), into(s.studentCode), into(s.firstName), into(s.lastName), into(checkedIn),
             into(s.answers), into(lastAt));
    st.execute();
    while (st.fetch()) {
        out.questions = questions;
        if (s.id == 0) continue;
        s.checkedInAt = present(checkedIn);
        s.lastAnswerAt = present(lastAt);
        out.students.push_back(s);
    }
    return out;
}

ExamResults examResults(soci::session& sql, long long examRoomId, long long subjectId,
                        long long classRoomId) {
    // Three kinds of rows in one answer: 0 the counts, 1 a student, 2 one
    // answer of a question with how many live students of the class chose it.
    static const std::string query =
        std::string(
            "SELECT 0 AS kind, 0 AS id, '' AS t1, '' AS t2, '' AS t3,"
            " (SELECT COUNT(*) FROM questions q WHERE q.exam_room_id = :e1"
            " AND q.deleted_at IS NULL) AS n1,"
            " (SELECT COUNT(*) FROM questions q JOIN exam_rooms e ON e.id = q.exam_room_id"
            " WHERE e.subject_id = :s AND e.deleted_at IS NULL AND q.deleted_at IS NULL) AS n2,"
            " 0 AS n3, 0 AS n4"
            " UNION ALL"
            " SELECT 1, st.id, st.student_code, st.first_name, st.last_name,"
            " COALESCE(ck.checked_in_at, -1), COALESCE(d.answers, 0), COALESCE(d.correct, 0),"
            " COALESCE(d.last_at, -1)"
            " FROM students st"
            " LEFT JOIN exam_checkins ck ON ck.exam_room_id = :e2 AND ck.student_id = st.id"
            " LEFT JOIN ") +
        kAnswersByStudent +
        " ON d.student_id = st.id"
        " WHERE st.class_room_id = :c1 AND st.deleted_at IS NULL"
        " UNION ALL"
        " SELECT 2, q.id, q.question, a.answer, '', a.position, a.answer_true, COUNT(st.id), 0"
        " FROM questions q JOIN answers a ON a.question_id = q.id"
        " LEFT JOIN student_answers sa ON sa.question_id = q.id AND sa.answer_id = a.id"
        " LEFT JOIN students st ON st.id = sa.student_id AND st.class_room_id = :c2"
        " AND st.deleted_at IS NULL"
        " WHERE q.exam_room_id = :e4 AND q.deleted_at IS NULL"
        " GROUP BY q.id, q.question, a.answer, a.position, a.answer_true"
        " ORDER BY 1, 2, 6";
    ExamResults out;
    long long kind = 0, id = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    std::string t1, t2, t3;
    Query st(sql, query, use(examRoomId), use(subjectId), use(examRoomId), use(examRoomId),
             use(classRoomId), use(classRoomId), use(examRoomId), into(kind), into(id), into(t1),
             into(t2), into(t3), into(n1), into(n2), into(n3), into(n4));
    st.execute();
    while (st.fetch()) {
        if (kind == 0) {
            out.questions = n1;
            out.subjectQuestions = n2;
        } else if (kind == 1) {
            out.students.push_back(ExamSitter{id, t1, t2, t3, present(n1), n2, n3, present(n4)});
        } else {
            if (out.questionResults.empty() || out.questionResults.back().id != id) {
                out.questionResults.push_back(ExamQuestionResult{id, t1, {}});
            }
            out.questionResults.back().choices.push_back(ExamChoice{t2, n2 == 1, n3});
        }
    }
    // Students newest first, as the student list and the report number them.
    std::reverse(out.students.begin(), out.students.end());
    return out;
}

void recordCheckIn(soci::session& sql, long long examRoomId, long long studentId, long long now) {
    run(sql,
        "INSERT INTO exam_checkins (exam_room_id, student_id, checked_in_at)"
        " VALUES (:e, :s, :now) ON CONFLICT (exam_room_id, student_id) DO NOTHING",
        use(examRoomId), use(studentId), use(now));
}

}  // namespace sorvane::store
