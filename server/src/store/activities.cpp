#include "store/activities.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

const std::string kSelectScores =
    "SELECT a.id, a.student_id, a.activity_id, a.day, a.send, a.score, a.created_at"
    " FROM activity_scores a JOIN students st ON st.id = a.student_id"
    " WHERE a.subject_id = :subject AND a.activity_id = :activity"
    " AND a.deleted_at IS NULL AND st.deleted_at IS NULL";

template <typename... Uses>
std::vector<ScoreRow> runScores(soci::session& sql, const std::string& query, Uses... uses) {
    std::vector<ScoreRow> out;
    ScoreRow r;
    Query st(sql, query, uses..., into(r.id), into(r.studentId), into(r.activityId), into(r.day),
             into(r.send), into(r.score), into(r.createdAt));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

const std::string kSelectQa =
    "SELECT q.id, q.subject_id, q.activity_id, q.student_id, q.score, q.created_at"
    " FROM qa_scores q";

template <typename... Uses>
std::vector<QaScore> runQa(soci::session& sql, const std::string& query, Uses... uses) {
    std::vector<QaScore> out;
    QaScore r;
    long long score = 0;
    soci::indicator scoreInd = soci::i_null;
    Query st(sql, query, uses..., into(r.id), into(r.subjectId), into(r.activityId),
             into(r.studentId), into(score, scoreInd), into(r.createdAt));
    st.execute();
    while (st.fetch()) {
        r.score = scoreInd == soci::i_ok ? std::optional<long long>(score) : std::nullopt;
        out.push_back(r);
    }
    return out;
}

bool changed(Query& st) {
    st.execute(true);
    return st.affectedRows() > 0;
}

}  // namespace

std::vector<Activity> listActivities(soci::session& sql) {
    std::vector<Activity> out;
    Activity a;
    Query st(sql, "SELECT id, name FROM activities ORDER BY id", into(a.id), into(a.name));
    st.execute();
    while (st.fetch()) out.push_back(a);
    return out;
}

std::optional<Activity> findActivity(soci::session& sql, long long id) {
    Activity a;
    sql << "SELECT id, name FROM activities WHERE id = :id", use(id), into(a.id), into(a.name);
    if (!sql.got_data()) return std::nullopt;
    return a;
}

void generateScoreList(soci::session& sql, const ScoreListKey& key,
                       const std::vector<long long>& studentIds, long long now) {
    long long studentId = 0;
    soci::statement st =
        (sql.prepare << "INSERT INTO activity_scores (subject_id, activity_id, student_id, day,"
                        " send, score, created_at) VALUES (:subject, :activity, :student, :day,"
                        " 0, 0, :now) ON CONFLICT DO NOTHING",
         use(key.subjectId), use(key.activityId), use(studentId), use(key.day), use(now));
    for (long long id : studentIds) {
        studentId = id;
        st.execute(true);
    }
}

std::vector<ScoreRow> scoreList(soci::session& sql, const ScoreListKey& key) {
    return runScores(sql, kSelectScores + " AND a.day = :day ORDER BY a.id", use(key.subjectId),
                     use(key.activityId), use(key.day));
}

void softDeleteScoreList(soci::session& sql, const ScoreListKey& key, long long now) {
    sql << "UPDATE activity_scores SET deleted_at = :now WHERE subject_id = :subject"
           " AND activity_id = :activity AND day = :day AND deleted_at IS NULL",
        use(now), use(key.subjectId), use(key.activityId), use(key.day);
}

bool setSendAndScore(soci::session& sql, const ScoreListKey& key, long long studentId, int send,
                     long long score) {
    Query st(sql,
             "UPDATE activity_scores SET send = :send, score = :score"
             " WHERE subject_id = :subject AND activity_id = :activity AND day = :day"
             " AND student_id = :student AND deleted_at IS NULL",
             use(send), use(score), use(key.subjectId), use(key.activityId), use(key.day),
             use(studentId));
    return changed(st);
}

bool setScore(soci::session& sql, const ScoreListKey& key, long long studentId, long long score) {
    Query st(sql,
             "UPDATE activity_scores SET score = :score"
             " WHERE subject_id = :subject AND activity_id = :activity AND day = :day"
             " AND student_id = :student AND deleted_at IS NULL",
             use(score), use(key.subjectId), use(key.activityId), use(key.day), use(studentId));
    return changed(st);
}

std::vector<ScoreRow> scoreHistory(soci::session& sql, long long subjectId, long long activityId,
                                   long long studentId) {
    return runScores(sql, kSelectScores + " AND a.student_id = :student ORDER BY a.day, a.id",
                     use(subjectId), use(activityId), use(studentId));
}

long long insertQaScore(soci::session& sql, const QaScore& s) {
    long long id = 0;
    long long score = s.score.value_or(0);
    soci::indicator scoreInd = s.score ? soci::i_ok : soci::i_null;
    sql << "INSERT INTO qa_scores (subject_id, activity_id, student_id, score, created_at)"
           " VALUES (:subject, :activity, :student, :score, :now) RETURNING id",
        use(s.subjectId), use(s.activityId), use(s.studentId), use(score, scoreInd),
        use(s.createdAt), into(id);
    return id;
}

std::optional<QaScore> findQaScore(soci::session& sql, long long teacherId, long long id) {
    auto rows = runQa(sql,
                      kSelectQa +
                          " JOIN subjects s ON s.id = q.subject_id"
                          " JOIN class_rooms c ON c.id = s.class_room_id"
                          " WHERE q.id = :id AND c.teacher_id = :t"
                          " AND q.deleted_at IS NULL AND s.deleted_at IS NULL"
                          " AND c.deleted_at IS NULL",
                      use(id), use(teacherId));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void softDeleteQaScore(soci::session& sql, long long id, long long now) {
    sql << "UPDATE qa_scores SET deleted_at = :now WHERE id = :id", use(now), use(id);
}

std::vector<QaScore> qaScoreHistory(soci::session& sql, long long subjectId, long long studentId) {
    return runQa(sql,
                 kSelectQa +
                     " WHERE q.subject_id = :subject AND q.student_id = :student"
                     " AND q.deleted_at IS NULL ORDER BY q.created_at, q.id",
                 use(subjectId), use(studentId));
}

}  // namespace sorvane::store
