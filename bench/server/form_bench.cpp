// Reading request forms: the client's largest real form (an attendance list of a
// big class) and the 20,000-field bodies that an anonymous caller may send.
//
//   build/bench/bench/server/sorvane-bench-form
#include <benchmark/benchmark.h>

#include <string>

#include "http/form.hpp"

namespace {

using sorvane::http::parseForm;

const std::string kBoundary = "sorvane-bench-boundary";

std::string multipartBody(int fields, bool nested) {
    std::string body;
    for (int i = 0; i < fields; ++i) {
        const std::string name = nested ? "students[" + std::to_string(i / 3) + "][" +
                                              (i % 3 == 0   ? "id"
                                               : i % 3 == 1 ? "status"
                                                            : "note") +
                                              "]"
                                        : "f" + std::to_string(i);
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + std::to_string(i) + "\r\n";
    }
    return body + "--" + kBoundary + "--\r\n";
}

std::string urlEncodedBody(int fields) {
    std::string body;
    for (int i = 0; i < fields; ++i) body += "f" + std::to_string(i) + "=x%20" + "&";
    return body;
}

void multipart(benchmark::State& state, bool nested) {
    const std::string body = multipartBody(static_cast<int>(state.range(0)), nested);
    const std::string type = "multipart/form-data; boundary=" + kBoundary;
    for (auto _ : state) benchmark::DoNotOptimize(parseForm(type, body));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * body.size()));
}

void BM_MultipartFlat(benchmark::State& state) { multipart(state, false); }
void BM_MultipartNested(benchmark::State& state) { multipart(state, true); }

void BM_UrlEncoded(benchmark::State& state) {
    const std::string body = urlEncodedBody(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseForm("application/x-www-form-urlencoded", body));
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * body.size()));
}

BENCHMARK(BM_MultipartFlat)->Arg(150)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultipartNested)->Arg(150)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UrlEncoded)->Arg(150)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
