#include "store/restore.hpp"

#include <optional>

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

// Why the record cannot come back, if a live record took its place.
using ClashCheck = std::optional<std::string> (*)(soci::session& sql, long long id);

std::optional<std::string> studentClash(soci::session& sql, long long id);
std::optional<std::string> examRoomClash(soci::session& sql, long long id);
std::optional<std::string> attendanceClash(soci::session& sql, long long id);
std::optional<std::string> scoreClash(soci::session& sql, long long id);

struct Kind {
    const char* name;  // as typed on the command line
    const char* table;
    const char* label;  // for messages
    ClashCheck clash = nullptr;
    // The teacher who owns a row, by id (:id); nullptr: not restorable by a teacher.
    const char* ownerQuery = nullptr;
};

// Every table with a deleted_at column belongs here.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"classroom", "class_rooms", "class room", nullptr,
         "SELECT teacher_id FROM class_rooms WHERE id = :id"},
        {"subject", "subjects", "subject", nullptr,
         "SELECT c.teacher_id FROM subjects s JOIN class_rooms c ON c.id = s.class_room_id"
         " WHERE s.id = :id"},
        {"student", "students", "student", studentClash,
         "SELECT c.teacher_id FROM students s JOIN class_rooms c ON c.id = s.class_room_id"
         " WHERE s.id = :id"},
        {"examroom", "exam_rooms", "exam room", examRoomClash,
         "SELECT c.teacher_id FROM exam_rooms e JOIN subjects s ON s.id = e.subject_id"
         " JOIN class_rooms c ON c.id = s.class_room_id WHERE e.id = :id"},
        {"question", "questions", "question", nullptr,
         "SELECT c.teacher_id FROM questions q JOIN exam_rooms e ON e.id = q.exam_room_id"
         " JOIN subjects s ON s.id = e.subject_id JOIN class_rooms c ON c.id = s.class_room_id"
         " WHERE q.id = :id"},
        {"attendance", "attendance", "attendance row", attendanceClash},
        {"score", "activity_scores", "score row", scoreClash},
        {"qascore", "qa_scores", "question-and-answer score"},
    };
    return list;
}

const Kind* findKind(const std::string& name) {
    for (const Kind& k : kinds()) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

// A student comes back only if no live student of its class room took its code.
std::optional<std::string> studentClash(soci::session& sql, long long id) {
    long long clashes = 0;
    sql << "SELECT COUNT(*) FROM students s JOIN students other"
           " ON other.class_room_id = s.class_room_id AND other.student_code = s.student_code"
           " WHERE s.id = :id AND other.id <> s.id AND other.deleted_at IS NULL",
        use(id), into(clashes);
    if (clashes == 0) return std::nullopt;
    return "another student of its class room now has the same student code; change that "
           "student's code first";
}

std::optional<std::string> examRoomClash(soci::session& sql, long long id) {
    long long clashes = 0;
    sql << "SELECT COUNT(*) FROM exam_rooms e JOIN exam_rooms other"
           " ON other.url_answer = e.url_answer"
           " WHERE e.id = :id AND other.id <> e.id AND other.deleted_at IS NULL",
        use(id), into(clashes);
    if (clashes == 0) return std::nullopt;
    return "another exam room now uses the same exam code";
}

// A list row comes back only if that day's list has no live row for the student.
std::optional<std::string> attendanceClash(soci::session& sql, long long id) {
    long long clashes = 0;
    sql << "SELECT COUNT(*) FROM attendance a JOIN attendance other"
           " ON other.subject_id = a.subject_id AND other.day = a.day"
           " AND other.student_id = a.student_id"
           " WHERE a.id = :id AND other.id <> a.id AND other.deleted_at IS NULL",
        use(id), into(clashes);
    if (clashes == 0) return std::nullopt;
    return "the student has a newer row in that day's attendance list";
}

std::optional<std::string> scoreClash(soci::session& sql, long long id) {
    long long clashes = 0;
    sql << "SELECT COUNT(*) FROM activity_scores a JOIN activity_scores other"
           " ON other.subject_id = a.subject_id AND other.activity_id = a.activity_id"
           " AND other.day = a.day AND other.student_id = a.student_id"
           " WHERE a.id = :id AND other.id <> a.id AND other.deleted_at IS NULL",
        use(id), into(clashes);
    if (clashes == 0) return std::nullopt;
    return "the student has a newer row in that day's score list";
}

}  // namespace

