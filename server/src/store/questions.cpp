#include "store/questions.hpp"

#include "store/database.hpp"

#include <map>

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

void loadAnswers(soci::session& sql, std::vector<Question>& questions) {
    if (questions.empty()) return;
    std::map<long long, Question*> byId;
    for (Question& q : questions) byId[q.id] = &q;
    // One query for the exam room rather than one per question.
    long long examRoomId = questions.front().examRoomId;
    long long questionId = 0, id = 0;
    int correct = 0;
    std::string text;
    Query st(sql,
             "SELECT a.question_id, a.id, a.answer, a.answer_true FROM answers a"
             " JOIN questions q ON q.id = a.question_id"
             " WHERE q.exam_room_id = :e ORDER BY a.question_id, a.position",
             use(examRoomId), into(questionId), into(id), into(text), into(correct));
    st.execute();
    while (st.fetch()) {
        auto it = byId.find(questionId);
        if (it != byId.end()) it->second->answers.push_back(Answer{id, text, correct == 1});
    }
}

}  // namespace

std::vector<Question> listQuestions(soci::session& sql, long long examRoomId, Order order) {
    std::vector<Question> out;
    Question q;
    Query st(sql,
             std::string("SELECT id, exam_room_id, question FROM questions"
                         " WHERE exam_room_id = :e AND deleted_at IS NULL ORDER BY id") +
                 (order == Order::NewestFirst ? " DESC" : ""),
             use(examRoomId), into(q.id), into(q.examRoomId), into(q.question));
    st.execute();
    while (st.fetch()) out.push_back(q);
    loadAnswers(sql, out);
    return out;
}

std::optional<Question> findQuestion(soci::session& sql, long long teacherId, long long id) {
    std::vector<Question> found(1);
    Question& q = found.front();
    sql << "SELECT q.id, q.exam_room_id, q.question FROM questions q"
           " JOIN exam_rooms e ON e.id = q.exam_room_id JOIN subjects s ON s.id = e.subject_id"
           " JOIN class_rooms c ON c.id = s.class_room_id"
           " WHERE q.id = :id AND c.teacher_id = :t AND q.deleted_at IS NULL"
           " AND e.deleted_at IS NULL AND s.deleted_at IS NULL AND c.deleted_at IS NULL",
        use(id), use(teacherId), into(q.id), into(q.examRoomId), into(q.question);
    if (!sql.got_data()) return std::nullopt;
    std::vector<Question> all = listQuestions(sql, q.examRoomId, Order::OldestFirst);
    for (Question& candidate : all) {
        if (candidate.id == id) return std::move(candidate);
    }
    return std::nullopt;
}

long long insertQuestion(soci::session& sql, long long examRoomId, const QuestionFields& f,
                         long long now) {
    long long id = 0;
    sql << "INSERT INTO questions (exam_room_id, question, created_at) VALUES (:e, :q, :now)"
           " RETURNING id",
        use(examRoomId), use(f.question), use(now), into(id);
    for (int position = 1; position <= 4; ++position) {
        int correct = f.correct == position ? 1 : 0;
        sql << "INSERT INTO answers (question_id, position, answer, answer_true)"
               " VALUES (:q, :p, :a, :c)",
            use(id), use(position), use(f.answers[position - 1]), use(correct);
    }
    return id;
}

void updateQuestion(soci::session& sql, long long id, const QuestionFields& f) {
    sql << "UPDATE questions SET question = :q WHERE id = :id", use(f.question), use(id);
    for (int position = 1; position <= 4; ++position) {
        int correct = f.correct == position ? 1 : 0;
        sql << "UPDATE answers SET answer = :a, answer_true = :c"
               " WHERE question_id = :q AND position = :p",
            use(f.answers[position - 1]), use(correct), use(id), use(position);
    }
}

void softDeleteQuestion(soci::session& sql, long long id, long long now) {
    sql << "UPDATE questions SET deleted_at = :now WHERE id = :id", use(now), use(id);
}

void copyQuestions(soci::session& sql, long long fromExamRoomId, long long toExamRoomId,
                   long long now) {
    for (const Question& q : listQuestions(sql, fromExamRoomId, Order::OldestFirst)) {
        QuestionFields f;
        f.question = q.question;
        for (std::size_t i = 0; i < q.answers.size() && i < f.answers.size(); ++i) {
            f.answers[i] = q.answers[i].answer;
            if (q.answers[i].correct) f.correct = static_cast<int>(i) + 1;
        }
        insertQuestion(sql, toExamRoomId, f, now);
    }
}

}  // namespace sorvane::store
