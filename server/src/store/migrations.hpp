#pragma once

#include <vector>

#include <soci/soci.h>

#include "store/database.hpp"

namespace sorvane::store {

// Brings the schema up to the newest version. Safe to run from several
// server processes at once: the first one applies, the others wait and find
// nothing left to do. Returns the version the schema is at afterwards.
int migrate(soci::session& sql, Dialect dialect);

// The version migrate brings a schema to.
int newestSchemaVersion();
// The version a database's schema is at; 0 when it has none.
int schemaVersion(soci::session& sql);
// The tables of the newest schema, for checks that read each one.
const std::vector<const char*>& schemaTables();

}  // namespace sorvane::store
