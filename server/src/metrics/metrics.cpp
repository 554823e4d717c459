#include "metrics/metrics.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace sorvane::metrics {

namespace {

std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Event::kCount)> g_events{};

std::uint64_t events(Event e) {
    return g_events[static_cast<std::size_t>(e)].load(std::memory_order_relaxed);
}

std::string escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string number(double v) {
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;  // shortest exact
    return std::string(buffer, end);
}

class Text {
public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        m_out.append("# HELP ").append(name).append(" ").append(help).append("\n");
        m_out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }
    // `labels` is already written as `a="x",b="y"`, or empty.
    void sample(std::string_view name, const std::string& labels, const std::string& value) {
        m_out.append(name);
        if (!labels.empty()) m_out.append("{").append(labels).append("}");
        m_out.append(" ").append(value).append("\n");
    }
    void sample(std::string_view name, const std::string& labels, std::uint64_t value) {
        sample(name, labels, std::to_string(value));
    }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

std::string label(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + escaped(value) + "\"";
}

std::uint64_t load(const std::atomic<std::uint64_t>& a) {
    return a.load(std::memory_order_relaxed);
}

const Requests::Slot* slotOf(const Requests& r, std::string_view action) {
    for (const auto& [name, slot] : r.slots()) {
        if (name == action) return slot;
    }
    return nullptr;
}

std::uint64_t statusOf(const Requests& r, std::string_view action, int status) {
    const Requests::Slot* s = slotOf(r, action);
    return s ? load(s->statuses[static_cast<std::size_t>(status)]) : 0;
}

std::uint64_t statusesOf(const Requests& r, std::string_view action, int from, int to) {
    std::uint64_t sum = 0;
    for (int status = from; status <= to; ++status) sum += statusOf(r, action, status);
    return sum;
}

}  // namespace

void count(Event event) {
    g_events[static_cast<std::size_t>(event)].fetch_add(1, std::memory_order_relaxed);
}

Requests::Requests(const std::vector<std::string>& labels) {
    std::set<std::string> seen;
    for (const std::string& l : labels) {
        if (!seen.insert(l).second) continue;
        m_slots.push_back(std::make_unique<Slot>());
        m_order.emplace_back(l, m_slots.back().get());
    }
    m_slots.push_back(std::make_unique<Slot>());
    m_other = m_slots.back().get();
    m_order.emplace_back("(other)", m_other);
    // Keys view the names kept in m_order, which no longer moves.
    for (auto& [name, slot] : m_order) m_byLabel.emplace(name, const_cast<Slot*>(slot));
}

void Requests::record(std::string_view label, int status, double seconds) {
    const auto found = m_byLabel.find(label);
    Slot& s = found == m_byLabel.end() ? *m_other : *found->second;
    if (status < 0 || status >= static_cast<int>(s.statuses.size())) status = 0;
    s.statuses[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    s.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    s.count.fetch_add(1, std::memory_order_relaxed);
    s.sumMicroseconds.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6),
                                std::memory_order_relaxed);
}

std::string render(const Requests& requests, const std::vector<Gauge>& gauges) {
    Text t;
    t.family("sorvane_requests_total", "counter", "Requests answered, by action and status.");
    for (const auto& [name, slot] : requests.slots()) {
        for (std::size_t status = 0; status < slot->statuses.size(); ++status) {
            const std::uint64_t n = load(slot->statuses[status]);
            if (n == 0) continue;
            t.sample("sorvane_requests_total",
                     label("action", name) + "," + label("status", std::to_string(status)), n);
        }
    }

    t.family("sorvane_request_duration_seconds", "histogram",
             "Time from a request's arrival to its answer, by action.");
    for (const auto& [name, slot] : requests.slots()) {
        const std::uint64_t count = load(slot->count);
        if (count == 0) continue;
        std::uint64_t cumulative = 0;
        for (std::size_t b = 0; b <= Requests::kBuckets.size(); ++b) {
            cumulative += load(slot->buckets[b]);
            const double bound = b < Requests::kBuckets.size() ? Requests::kBuckets[b] : INFINITY;
            t.sample("sorvane_request_duration_seconds_bucket",
                     label("action", name) + "," + label("le", number(bound)), cumulative);
        }
        t.sample("sorvane_request_duration_seconds_sum", label("action", name),
                 number(static_cast<double>(load(slot->sumMicroseconds)) / 1e6));
        t.sample("sorvane_request_duration_seconds_count", label("action", name), count);
    }

    t.family("sorvane_answers_stored_total", "counter", "Students' answers stored.");
    t.sample("sorvane_answers_stored_total", "", statusOf(requests, "api/answerquestion", 200));

    t.family("sorvane_checkins_total", "counter", "Exam check-ins, accepted or refused.");
    t.sample("sorvane_checkins_total", label("result", "accepted"),
             statusOf(requests, "api/checkexam", 200));
    t.sample("sorvane_checkins_total", label("result", "refused"),
             statusesOf(requests, "api/checkexam", 400, 499));

    t.family("sorvane_failed_logins_total", "counter",
             "Logins refused for a wrong user name or password.");
    t.sample("sorvane_failed_logins_total", "", statusOf(requests, "api/login", 401));

    t.family("sorvane_limit_hits_total", "counter",
             "Requests refused by an attempt limit (429), by action.");
    for (const auto& [name, slot] : requests.slots()) {
        const std::uint64_t n = load(slot->statuses[429]);
        if (n > 0) t.sample("sorvane_limit_hits_total", label("action", name), n);
    }

    t.family("sorvane_import_reader_results_total", "counter",
             "Uploads read by the spreadsheet reader's child process, by outcome.");
    t.sample("sorvane_import_reader_results_total", label("result", "read"),
             events(Event::ReaderRead));
    t.sample("sorvane_import_reader_results_total", label("result", "refused"),
             events(Event::ReaderRefused));
    t.sample("sorvane_import_reader_results_total", label("result", "unreadable"),
             events(Event::ReaderUnreadable));

    t.family("sorvane_db_session_waits_total", "counter",
             "Requests that waited for a free database session.");
    t.sample("sorvane_db_session_waits_total", "", events(Event::DbWait));
    t.family("sorvane_db_reconnects_total", "counter", "Broken database sessions opened again.");
    t.sample("sorvane_db_reconnects_total", "", events(Event::DbReconnect));

    for (const Gauge& g : gauges) {
        t.family(g.name, "gauge", g.help);
        t.sample(g.name, "", number(g.read()));
    }
    return t.take();
}

}  // namespace sorvane::metrics
