#include "store/exam_rooms.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

const std::string kSelectWithSubject =
    "SELECT e.id, e.subject_id, e.start_time, e.end_time, e.url_answer, e.time_answer,"
    " s.id, s.title, s.score_class_room, s.score_activity, s.score_exam,"
    " c.id, c.teacher_id, c.class_room_name,"
    " (SELECT COUNT(*) FROM students st WHERE st.class_room_id = c.id AND st.deleted_at IS NULL)"
    " FROM exam_rooms e JOIN subjects s ON s.id = e.subject_id"
    " JOIN class_rooms c ON c.id = s.class_room_id"
    " WHERE e.deleted_at IS NULL AND s.deleted_at IS NULL AND c.deleted_at IS NULL";

// All exam rooms of the token's teacher, after the token's own columns; one
// row of the token alone when there are none. A class room has many exam
// rooms: counting its students once for each of them made most of this
// query's work, so the class rooms are counted first, once each
// (MATERIALIZED keeps both databases from folding the count back into every
// exam room row). Binds the token hash twice.
const std::string kSelectAllByToken =
    std::string(
        "WITH rooms AS MATERIALIZED (SELECT c.id, c.teacher_id, c.class_room_name,"
        " (SELECT COUNT(*) FROM students st WHERE st.class_room_id = c.id"
        " AND st.deleted_at IS NULL) AS students"
        " FROM api_tokens tk JOIN class_rooms c ON c.teacher_id = tk.teacher_id"
        " WHERE tk.token_hash = :h1 AND c.deleted_at IS NULL),"
        " exams AS (SELECT e.id AS exam_id, e.subject_id, e.start_time, e.end_time,"
        " e.url_answer, e.time_answer, s.id AS subject, s.title, s.score_class_room,"
        " s.score_activity, s.score_exam, c.id AS room, c.teacher_id, c.class_room_name,"
        " c.students FROM rooms c JOIN subjects s ON s.class_room_id = c.id"
        " JOIN exam_rooms e ON e.subject_id = s.id"
        " WHERE e.deleted_at IS NULL AND s.deleted_at IS NULL) ") +
    TokenColumns::kSelect +
    ", COALESCE(x.exam_id, 0), COALESCE(x.subject_id, 0), COALESCE(x.start_time, ''),"
    " COALESCE(x.end_time, ''), COALESCE(x.url_answer, ''), COALESCE(x.time_answer, ''),"
    " COALESCE(x.subject, 0), COALESCE(x.title, ''), COALESCE(x.score_class_room, ''),"
    " COALESCE(x.score_activity, ''), COALESCE(x.score_exam, ''), COALESCE(x.room, 0),"
    " COALESCE(x.teacher_id, 0), COALESCE(x.class_room_name, ''), COALESCE(x.students, 0)"
    " FROM api_tokens t LEFT JOIN exams x ON 1 = 1 WHERE t.token_hash = :h"
    " ORDER BY x.exam_id DESC";

