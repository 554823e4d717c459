#include "support/scratch_database.hpp"

#include <cstdlib>
#include <system_error>

#include "auth/tokens.hpp"

namespace sorvane::test {

ScratchDatabase::ScratchDatabase(store::Dialect dialect, const std::string& prefix) {
    if (dialect == store::Dialect::Postgres) {
        const char* base = std::getenv("SORVANE_TEST_POSTGRES_URL");
        if (!base || !*base) {
            m_available = false;
            return;
        }
        m_pgBase = base;
        m_schema = prefix + "_" + auth::randomHex(8);
        soci::session admin;
        store::openSession(admin, {store::Dialect::Postgres, m_pgBase});
        admin << "CREATE SCHEMA " + m_schema;
        m_url = {store::Dialect::Postgres, m_pgBase + " options='-csearch_path=" + m_schema + "'"};
    } else {
        m_dir = std::filesystem::temp_directory_path() /
                ("sorvane-" + prefix + "-" + auth::randomHex(8));
        std::filesystem::create_directories(m_dir);
        m_url = {store::Dialect::Sqlite, (m_dir / "test.db").string()};
    }
}

ScratchDatabase::~ScratchDatabase() {
    if (!m_schema.empty()) {
        try {
            soci::session admin;
            store::openSession(admin, {store::Dialect::Postgres, m_pgBase});
            admin << "DROP SCHEMA " + m_schema + " CASCADE";
        } catch (const std::exception&) {
            // The cluster is thrown away after the run anyway.
        }
    }
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

}  // namespace sorvane::test
