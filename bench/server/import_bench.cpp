// What the separate reading process costs an import: reading a 10,000-student
// file in this process, through `sorvane-server --read-spreadsheet`, and the
// whole api/importcsv request with the process included, on SQLite or, with
// SORVANE_BENCH_DATABASE set to a PostgreSQL URL, on PostgreSQL beside the bulk
// load of the same rows (COPY into a staging table plus the upsert).
//
//   sorvane-bench-import --benchmark_repetitions=5
//   SORVANE_BENCH_DATABASE=postgresql://... sorvane-bench-import   # empties it first
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "auth/tokens.hpp"
#include "import/reader_process.hpp"
#include "store/database.hpp"
#include "support/sheets.hpp"

namespace {

using namespace sorvane;

std::string tenThousand(bool xlsx) {
    test::SheetRows rows = {{"ລະຫັດນັກຮຽນ", "ຊື່", "ນາມສະກຸນ"}};
    for (int i = 1; i <= 10000; ++i) {
        std::string code = "ST";
        code += std::to_string(100000 + i);
        rows.push_back({code, "ສົມພອນ", "Phommachanh"});
    }
    return xlsx ? test::makeXlsx({rows}) : test::makeCsv(rows);
}

import::ReaderProcess serverReader(){import::ReaderProcess p;
p.executable = SORVANE_SERVER_BINARY;
return p;
}  // namespace

void readInProcess(benchmark::State& state) {
    const std::string file = tenThousand(state.range(0) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(import::readStudentRows(file));
}
BENCHMARK(readInProcess)->Arg(0)->Arg(1)->ArgName("xlsx")->Unit(benchmark::kMillisecond);

void readInChildProcess(benchmark::State& state) {
    const std::string file = tenThousand(state.range(0) == 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(import::readStudentRowsIsolated(file, {}, serverReader()));
    }
}
BENCHMARK(readInChildProcess)->Arg(0)->Arg(1)->ArgName("xlsx")->Unit(benchmark::kMillisecond);

// The fixed cost: starting the reader for a file of one student.
void childProcessAlone(benchmark::State& state) {
    const std::string file = test::makeCsv({{"Code", "Name", "Surname"}, {"S1", "Noy", "Keo"}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(import::readStudentRowsIsolated(file, {}, serverReader()));
    }
}
BENCHMARK(childProcessAlone)->Unit(benchmark::kMillisecond);

// The PostgreSQL database of the run, or empty for a fresh SQLite file.
std::string postgresUrl() {
    const char* url = std::getenv("SORVANE_BENCH_DATABASE");
    return url ? url : "";
}

void resetPostgres(const store::DatabaseUrl& url) {
    soci::session sql;
    store::openSession(sql, url);
    sql << "DROP SCHEMA IF EXISTS public CASCADE";
    sql << "CREATE SCHEMA public";
}

// POST api/importcsv of 10,000 students into an empty class room.
void importRequest(benchmark::State& state) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("sorvane-bench-" + auth::randomHex(8))).string();
    std::filesystem::create_directories(dir);
    {
        AppOptions options;
        options.listen = {"127.0.0.1", 0, 2, {}};
        options.settings.passwordCost = auth::PasswordCost::Minimum;
        options.settings.spreadsheetReader = SORVANE_SERVER_BINARY;
        options.settings.log = [](std::string_view) {};
        const std::string postgres = postgresUrl();
        options.database =
            store::parseDatabaseUrl(postgres.empty() ? "sqlite:" + dir + "/bench.db" : postgres);
        if (!postgres.empty()) resetPostgres(options.database);
        App app(std::move(options));
        httplib::Client client("127.0.0.1", app.port());
        client.set_read_timeout(60, 0);
        auto post = [&](const std::string& action, httplib::MultipartFormDataItems items) {
            auto r = client.Post(("/index.php?r=api/" + action).c_str(), items);
            if (!r || r->status != 200) throw std::runtime_error(action + " failed");
            return nlohmann::json::parse(r->body);
        };
        const std::string token = client.Get("/index.php?r=api/apitoken")->body;
        post("submitsignup", {{"tokenID", token, "", ""},
                              {"first_name", "A", "", ""},
                              {"last_name", "B", "", ""},
                              {"phone_number", "020", "", ""},
                              {"email", "a@b.example", "", ""},
                              {"username", "bench", "", ""},
                              {"password", "pw-bench", "", ""}});
        const auto login = post("login", {{"tokenID", token, "", ""},
                                          {"username", "bench", "", ""},
                                          {"password", "pw-bench", "", ""}});
        const std::string teacher = std::to_string(login["id"].get<long long>());
        const std::string file = tenThousand(state.range(0) == 1);
        int n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const auto room =
                post("addclassroom", {{"tokenID", token, "", ""},
                                      {"teacher_id", teacher, "", ""},
                                      {"class_room_name", "R" + std::to_string(++n), "", ""}});
            const std::string roomId = std::to_string(room["id"].get<long long>());
            state.ResumeTiming();
            post("importcsv", {{"tokenID", token, "", ""},
                               {"class_room_id", roomId, "", ""},
                               {"upfile", file, "students.xlsx", "application/octet-stream"}});
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(importRequest)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("xlsx")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The reference on PostgreSQL: the same 10,000 rows sent by COPY into a staging
// table and upserted from it in one statement, each round into a new class room.
void bulkLoadReference(benchmark::State& state) {
    const std::string postgres = postgresUrl();
    if (postgres.empty()) {
        state.SkipWithError("needs SORVANE_BENCH_DATABASE (PostgreSQL)");
        return;
    }
    const store::DatabaseUrl url = store::parseDatabaseUrl(postgres);
    soci::session sql;
    store::openSession(sql, url);
    PGconn* conn = static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
    auto exec = [&](const std::string& text, ExecStatusType want) {
        PGresult* r = PQexec(conn, text.c_str());
        const bool ok = PQresultStatus(r) == want;
        PQclear(r);
        if (!ok) throw std::runtime_error(text + ": " + PQerrorMessage(conn));
    };
    // Leaves the tables as the server made them (importRequest runs first).
    exec("CREATE TEMPORARY TABLE staged (student_code text, first_name text, last_name text)",
         PGRES_COMMAND_OK);
    std::string data;
    for (int i = 1; i <= 10000; ++i) {
        data += "ST" + std::to_string(100000 + i) + "\tສົມພອນ\tPhommachanh\n";
    }
    long long room = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = std::to_string(++room);
        exec("INSERT INTO class_rooms (id, teacher_id, class_room_name, created_at) SELECT " + id +
                 ", id, 'B" + id + "', 0 FROM teachers LIMIT 1",
             PGRES_COMMAND_OK);
        state.ResumeTiming();
        exec("BEGIN", PGRES_COMMAND_OK);
        exec("COPY staged FROM STDIN", PGRES_COPY_IN);
        if (PQputCopyData(conn, data.data(), static_cast<int>(data.size())) != 1 ||
            PQputCopyEnd(conn, nullptr) != 1)
            throw std::runtime_error("COPY");
        while (PGresult* r = PQgetResult(conn)) PQclear(r);
        exec(
            "INSERT INTO students (class_room_id, student_code, first_name, last_name,"
            " created_at) SELECT " +
                std::to_string(room) +
                ", student_code, first_name, last_name, 0 FROM staged"
                " ON CONFLICT (class_room_id, student_code) WHERE deleted_at IS NULL"
                " DO UPDATE SET first_name = excluded.first_name,"
                " last_name = excluded.last_name",
            PGRES_COMMAND_OK);
        exec("TRUNCATE staged", PGRES_COMMAND_OK);
        exec("COMMIT", PGRES_COMMAND_OK);
    }
}
BENCHMARK(bulkLoadReference)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
