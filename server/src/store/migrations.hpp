#pragma once

#include <soci/soci.h>

#include "store/database.hpp"

namespace sorvane::store {

// Brings the schema up to the newest version. Safe to run from several
// server processes at once: the first one applies, the others wait and find
// nothing left to do. Returns the version the schema is at afterwards.
int migrate(soci::session& sql, Dialect dialect);

}  // namespace sorvane::store
