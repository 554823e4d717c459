#include "store/students.hpp"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

std::vector<Student> listStudents(soci::session& sql, long long classRoomId) {
    std::vector<Student> out;
    Student r;
    Query st(sql,
             "SELECT id, class_room_id, student_code, first_name, last_name"
             " FROM students WHERE class_room_id = :c AND deleted_at IS NULL"
             " ORDER BY id DESC",
             use(classRoomId), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName));
    st.execute();
    while (st.fetch()) out.push_back(r);
    return out;
}

StudentsByToken listStudentsByToken(soci::session& sql, const std::string& tokenHash,
                                    long long classRoomId) {
    StudentsByToken out;
    TokenColumns t;
    long long classRoom = 0;
    Student r;
    Query st(sql,
             std::string(TokenColumns::kSelect) +
                 ", COALESCE(c.id, 0), COALESCE(s.id, 0), COALESCE(s.class_room_id, 0),"
                 " COALESCE(s.student_code, ''), COALESCE(s.first_name, ''),"
                 " COALESCE(s.last_name, '')"
                 " FROM api_tokens t LEFT JOIN class_rooms c ON c.id = :c"
                 " AND c.teacher_id = t.teacher_id AND c.deleted_at IS NULL"
                 " LEFT JOIN students s ON s.class_room_id = c.id AND s.deleted_at IS NULL"
                 " WHERE t.token_hash = :h ORDER BY s.id DESC",
             use(classRoomId), use(tokenHash), into(t.teacher, t.teacherInd),
             into(t.student, t.studentInd), into(t.exam, t.examInd), into(t.lastUsed),
             into(classRoom), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName));
    st.execute();
    while (st.fetch()) {
        out.token = t.row();
        out.classRoomFound = classRoom != 0;
        if (r.id != 0) out.rows.push_back(r);
    }
    return out;
}

std::optional<Student> findStudent(soci::session& sql, long long teacherId, long long id) {
    Student r;
    if (!run(sql,
             "SELECT s.id, s.class_room_id, s.student_code, s.first_name, s.last_name"
             " FROM students s JOIN class_rooms c ON c.id = s.class_room_id"
             " WHERE s.id = :id AND c.teacher_id = :t"
             " AND s.deleted_at IS NULL AND c.deleted_at IS NULL",
             use(id), use(teacherId), into(r.id), into(r.classRoomId), into(r.fields.studentCode),
             into(r.fields.firstName), into(r.fields.lastName)))
        return std::nullopt;
    return r;
}

std::optional<Student> findStudentByCode(soci::session& sql, long long classRoomId,
                                         const std::string& studentCode) {
    Student r;
    if (!run(sql,
             "SELECT id, class_room_id, student_code, first_name, last_name FROM students"
             " WHERE class_room_id = :c AND student_code = :code AND deleted_at IS NULL",
             use(classRoomId), use(studentCode), into(r.id), into(r.classRoomId),
             into(r.fields.studentCode), into(r.fields.firstName), into(r.fields.lastName)))
        return std::nullopt;
    return r;
}

long long insertStudent(soci::session& sql, long long classRoomId, const StudentFields& f,
                        long long now) {
    long long id = 0;
    run(sql,
        "INSERT INTO students (class_room_id, student_code, first_name, last_name,"
        " created_at) VALUES (:c, :code, :f, :l, :now) RETURNING id",
        use(classRoomId), use(f.studentCode), use(f.firstName), use(f.lastName), use(now),
        into(id));
    return id;
}

void updateStudent(soci::session& sql, long long id, const StudentFields& f) {
    run(sql,
        "UPDATE students SET student_code = :code, first_name = :f, last_name = :l"
        " WHERE id = :id",
        use(f.studentCode), use(f.firstName), use(f.lastName), use(id));
}

void softDeleteStudent(soci::session& sql, long long id, long long now) {
    run(sql, "UPDATE students SET deleted_at = :now WHERE id = :id", use(now), use(id));
}

namespace {

// Rows per statement of an import. The statement for a full batch is kept; a
// shorter rest goes in power-of-two pieces, so at most ten more texts are kept.
constexpr std::size_t kImportBatch = 512;

// One multi-row upsert: a live student of the class room with the code is
// renamed, any other code is added. The unique index of live codes decides.
void upsertBatch(soci::session& sql, long long classRoomId,
                 const std::vector<const StudentFields*>& batch, long long now) {
    std::string text =
        "INSERT INTO students (class_room_id, student_code, first_name, last_name, created_at)"
        " VALUES ";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string n = std::to_string(i);
        if (i) text += ", ";
        text += "(:c" + n + ", :k" + n + ", :f" + n + ", :l" + n + ", :t" + n + ")";
    }
    text +=
        " ON CONFLICT (class_room_id, student_code) WHERE deleted_at IS NULL"
        " DO UPDATE SET first_name = excluded.first_name, last_name = excluded.last_name";
    Query q(sql, text, BindAll{[&](soci::statement& st) {
                for (const StudentFields* row : batch) {
                    st.exchange(use(classRoomId));
                    st.exchange(use(row->studentCode));
                    st.exchange(use(row->firstName));
                    st.exchange(use(row->lastName));
                    st.exchange(use(now));
                }
            }});
    q.execute(true);
}