template <typename... Uses>
std::vector<ExamRoomWithSubject> runList(soci::session& sql, const std::string& query,
                                         Uses... uses) {
    std::vector<ExamRoomWithSubject> out;
    ExamRoomWithSubject r;
    ExamRoomFields& f = r.examRoom.fields;
    Subject& s = r.subject;
    Query st(sql, query, uses..., into(r.examRoom.id), into(f.subjectId), into(f.startTime),
             into(f.endTime), into(f.urlAnswer), into(f.timeAnswer), into(s.id),
             into(s.fields.title), into(s.fields.scoreClassRoom), into(s.fields.scoreActivity),
             into(s.fields.scoreExam), into(s.classRoom.id), into(s.classRoom.teacherId),
             into(s.classRoom.name), into(s.classRoom.studentCount));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

// The exam room alone, its subject and class room only checked for being
// live: no join output, and above all no count of the class room's students,
// which a whole school sitting one exam room would pay for on every answer.
const std::string kSelectLive =
    "SELECT e.id, e.subject_id, e.start_time, e.end_time, e.url_answer, e.time_answer"
    " FROM exam_rooms e JOIN subjects s ON s.id = e.subject_id"
    " JOIN class_rooms c ON c.id = s.class_room_id"
    " WHERE e.deleted_at IS NULL AND s.deleted_at IS NULL AND c.deleted_at IS NULL";

template <typename... Uses>
std::optional<ExamRoom> findOne(soci::session& sql, const std::string& query, Uses... uses) {
    ExamRoom r;
    ExamRoomFields& f = r.fields;
    Query st(sql, query, uses..., into(r.id), into(f.subjectId), into(f.startTime), into(f.endTime),
             into(f.urlAnswer), into(f.timeAnswer));
    st.execute();
    if (!st.fetch()) return std::nullopt;
    return r;
}

std::optional<ExamRoomWithSubject> first(std::vector<ExamRoomWithSubject> rows) {
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

}  // namespace

std::optional<ExamRoom> findExamRoom(soci::session& sql, long long teacherId, long long id) {
    return findOne(sql, kSelectLive + " AND c.teacher_id = :t AND e.id = :id", use(teacherId),
                   use(id));
}

long long insertExamRoom(soci::session& sql, const ExamRoomFields& f, long long now) {
    long long id = 0;
    sql << "INSERT INTO exam_rooms (subject_id, start_time, end_time, url_answer, time_answer,"
           " created_at) VALUES (:s, :st, :en, :code, :mins, :now) RETURNING id",
        use(f.subjectId), use(f.startTime), use(f.endTime), use(f.urlAnswer), use(f.timeAnswer),
        use(now), into(id);
    return id;
}

std::vector<ExamRoomWithSubject> listExamRooms(soci::session& sql, long long teacherId,
                                               std::optional<long long> subjectId) {
    if (subjectId) {
        return runList(sql,
                       kSelectWithSubject +
                           " AND c.teacher_id = :t AND s.id = :s"
                           " ORDER BY e.id DESC",
                       use(teacherId), use(*subjectId));
    }
    return runList(sql, kSelectWithSubject + " AND c.teacher_id = :t ORDER BY e.id DESC",
                   use(teacherId));
}

TokenWith<ExamRoomWithSubject> listExamRoomsByToken(soci::session& sql,
                                                    const std::string& tokenHash) {
    TokenWith<ExamRoomWithSubject> out;
    TokenColumns t;
    ExamRoomWithSubject r;
    ExamRoomFields& f = r.examRoom.fields;
    Subject& s = r.subject;
    Query st(sql, kSelectAllByToken, use(tokenHash), use(tokenHash), into(t.teacher, t.teacherInd),
             into(t.student, t.studentInd), into(t.exam, t.examInd), into(t.lastUsed),
             into(r.examRoom.id), into(f.subjectId), into(f.startTime), into(f.endTime),
             into(f.urlAnswer), into(f.timeAnswer), into(s.id), into(s.fields.title),
             into(s.fields.scoreClassRoom), into(s.fields.scoreActivity), into(s.fields.scoreExam),
             into(s.classRoom.id), into(s.classRoom.teacherId), into(s.classRoom.name),
             into(s.classRoom.studentCount));
    st.execute();
    while (st.fetch()) {
        out.token = t.row();
        if (r.examRoom.id != 0) out.rows.push_back(r);
    }
    return out;
}

std::optional<ExamRoomWithSubject> findExamRoomWithSubject(soci::session& sql, long long teacherId,
                                                           long long id) {
    return first(runList(sql, kSelectWithSubject + " AND c.teacher_id = :t AND e.id = :id",
                         use(teacherId), use(id)));
}

std::optional<ExamRoom> findLiveExamRoom(soci::session& sql, long long id) {
    return findOne(sql, kSelectLive + " AND e.id = :id", use(id));
}

std::optional<ExamRoomWithSubject> findExamRoomByCode(soci::session& sql, const std::string& code) {
    return first(runList(sql, kSelectWithSubject + " AND e.url_answer = :code", use(code)));
}

std::optional<long long> examRoomUsingCode(soci::session& sql, const std::string& code,
                                           long long exceptId) {
    long long id = 0;
    sql << "SELECT id FROM exam_rooms WHERE url_answer = :code AND id <> :except"
           " AND deleted_at IS NULL",
        use(code), use(exceptId), into(id);
    if (!sql.got_data()) return std::nullopt;
    return id;
}

void updateExamRoom(soci::session& sql, long long id, const ExamRoomFields& f) {
    sql << "UPDATE exam_rooms SET subject_id = :s, start_time = :st, end_time = :en,"
           " url_answer = :code, time_answer = :mins WHERE id = :id",
        use(f.subjectId), use(f.startTime), use(f.endTime), use(f.urlAnswer), use(f.timeAnswer),
        use(id);
}

void softDeleteExamRoom(soci::session& sql, long long id, long long now) {
    sql << "UPDATE exam_rooms SET deleted_at = :now WHERE id = :id", use(now), use(id);
}

}  // namespace sorvane::store
