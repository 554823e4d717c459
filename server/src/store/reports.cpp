#include "store/reports.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

// Runs a query of (student id, number) rows into a map, adding up repeats.
void addUp(soci::session& sql, const std::string& query, long long subjectId,
           std::map<long long, long long>& out) {
    long long student = 0, value = 0;
    Query st(sql, query, use(subjectId), into(student), into(value));
    st.execute();
    while (st.fetch()) out[student] += value;
}

}  // namespace

std::map<long long, AttendanceCount> attendanceCounts(soci::session& sql, long long subjectId) {
    std::map<long long, AttendanceCount> out;
    long long student = 0, come = 0, days = 0;
    Query st(sql,
             "SELECT student_id, CAST(SUM(CASE WHEN absent = 1 THEN 1 ELSE 0 END) AS BIGINT),"
             " COUNT(*)"
             " FROM attendance WHERE subject_id = :subject AND deleted_at IS NULL"
             " GROUP BY student_id",
             use(subjectId), into(student), into(come), into(days));
    st.execute();
    while (st.fetch()) out[student] = AttendanceCount{come, days};
    return out;
}

std::map<long long, long long> activityScoreSums(soci::session& sql, long long subjectId) {
    std::map<long long, long long> out;
    addUp(sql,
          "SELECT student_id, CAST(SUM(score) AS BIGINT) FROM activity_scores"
          " WHERE subject_id = :subject AND deleted_at IS NULL GROUP BY student_id",
          subjectId, out);
    addUp(sql,
          "SELECT student_id, CAST(SUM(score) AS BIGINT) FROM qa_scores"
          " WHERE subject_id = :subject AND deleted_at IS NULL AND score IS NOT NULL"
          " GROUP BY student_id",
          subjectId, out);
    return out;
}

ExamCounts examCounts(soci::session& sql, long long subjectId) {
    ExamCounts out;
    run(sql,
        "SELECT COUNT(*) FROM questions q JOIN exam_rooms e ON e.id = q.exam_room_id"
        " WHERE e.subject_id = :subject AND e.deleted_at IS NULL AND q.deleted_at IS NULL",
        use(subjectId), into(out.questions));
    // From the subject's right answers to the students who chose them (one answer
    // in four), not from every stored answer to its answer row.
    addUp(sql,
          "SELECT sa.student_id, COUNT(*) FROM exam_rooms e"
          " JOIN questions q ON q.exam_room_id = e.id"
          " JOIN answers a ON a.question_id = q.id"
          " JOIN student_answers sa ON sa.answer_id = a.id AND sa.question_id = q.id"
          " WHERE e.subject_id = :subject AND e.deleted_at IS NULL AND q.deleted_at IS NULL"
          " AND a.answer_true = 1 GROUP BY sa.student_id",
          subjectId, out.correctByStudent);
    return out;
}

}  // namespace sorvane::store
