#include "store/student_exam.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

void bindTokenToStudent(soci::session& sql, const std::string& tokenHash, long long studentId,
                        long long examRoomId, long long now) {
    run(sql,
        "UPDATE api_tokens SET teacher_id = NULL, student_id = :s, exam_room_id = :e,"
        " last_used_at = :now WHERE token_hash = :h AND ended_at IS NULL",
        use(studentId), use(examRoomId), use(now), use(tokenHash));
}

bool answerBelongsTo(soci::session& sql, long long examRoomId, long long questionId,
                     long long answerId) {
    long long count = 0;
    run(sql,
        "SELECT COUNT(*) FROM answers a JOIN questions q ON q.id = a.question_id"
        " WHERE a.id = :a AND q.id = :q AND q.exam_room_id = :e AND q.deleted_at IS NULL",
        use(answerId), use(questionId), use(examRoomId), into(count));
    return count == 1;
}

void storeStudentAnswer(soci::session& sql, long long studentId, long long questionId,
                        long long answerId, long long now) {
    // A single statement: the unique index, not a read before the write,
    // decides between insert and update.
    run(sql,
        "INSERT INTO student_answers (student_id, question_id, answer_id, answered_at)"
        " VALUES (:s, :q, :a, :now)"
        " ON CONFLICT (student_id, question_id)"
        " DO UPDATE SET answer_id = excluded.answer_id, answered_at = excluded.answered_at",
        use(studentId), use(questionId), use(answerId), use(now));
}

std::vector<std::pair<long long, long long>> studentAnswers(soci::session& sql, long long studentId,
                                                            long long examRoomId) {
    std::vector<std::pair<long long, long long>> out;
    long long question = 0, answer = 0;
    Query st(sql,
             "SELECT sa.question_id, sa.answer_id FROM student_answers sa"
             " JOIN questions q ON q.id = sa.question_id"
             " WHERE sa.student_id = :s AND q.exam_room_id = :e"
             " AND q.deleted_at IS NULL ORDER BY q.id",
             use(studentId), use(examRoomId), into(question), into(answer));
    st.execute();
    while (st.fetch()) out.emplace_back(question, answer);
    return out;
}

}  // namespace sorvane::store
