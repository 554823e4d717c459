// What the separate reading process costs an import: reading a 10,000-student
// file in this process, through `sorvane-server --read-spreadsheet`, and the
// whole api/importcsv request (SQLite) with the process included.
//
//   sorvane-bench-import --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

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
        options.database = store::parseDatabaseUrl("sqlite:" + dir + "/bench.db");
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

}  // namespace

BENCHMARK_MAIN();
