// The import's database work against a bulk load of the same rows into the same
// table and index, on SQLite or PostgreSQL, rounds interleaved, medians printed:
//
//   sorvane-bench-store-import --database URL [--rows 10000] [--rounds 7]
//
// The database is emptied first (as sorvane-bench-gen --reset does): point it only
// at a database made for benchmarks. Each round, into a new class room each:
// - bulk load: COPY on PostgreSQL; on SQLite one prepared INSERT stepped per row,
//   SQLite's fastest way in; one transaction;
// - two statements a row, as the import was (find the code, then insert);
// - upsertStudentsByCode, all rows new;
// - upsertStudentsByCode again over the same class room, every row a rename.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "store/class_rooms.hpp"
#include "store/database.hpp"
#include "store/migrations.hpp"
#include "store/students.hpp"
#include "store/teachers.hpp"

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
// SOCI's header puts the SQLite API in this namespace.
using namespace sqlite_api;

void reset(const store::DatabaseUrl& url) {
    if (url.dialect == store::Dialect::Sqlite) {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(url.target + suffix);
        return;
    }
    soci::session sql;
    store::openSession(sql, url);
    sql << "DROP SCHEMA IF EXISTS public CASCADE";
    sql << "CREATE SCHEMA public";
}

std::vector<store::StudentFields> classList(int n, const std::string& lastName) {
    std::vector<store::StudentFields> rows;
    for (int i = 1; i <= n; ++i) {
        std::string code = "ST";
        code += std::to_string(100000 + i);
        rows.push_back({code, "ສົມພອນ", lastName});
    }
    return rows;
}

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

void copyIn(soci::session& sql, long long room, const std::vector<store::StudentFields>& rows,
            long long now) {
    PGconn* conn = static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
    auto exec = [&](const char* text, ExecStatusType want) {
        PGresult* r = PQexec(conn, text);
        const bool ok = PQresultStatus(r) == want;
        PQclear(r);
        check(ok, std::string(text) + ": " + PQerrorMessage(conn));
    };
    exec("BEGIN", PGRES_COMMAND_OK);
    exec(
        "COPY students (class_room_id, student_code, first_name, last_name, created_at)"
        " FROM STDIN",
        PGRES_COPY_IN);
    std::string data;
    const std::string prefix = std::to_string(room) + "\t";
    const std::string suffix = "\t" + std::to_string(now) + "\n";
    for (const auto& r : rows) {
        data += prefix + r.studentCode + "\t" + r.firstName + "\t" + r.lastName + suffix;
    }
    check(PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1, "COPY data");
    check(PQputCopyEnd(conn, nullptr) == 1, "COPY end");
    PGresult* r = PQgetResult(conn);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    check(ok, std::string("COPY: ") + PQerrorMessage(conn));
    while ((r = PQgetResult(conn))) PQclear(r);
    exec("COMMIT", PGRES_COMMAND_OK);
}

void sqliteBulk(soci::session& sql, long long room, const std::vector<store::StudentFields>& rows,
                long long now) {
    sqlite3* db = static_cast<soci::sqlite3_session_backend*>(sql.get_backend())->conn_;
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "BEGIN");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO students (class_room_id, student_code, first_name,"
                             " last_name, created_at) VALUES (?, ?, ?, ?, ?)",
                             -1, &st, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db));
    for (const auto& r : rows) {
        sqlite3_bind_int64(st, 1, room);
        sqlite3_bind_text(st, 2, r.studentCode.data(), static_cast<int>(r.studentCode.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.firstName.data(), static_cast<int>(r.firstName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(st, 4, r.lastName.data(), static_cast<int>(r.lastName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(st, 5, now);
        check(sqlite3_step(st) == SQLITE_DONE, sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database;
    int rows = 10000, rounds = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--database")
            database = next();
        else if (a == "--rows")
            rows = std::stoi(next());
        else if (a == "--rounds")
            rounds = std::stoi(next());
        else {
            std::cerr
                << "usage: sorvane-bench-store-import --database URL [--rows N] [--rounds N]\n";
            return 2;
        }
    }
    if (database.empty()) {
        std::cerr << "sorvane-bench-store-import: --database is needed\n";
        return 2;
    }
    try {
        const store::DatabaseUrl url = store::parseDatabaseUrl(database);
        reset(url);
        store::Database db(url, 1);
        soci::session sql(db.pool());
        store::migrate(sql, url.dialect);
        const long long now = 1798000000;
        const store::Teacher teacher = store::insertTeacher(
            sql, {"bench", "Bench", "Teacher", "020", "bench@school.example"}, "x", now);
        int roomNumber = 0;
        auto newRoom = [&] {
            return store::insertClassRoom(sql, teacher.id, "R" + std::to_string(++roomNumber), now)
                .id;
        };
        const auto fresh = classList(rows, "Phommachanh");
        const auto renamed = classList(rows, "Sisouk");

        const std::vector<std::string> names = {
            "bulk load (reference)", "two statements a row (before)",
            "upsertStudentsByCode, all new", "upsertStudentsByCode, all renames"};
        std::map<std::string, std::vector<double>> ms;
        auto timed = [&](const std::string& name, const std::function<void()>& work) {
            const auto start = Clock::now();
            work();
            ms[name].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        };
        for (int round = 0; round < rounds; ++round) {
            const long long bulkRoom = newRoom();
            timed(names[0], [&] {
                if (url.dialect == store::Dialect::Postgres)
                    copyIn(sql, bulkRoom, fresh, now);
                else
                    sqliteBulk(sql, bulkRoom, fresh, now);
            });
            const long long rowRoom = newRoom();
            timed(names[1], [&] {
                store::Transaction tx(sql, url.dialect);
                for (const auto& row : fresh) {
                    if (auto s = store::findStudentByCode(sql, rowRoom, row.studentCode))
                        store::updateStudent(sql, s->id, row);
                    else
                        store::insertStudent(sql, rowRoom, row, now);
                }
                tx.commit();
            });
            const long long setRoom = newRoom();
            store::UpsertCounts added, updated;
            timed(names[2], [&] {
                store::Transaction tx(sql, url.dialect);
                added = store::upsertStudentsByCode(sql, setRoom, fresh, now);
                tx.commit();
            });
            timed(names[3], [&] {
                store::Transaction tx(sql, url.dialect);
                updated = store::upsertStudentsByCode(sql, setRoom, renamed, now);
                tx.commit();
            });
            check(added.added == rows && updated.updated == rows, "the upsert counted wrong");
        }
        const double bulk = median(ms[names[0]]);
        std::cout << "| " << (url.dialect == store::Dialect::Sqlite ? "sqlite" : "postgres")
                  << " | " << rows << " students, " << rounds << " rounds | | |\n";
        for (const auto& name : names) {
            const double m = median(ms[name]);
            std::printf("| | %s | %.1f ms | %.2f |\n", name.c_str(), m, m / bulk);
        }
    } catch (const std::exception& e) {
        std::cerr << "sorvane-bench-store-import: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
