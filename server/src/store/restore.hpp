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

}  // namespace sorvane::store