// Clears the mark and commits; false when a record created since the clash
// check holds the code or name (PostgreSQL checks the unique index at the
// update, after the other's commit): the transaction is rolled back.
bool bringBack(soci::session& sql, Transaction& tx, const Kind& kind, long long id) {
    try {
        sql << std::string("UPDATE ") + kind.table + " SET deleted_at = NULL WHERE id = :id",
            use(id);
        tx.commit();
        return true;
    } catch (const soci::soci_error& e) {
        if (!isConstraintViolation(e)) throw;
        tx.rollback();
        return false;
    }
}

// The clash that won the race, read again outside the failed transaction.
std::string clashAfterRace(soci::session& sql, const Kind& kind, long long id) {
    if (kind.clash) {
        if (auto clash = kind.clash(sql, id)) return *clash;
    }
    return "a record created at the same moment holds its place";
}

bool teacherRestorable(const std::string& kind) {
    const Kind* k = findKind(kind);
    return k && k->ownerQuery;
}

OwnRestoreOutcome restoreOwnRecord(soci::session& sql, Dialect dialect, const std::string& kindName,
                                   long long id, long long teacher) {
    const Kind* kind = findKind(kindName);
    if (!kind || !kind->ownerQuery) return {OwnRestore::NotFound, {}};

    Transaction tx(sql, dialect);
    long long owner = 0;
    sql << kind->ownerQuery, use(id), into(owner);
    if (!sql.got_data() || owner != teacher) return {OwnRestore::NotFound, {}};
    long long deletedAt = 0;
    soci::indicator ind = soci::i_null;
    sql << std::string("SELECT deleted_at FROM ") + kind->table + " WHERE id = :id", use(id),
        into(deletedAt, ind);
    if (ind != soci::i_ok) return {OwnRestore::NotDeleted, {}};
    if (kind->clash) {
        if (auto clash = kind->clash(sql, id)) return {OwnRestore::Clash, *clash};
    }
    // What was deleted with the record (the students and subjects of a class room, the
    // questions of an exam room) was never marked itself: it comes back with it.
    if (!bringBack(sql, tx, *kind, id)) {
        return {OwnRestore::Clash, clashAfterRace(sql, *kind, id)};
    }
    return {OwnRestore::Restored, {}};
}

std::vector<std::string> restorableKinds() {
    std::vector<std::string> out;
    for (const Kind& k : kinds()) out.emplace_back(k.name);
    return out;
}

RestoreOutcome restoreRecord(soci::session& sql, Dialect dialect, const std::string& kindName,
                             long long id) {
    const Kind* kind = findKind(kindName);
    if (!kind) return {false, "unknown kind \"" + kindName + "\""};
    const std::string label = std::string(kind->label) + " " + std::to_string(id);

    Transaction tx(sql, dialect);
    long long deletedAt = 0;
    soci::indicator ind = soci::i_null;
    sql << std::string("SELECT deleted_at FROM ") + kind->table + " WHERE id = :id", use(id),
        into(deletedAt, ind);
    if (!sql.got_data()) return {false, label + " does not exist"};
    if (ind != soci::i_ok) return {false, label + " is not deleted"};
    if (kind->clash) {
        if (auto clash = kind->clash(sql, id)) return {false, label + ": " + *clash};
    }
    if (!bringBack(sql, tx, *kind, id))
        return {false, label + ": " + clashAfterRace(sql, *kind, id)};
    return {true, "restored " + label};
}

}  // namespace sorvane::store