long long liveStudents(soci::session& sql, long long classRoomId) {
    long long count = 0;
    run(sql, "SELECT COUNT(*) FROM students WHERE class_room_id = :c AND deleted_at IS NULL",
        use(classRoomId), into(count));
    return count;
}

// PostgreSQL: the rows go in through COPY into a temporary table, then one
// statement upserts them all. A multi-row VALUES list of 2,560 parameters costs
// PostgreSQL more to parse and plan than the rows cost to write.
class CopyFailed : public soci::soci_error {
public:
    using soci::soci_error::soci_error;
};

PGconn* connectionOf(soci::session& sql) {
    return static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
}

void expect(PGconn* conn, PGresult* result, ExecStatusType want, const char* what) {
    const bool ok = PQresultStatus(result) == want;
    std::string message = ok ? std::string() : std::string(what) + ": " + PQerrorMessage(conn);
    PQclear(result);
    if (!ok) throw CopyFailed(message);
}

// COPY's text format: backslash, tab and line ends are escaped; nothing else is.
void appendCopyField(std::string& out, const std::string& value) {
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

void copyIntoStaging(soci::session& sql, const std::vector<const StudentFields*>& rows) {
    PGconn* conn = connectionOf(sql);
    // Kept for the session's life. Emptied by every commit or rollback, and
    // before each use for a second import in the same transaction. Never the
    // request's first statement: the count of live students goes before.
    detail::startRoundTrip();
    expect(conn,
           PQexec(conn,
                  "CREATE TEMPORARY TABLE IF NOT EXISTS import_rows (student_code text,"
                  " first_name text, last_name text) ON COMMIT DELETE ROWS;"
                  " DELETE FROM import_rows"),
           PGRES_COMMAND_OK, "staging table");
    detail::startRoundTrip();
    expect(conn, PQexec(conn, "COPY import_rows FROM STDIN"), PGRES_COPY_IN, "COPY");
    std::string data;
    data.reserve(rows.size() * 48);
    for (const StudentFields* row : rows) {
        appendCopyField(data, row->studentCode);
        data += '\t';
        appendCopyField(data, row->firstName);
        data += '\t';
        appendCopyField(data, row->lastName);
        data += '\n';
    }
    const bool sent = PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
    if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1)
        throw CopyFailed(std::string("COPY: ") + PQerrorMessage(conn));
    // Every result is read, so that the connection is ready for the next statement.
    std::string failure;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.empty())
            failure = std::string("COPY: ") + PQerrorMessage(conn);
        PQclear(result);
    }
    if (!failure.empty()) throw CopyFailed(failure);
}

void upsertByCopy(soci::session& sql, long long classRoomId,
                  const std::vector<const StudentFields*>& rows, long long now) {
    // Outside a transaction the staged rows would be gone at COPY's own commit.
    std::optional<Transaction> own;
    if (PQtransactionStatus(connectionOf(sql)) == PQTRANS_IDLE) own.emplace(sql, Dialect::Postgres);
    copyIntoStaging(sql, rows);
    run(sql,
        "INSERT INTO students (class_room_id, student_code, first_name, last_name, created_at)"
        " SELECT :c, student_code, first_name, last_name, :now FROM import_rows"
        " ON CONFLICT (class_room_id, student_code) WHERE deleted_at IS NULL"
        " DO UPDATE SET first_name = excluded.first_name, last_name = excluded.last_name",
        use(classRoomId), use(now));
    if (own) own->commit();
}

void upsertByBatches(soci::session& sql, long long classRoomId,
                     const std::vector<const StudentFields*>& rows, long long now) {
    std::vector<const StudentFields*> batch;
    for (std::size_t done = 0; done < rows.size();) {
        std::size_t size = kImportBatch;
        while (size > rows.size() - done) size /= 2;
        batch.assign(rows.begin() + static_cast<std::ptrdiff_t>(done),
                     rows.begin() + static_cast<std::ptrdiff_t>(done + size));
        upsertBatch(sql, classRoomId, batch, now);
        done += size;
    }
}

}  // namespace

// As many statements as batches (on PostgreSQL a COPY and one statement), not
// two a row. The file reader refuses a code
// given twice; should one come anyway, its last names win and every row after
// its first counts as an update, as they did row by row (one statement may not
// touch a row twice, so repeats are folded first).
UpsertCounts upsertStudentsByCode(soci::session& sql, long long classRoomId,
                                  const std::vector<StudentFields>& rows, long long now) {
    std::vector<const StudentFields*> unique;
    unique.reserve(rows.size());
    std::unordered_map<std::string_view, std::size_t> place;
    place.reserve(rows.size());
    for (const StudentFields& row : rows) {
        auto [it, fresh] = place.try_emplace(row.studentCode, unique.size());
        if (fresh) {
            unique.push_back(&row);
        } else {
            unique[it->second] = &row;
        }
    }
    const long long before = liveStudents(sql, classRoomId);
    if (sql.get_backend_name() == "postgresql") {
        if (!unique.empty()) upsertByCopy(sql, classRoomId, unique, now);
    } else {
        upsertByBatches(sql, classRoomId, unique, now);
    }
    UpsertCounts counts;
    counts.added = liveStudents(sql, classRoomId) - before;
    counts.updated = static_cast<long long>(rows.size()) - counts.added;
    return counts;
}

}  // namespace sorvane::store
