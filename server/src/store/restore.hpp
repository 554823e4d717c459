#pragma once

#include <string>
#include <vector>

#include <soci/soci.h>

#include "store/database.hpp"

namespace sorvane::store {

struct RestoreOutcome {
    bool restored = false;
    std::string message;  // what happened, for the operator
};

// Kinds that `sorvane-server restore KIND ID` accepts, e.g. "classroom".
std::vector<std::string> restorableKinds();

// Brings back one soft-deleted record. Refuses when the record does not
// exist, is not deleted, or would clash with a live record.
RestoreOutcome restoreRecord(soci::session& sql, Dialect dialect, const std::string& kind,
                             long long id);

enum class OwnRestore { Restored, NotFound, NotDeleted, Clash };

struct OwnRestoreOutcome {
    OwnRestore result = OwnRestore::NotFound;
    std::string clash;  // why a live record is in the way, for OwnRestore::Clash
};

// Kinds a teacher may bring back from the client: "classroom", "subject", "student",
// "examroom", "question".
bool teacherRestorable(const std::string& kind);

// Brings back one of `teacher`'s own soft-deleted records, with the same checks as
// restoreRecord. A record of another teacher (or of an unknown kind) is NotFound, so
// that ids of other teachers' records cannot be probed.
OwnRestoreOutcome restoreOwnRecord(soci::session& sql, Dialect dialect, const std::string& kind,
                                   long long id, long long teacher);

}  // namespace sorvane::store
