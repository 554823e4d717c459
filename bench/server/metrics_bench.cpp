// What counting a request for /metrics costs on the request path: one record()
// per answered request, from as many threads as a server has workers, against
// the request table a real service builds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "metrics/metrics.hpp"

namespace metrics = sorvane::metrics;

namespace {

std::vector<std::string> labels() {
    std::vector<std::string> out = {"/files", "/health", "/ready", "/index.php"};
    for (const char* a : {"apitoken", "login", "logout", "submitsignup", "listclassroom",
                          "liststudent", "listexam", "checkexam", "studentexam",
                          "liststudentanswer", "answerquestion", "importcsv", "sumscoreexam"})
        out.push_back(std::string("api/") + a);
    return out;
}

metrics::Requests& table() {
    static metrics::Requests requests(labels());
    return requests;
}

}  // namespace

void recordAnswer(benchmark::State& state) {
    metrics::Requests& requests = table();
    const std::string label = "api/answerquestion";
    double seconds = 0.0004;
    for (auto _ : state) {
        requests.record(label, 200, seconds);
        seconds += 1e-9;
    }
}
BENCHMARK(recordAnswer)->ThreadRange(1, 16)->UseRealTime();

void renderText(benchmark::State& state) {
    metrics::Requests& requests = table();
    for (int i = 0; i < 1000; ++i) requests.record("api/listexam", 200 + i % 3, 0.002);
    for (auto _ : state) benchmark::DoNotOptimize(metrics::render(requests, {}));
}
BENCHMARK(renderText);

BENCHMARK_MAIN();
