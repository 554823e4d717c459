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

namespace {

bool onPostgres(soci::session& sql) { return sql.get_backend_name() == "postgresql"; }

const std::string kUpsertAnswer =
    " ON CONFLICT (student_id, question_id)"
    " DO UPDATE SET answer_id = excluded.answer_id, answered_at = excluded.answered_at";

// PostgreSQL: the answer and its count in one statement. xmax is 0 on a row the
// insert made and not on one it updated: only a new question adds to the count,
// and the unique index decides that, also for two racing requests.
std::string withCountOnPostgres(const std::string& answerInsert) {
    return "WITH w AS (" + answerInsert + kUpsertAnswer +
           " RETURNING student_id, question_id, answered_at, (xmax = 0) AS fresh)"
           " INSERT INTO exam_progress (exam_room_id, student_id, answers, last_answer_at)"
           " SELECT q.exam_room_id, w.student_id, CASE WHEN w.fresh THEN 1 ELSE 0 END,"
           " w.answered_at FROM w JOIN questions q ON q.id = w.question_id"
           " ON CONFLICT (exam_room_id, student_id) DO UPDATE"
           " SET answers = exam_progress.answers + excluded.answers,"
           " last_answer_at = GREATEST(exam_progress.last_answer_at,"
           " excluded.last_answer_at)"
           " RETURNING answers";
}

const std::string kValues =
    "INSERT INTO student_answers (student_id, question_id, answer_id, answered_at)"
    " VALUES (:s, :q, :a, :now)";

// Everything answerquestion checks, as conditions of the row to insert.
const std::string kSeatRow =
    " FROM api_tokens t JOIN students st ON st.id = t.student_id"
    " JOIN exam_rooms e ON e.id = t.exam_room_id"
    " JOIN subjects s ON s.id = e.subject_id"
    " JOIN class_rooms c ON c.id = s.class_room_id"
    " JOIN questions q ON q.exam_room_id = e.id"
    " JOIN answers a ON a.question_id = q.id"
    " WHERE t.token_hash = :h AND t.student_id = :s AND t.exam_room_id = :e"
    " AND :now2 - t.last_used_at < :fresh"
    " AND st.class_room_id = c.id AND st.deleted_at IS NULL AND e.deleted_at IS NULL"
    " AND s.deleted_at IS NULL AND c.deleted_at IS NULL"
    " AND e.start_time = :st AND e.end_time = :en AND (:any = 1 OR s.id = :subject)"
    " AND q.id = :q AND q.deleted_at IS NULL AND a.id = :a";

}  // namespace

void storeStudentAnswer(soci::session& sql, long long studentId, long long questionId,
                        long long answerId, long long now) {
    // A single statement: the unique index, not a read before the write,
    // decides between insert and update.
    if (onPostgres(sql)) {
        static const std::string text = withCountOnPostgres(kValues);
        Query q(Repeatable{}, sql, text, use(studentId), use(questionId), use(answerId), use(now));
        q.execute(true);
        return;
    }
    // SQLite: the count is kept by the table's triggers (migration 10). The answer is
    // acknowledged once on the disk; the disk syncs are shared with other answers.
    static const std::string text = kValues + kUpsertAnswer;
    commitTogether(sql, [&](soci::session& writer) {
        run(writer, text, use(studentId), use(questionId), use(answerId), use(now));
    });
}

bool storeSeatAnswer(soci::session& sql, const SeatAnswer& answer) {
    const SeatAnswer& x = answer;
    long long anySubject = x.subjectId ? 0 : 1;
    long long subject = x.subjectId.value_or(0);
    // use() takes references that must not change meanwhile: copies of the const fields.
    long long now = x.now, now2 = x.now, student = x.studentId, exam = x.examRoomId,
              fresh = x.freshSeconds, question = x.questionId, choice = x.answerId;
    std::string hash = x.tokenHash, start = x.startTime, end = x.endTime;
    if (onPostgres(sql)) {
        static const std::string text = withCountOnPostgres(
            "INSERT INTO student_answers (student_id, question_id, answer_id, answered_at)"
            " SELECT t.student_id, q.id, a.id, CAST(:now AS BIGINT)" +
            kSeatRow);
        Query q(Repeatable{}, sql, text, use(now), use(hash), use(student), use(exam), use(now2),
                use(fresh), use(start), use(end), use(anySubject), use(subject), use(question),
                use(choice));
        return q.execute(true);
    }
    // SQLite runs one writer at a time, and every other answer waits while one holds
    // the lock: the checks are read first, outside it, as they always were; the
    // lock is held for the write and the count alone.
    static const std::string check = "SELECT 1" + kSeatRow;
    long long found = 0;
    if (!run(sql, check, use(hash), use(student), use(exam), use(now2), use(fresh), use(start),
             use(end), use(anySubject), use(subject), use(question), use(choice), into(found))) {
        return false;
    }
    storeStudentAnswer(sql, student, question, choice, now);
    return true;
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
