#pragma once

#include <filesystem>
#include <string>

#include "store/database.hpp"

namespace sorvane::test {

// An empty database of its own for one test: a new SQLite file, or a new schema in
// the PostgreSQL test database (SORVANE_TEST_POSTGRES_URL). Removed when it goes.
class ScratchDatabase {
public:
    // `prefix` names the file or schema. With PostgreSQL and no test database,
    // available() is false and the test should skip.
    ScratchDatabase(store::Dialect dialect, const std::string& prefix);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool available() const { return m_available; }
    const store::DatabaseUrl& url() const { return m_url; }

private:
    bool m_available = true;
    store::DatabaseUrl m_url;
    std::string m_pgBase, m_schema;
    std::filesystem::path m_dir;
};

}  // namespace sorvane::test
