#include "store/restore.hpp"

#include <optional>

namespace sorvane::store {

using soci::into;
using soci::use;

namespace {

struct Kind {
    const char* name;   // as typed on the command line
    const char* table;
    const char* label;  // for messages
};

// Every table with a deleted_at column belongs here.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"classroom", "class_rooms", "class room"},
        {"subject", "subjects", "subject"},
        {"student", "students", "student"},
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

}  // namespace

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
    if (std::string(kind->name) == "student") {
        if (auto clash = studentClash(sql, id)) return {false, label + ": " + *clash};
    }
    sql << std::string("UPDATE ") + kind->table + " SET deleted_at = NULL WHERE id = :id",
        use(id);
    tx.commit();
    return {true, "restored " + label};
}

}  // namespace sorvane::store
