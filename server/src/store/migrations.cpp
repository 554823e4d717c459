#include "store/migrations.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::store {

namespace {

struct Migration {
    int version;
    // Statements separated by ";". "{id}" stands for an auto-numbered primary
    // key, the one column type the two databases spell differently.
    std::string_view statements;
    // Run after them on SQLite alone, each whole (a trigger's body holds ";").
    std::vector<std::string_view> sqliteOnly = {};
};

// Append new versions at the end; never edit one that has shipped.
// Times are Unix seconds (UTC). deleted_at marks a soft-deleted row.
const std::vector<Migration>& migrations() {
    static const std::vector<Migration> list = {
        {1, R"SQL(
CREATE TABLE teachers (
    id {id},
    username TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    phone_number TEXT NOT NULL,
    email TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX teachers_username ON teachers (username);

CREATE TABLE login_failures (
    username TEXT NOT NULL,
    failed_at BIGINT NOT NULL
);
CREATE INDEX login_failures_username ON login_failures (username, failed_at);

CREATE TABLE class_rooms (
    id {id},
    teacher_id BIGINT NOT NULL REFERENCES teachers (id),
    class_room_name TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE INDEX class_rooms_teacher ON class_rooms (teacher_id);

CREATE TABLE subjects (
    id {id},
    class_room_id BIGINT NOT NULL REFERENCES class_rooms (id),
    title TEXT NOT NULL,
    score_class_room TEXT NOT NULL,
    score_activity TEXT NOT NULL,
    score_exam TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE INDEX subjects_class_room ON subjects (class_room_id);

CREATE TABLE students (
    id {id},
    class_room_id BIGINT NOT NULL REFERENCES class_rooms (id),
    student_code TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE UNIQUE INDEX students_live_code ON students (class_room_id, student_code)
    WHERE deleted_at IS NULL;

CREATE TABLE exam_rooms (
    id {id},
    subject_id BIGINT NOT NULL REFERENCES subjects (id),
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    url_answer TEXT NOT NULL,
    time_answer TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE INDEX exam_rooms_subject ON exam_rooms (subject_id);
CREATE INDEX exam_rooms_code ON exam_rooms (url_answer);

CREATE TABLE api_tokens (
    token_hash TEXT PRIMARY KEY,
    teacher_id BIGINT REFERENCES teachers (id),
    student_id BIGINT REFERENCES students (id),
    exam_room_id BIGINT REFERENCES exam_rooms (id),
    created_at BIGINT NOT NULL,
    last_used_at BIGINT NOT NULL
);
CREATE INDEX api_tokens_last_used ON api_tokens (last_used_at);

CREATE TABLE images (
    name TEXT PRIMARY KEY,
    teacher_id BIGINT NOT NULL REFERENCES teachers (id),
    exam_room_id BIGINT NOT NULL REFERENCES exam_rooms (id),
    content_type TEXT NOT NULL,
    byte_size BIGINT NOT NULL,
    data_base64 TEXT NOT NULL,
    created_at BIGINT NOT NULL
)
)SQL"},
        // Exams, attendance, activities. Days are local "yyyy-MM-dd" texts, the
        // school's calendar day on which a list was made; a question-and-answer
        // score cleared to the empty text is a NULL score.
        {2, R"SQL(
CREATE UNIQUE INDEX exam_rooms_live_code ON exam_rooms (url_answer) WHERE deleted_at IS NULL;

CREATE TABLE questions (
    id {id},
    exam_room_id BIGINT NOT NULL REFERENCES exam_rooms (id),
    question TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE INDEX questions_exam_room ON questions (exam_room_id);

CREATE TABLE answers (
    id {id},
    question_id BIGINT NOT NULL REFERENCES questions (id),
    position INTEGER NOT NULL,
    answer TEXT NOT NULL,
    answer_true INTEGER NOT NULL
);
CREATE UNIQUE INDEX answers_position ON answers (question_id, position);

CREATE TABLE student_answers (
    student_id BIGINT NOT NULL REFERENCES students (id),
    question_id BIGINT NOT NULL REFERENCES questions (id),
    answer_id BIGINT NOT NULL REFERENCES answers (id),
    answered_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX student_answers_one ON student_answers (student_id, question_id);

CREATE TABLE attendance (
    id {id},
    subject_id BIGINT NOT NULL REFERENCES subjects (id),
    student_id BIGINT NOT NULL REFERENCES students (id),
    day TEXT NOT NULL,
    absent INTEGER NOT NULL,
    reason INTEGER NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE UNIQUE INDEX attendance_live_day ON attendance (subject_id, day, student_id)
    WHERE deleted_at IS NULL;
CREATE INDEX attendance_student ON attendance (student_id, subject_id);

CREATE TABLE activities (
    id BIGINT PRIMARY KEY,
    name TEXT NOT NULL
);
INSERT INTO activities (id, name) VALUES (1, 'ຖາມ-ຕອບ');
INSERT INTO activities (id, name) VALUES (2, 'ວຽກບ້ານ');
INSERT INTO activities (id, name) VALUES (3, 'ວຽກໃນຫ້ອງຮຽນ');
INSERT INTO activities (id, name) VALUES (4, 'ໂຄງການ');

CREATE TABLE activity_scores (
    id {id},
    subject_id BIGINT NOT NULL REFERENCES subjects (id),
    activity_id BIGINT NOT NULL REFERENCES activities (id),
    student_id BIGINT NOT NULL REFERENCES students (id),
    day TEXT NOT NULL,
    send INTEGER NOT NULL,
    score BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE UNIQUE INDEX activity_scores_live_day
    ON activity_scores (subject_id, activity_id, day, student_id) WHERE deleted_at IS NULL;
CREATE INDEX activity_scores_student ON activity_scores (student_id, subject_id);

CREATE TABLE qa_scores (
    id {id},
    subject_id BIGINT NOT NULL REFERENCES subjects (id),
    activity_id BIGINT NOT NULL REFERENCES activities (id),
    student_id BIGINT NOT NULL REFERENCES students (id),
    score BIGINT,
    created_at BIGINT NOT NULL,
    deleted_at BIGINT
);
CREATE INDEX qa_scores_student ON qa_scores (student_id, subject_id)
)SQL"},
        // The exam report walks a subject's questions to their answers; without
        // this it read every student's answer of every exam.
        {3, R"SQL(
CREATE INDEX student_answers_question ON student_answers (question_id)
)SQL"},
        // Attempt counters taken and checked in one statement, so that
        // concurrent guesses cannot all pass the count; they replace the
        // failure log. The key signs the tokens handed out before login.
        {4, R"SQL(
CREATE TABLE attempt_limits (
    limit_key TEXT NOT NULL PRIMARY KEY,
    window_start BIGINT NOT NULL,
    attempts BIGINT NOT NULL
);
CREATE INDEX attempt_limits_window ON attempt_limits (window_start);
DROP TABLE login_failures;
CREATE TABLE server_keys (
    name TEXT NOT NULL PRIMARY KEY,
    secret TEXT NOT NULL
)
)SQL"},
        // A create sent again under the same Idempotency-Key gets the first
        // answer back; scope is the hash of the token that sent it.
        {5, R"SQL(
CREATE TABLE idempotency_keys (
  scope TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  action TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (scope, idem_key)
);
CREATE INDEX idempotency_keys_created ON idempotency_keys (created_at)
)SQL"},
        // The exam report reaches the students' answers from the right answers;
        // question and student in the index spare the table once it is vacuumed.
        {6, R"SQL(
CREATE INDEX student_answers_answer ON student_answers (answer_id, question_id, student_id)
)SQL"},
        // What an administrator sees of an account: its last login, and a lock
        // that refuses it without deleting anything.
        {7, R"SQL(
ALTER TABLE teachers ADD COLUMN last_login_at BIGINT;
ALTER TABLE teachers ADD COLUMN locked_at BIGINT
)SQL"},
        // Who checked in to an exam room and when first: a student's token is
        // replaced or pruned, the record of having sat the exam is not.
        {8, R"SQL(
CREATE TABLE exam_checkins (
    exam_room_id BIGINT NOT NULL REFERENCES exam_rooms (id),
    student_id BIGINT NOT NULL REFERENCES students (id),
    checked_in_at BIGINT NOT NULL,
    PRIMARY KEY (exam_room_id, student_id)
)
)SQL"},
        // A logged-out token is kept, marked ended, until it would have
        // expired anyway: deleted, its signature alone would let it log in again.
        {9, R"SQL(
ALTER TABLE api_tokens ADD COLUMN ended_at BIGINT
)SQL"},
        // How many of an exam room's questions each student has answered and
        // when last, kept as the answers are stored: the teachers' progress
        // screen reads one row per student instead of counting every answer.
        // Answers to deleted questions are counted too; the reading leaves
        // them out by counting afresh when the room has any.
        {10,
         R"SQL(
CREATE TABLE exam_progress (
    exam_room_id BIGINT NOT NULL REFERENCES exam_rooms (id),
    student_id BIGINT NOT NULL REFERENCES students (id),
    answers BIGINT NOT NULL,
    last_answer_at BIGINT NOT NULL,
    PRIMARY KEY (exam_room_id, student_id)
);
INSERT INTO exam_progress (exam_room_id, student_id, answers, last_answer_at)
SELECT q.exam_room_id, sa.student_id, COUNT(*), MAX(sa.answered_at)
FROM student_answers sa JOIN questions q ON q.id = sa.question_id
GROUP BY q.exam_room_id, sa.student_id
)SQL",
         // SQLite keeps the count inside the answer's own statement, so that its
         // write lock is held no longer than before; PostgreSQL writes it in the
         // answer's statement itself (store/student_exam.cpp).
         {R"SQL(
CREATE TRIGGER student_answers_counted AFTER INSERT ON student_answers
BEGIN
INSERT INTO exam_progress (exam_room_id, student_id, answers, last_answer_at)
SELECT q.exam_room_id, NEW.student_id, 1, NEW.answered_at FROM questions q
WHERE q.id = NEW.question_id
ON CONFLICT (exam_room_id, student_id) DO UPDATE
SET answers = answers + 1, last_answer_at = MAX(last_answer_at, excluded.last_answer_at);
END
)SQL",
          R"SQL(
CREATE TRIGGER student_answers_changed AFTER UPDATE OF answered_at ON student_answers
BEGIN
UPDATE exam_progress SET last_answer_at = MAX(last_answer_at, NEW.answered_at)
WHERE student_id = NEW.student_id
AND exam_room_id = (SELECT q.exam_room_id FROM questions q WHERE q.id = NEW.question_id);
END
)SQL"}},
    };
    return list;
}

std::string expand(std::string_view text, Dialect dialect) {
    const std::string_view id = dialect == Dialect::Sqlite
                                    ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                    : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 4) == "{id}") {
            out += id;
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> splitStatements(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ';') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    std::erase_if(out, [](const std::string& s) {
        return s.find_first_not_of(" \t\r\n") == std::string::npos;
    });
    return out;
}

}  // namespace

const std::vector<const char*>& schemaTables() {
    static const std::vector<const char*> tables = {
        "teachers",    "class_rooms",      "subjects",        "students",      "exam_rooms",
        "api_tokens",  "images",           "questions",       "answers",       "student_answers",
        "attendance",  "activities",       "activity_scores", "qa_scores",     "attempt_limits",
        "server_keys", "idempotency_keys", "exam_checkins",   "exam_progress", "schema_version"};
    return tables;
}

int newestSchemaVersion() { return migrations().back().version; }

int schemaVersion(soci::session& sql) {
    long long current = 0;
    soci::indicator ind = soci::i_null;
    try {
        sql << "SELECT MAX(version) FROM schema_version", soci::into(current, ind);
    } catch (const soci::soci_error&) {
        return 0;  // no schema_version table: never migrated
    }
    return ind == soci::i_ok ? static_cast<int>(current) : 0;
}

int migrate(soci::session& sql, Dialect dialect) {
    Transaction tx(sql, dialect);
    if (dialect == Dialect::Postgres) {
        // Several processes may start together; only one migrates at a time.
        sql << "SELECT pg_advisory_xact_lock(727465)";
    }
    sql << "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)";
    long long current = 0;
    soci::indicator ind = soci::i_null;
    sql << "SELECT MAX(version) FROM schema_version", soci::into(current, ind);
    if (ind != soci::i_ok) current = 0;

    for (const Migration& m : migrations()) {
        if (m.version <= current) continue;
        for (const std::string& statement : splitStatements(expand(m.statements, dialect))) {
            sql << statement;
        }
        if (dialect == Dialect::Sqlite) {
            for (std::string_view statement : m.sqliteOnly) sql << std::string(statement);
        }
        long long version = m.version;
        sql << "INSERT INTO schema_version (version) VALUES (:v)", soci::use(version);
        current = m.version;
    }
    tx.commit();
    return static_cast<int>(current);
}

}  // namespace sorvane::store
