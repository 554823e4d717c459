#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What an administrator watches on exam day, in the Prometheus text format.
// Counting costs a few relaxed atomic additions per request and takes no lock;
// the text is made only when /metrics is scraped.
namespace sorvane::metrics {

// Things counted where they happen, process-wide.
enum class Event {
    ReaderRead,        // the reader child answered with students
    ReaderRefused,     // it answered with a refusal of the file's content
    ReaderUnreadable,  // it crashed, hung, was killed at a limit or answered nonsense
    DbWait,            // a request waited for a free database session
    DbReconnect,       // a broken database session was opened again
    kCount
};
void count(Event event);

// Requests by what the access log calls them ("api/login", "/files", ...): counts by
// status and a latency histogram. Labels not known at start count as "(other)",
// so that no caller can grow the table.
class Requests {
public:
    explicit Requests(const std::vector<std::string>& labels);
    void record(std::string_view label, int status, double seconds);

    struct Slot;
    // Every label with its slot, "(other)" last.
    const std::vector<std::pair<std::string, const Slot*>>& slots() const { return m_order; }

    static constexpr std::array<double, 13> kBuckets = {
        0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    struct Slot {
        std::array<std::atomic<std::uint64_t>, 600> statuses{};                 // by status code
        std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};  // +Inf last
        std::atomic<std::uint64_t> count{0};
        std::atomic<std::uint64_t> sumMicroseconds{0};
    };

private:
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unordered_map<std::string_view, Slot*> m_byLabel;
    std::vector<std::pair<std::string, const Slot*>> m_order;
    Slot* m_other = nullptr;
};

// A value read when scraped (a queue's length, sessions in use).
struct Gauge {
    std::string name;
    std::string help;
    std::function<double()> read;
};

// The whole text served at /metrics.
std::string render(const Requests& requests, const std::vector<Gauge>& gauges);

}  // namespace sorvane::metrics
