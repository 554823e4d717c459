// Exam day: N students sit one exam room at once, each on its own connection,
// as the client does it: a token, the exam check, the questions, the earlier
// answers, then one request per choice with a think time between, some
// choices changed later. Afterwards the database is compared with what was
// acknowledged.
//
//   sorvane-bench-examday --url http://127.0.0.1:8080 --fixtures FILE --database URL
//
// With --progress-teachers N, N teachers watch the exam room meanwhile, each
// asking api/examprogress every --progress-every-ms (5,000) as the results
// screen does.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "store/database.hpp"
#include "store/student_exam.hpp"

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Options {
    std::string url = "http://127.0.0.1:8080";
    std::string fixtures;
    std::string database;
    int students = 2000;
    int thinkMinMs = 200;
    int thinkMaxMs = 2000;
    int rampMs = 3000;       // students arrive over this time
    int changePercent = 20;  // chance, after each answer, of changing an earlier one
    int threads = 256;
    unsigned seed = 1;
    int progressTeachers = 0;
    int progressEveryMs = 5000;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "sorvane-bench-examday: " << problem << "\n"
              << "usage: sorvane-bench-examday --fixtures FILE --database URL [--url URL]\n"
                 "  [--students N] [--think-min-ms N] [--think-max-ms N] [--ramp-ms N]\n"
                 "  [--change-percent N] [--threads N] [--seed N]\n"
                 "  [--progress-teachers N] [--progress-every-ms N]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(a + " needs a value");
        const std::string v = argv[++i];
        auto number = [&] {
            try {
                return std::stoi(v);
            } catch (const std::exception&) {
                usage(a + " needs a whole number");
            }
        };
        if (a == "--url")
            o.url = v;
        else if (a == "--fixtures")
            o.fixtures = v;
        else if (a == "--database")
            o.database = v;
        else if (a == "--students")
            o.students = number();
        else if (a == "--think-min-ms")
            o.thinkMinMs = number();
        else if (a == "--think-max-ms")
            o.thinkMaxMs = number();
        else if (a == "--ramp-ms")
            o.rampMs = number();
        else if (a == "--change-percent")
            o.changePercent = number();
        else if (a == "--threads")
            o.threads = std::max(1, number());
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(number());
        else if (a == "--progress-teachers")
            o.progressTeachers = std::max(0, number());
        else if (a == "--progress-every-ms")
            o.progressEveryMs = std::max(1, number());
        else
            usage("unknown argument " + a);
    }
    if (o.fixtures.empty() || o.database.empty()) usage("--fixtures and --database are needed");
    if (o.thinkMaxMs < o.thinkMinMs) usage("--think-max-ms is below --think-min-ms");
    return o;
}

struct ExamDay {
    long long examId = 0;
    long long subjectId = 0;
    std::string code;
    std::vector<std::pair<std::string, long long>> students;  // code, id
    std::string teacherToken;                                 // the exam room's teacher, logged in
    long long teacherId = 0;
};

ExamDay readFixtures(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    ExamDay d;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "examday") {
            s >> d.examId >> d.subjectId >> d.code;
        } else if (kind == "examteacher") {
            s >> d.teacherToken >> d.teacherId;
        } else if (kind == "student") {
            std::string code;
            long long id = 0;
            s >> code >> id;
            d.students.emplace_back(code, id);
        }
    }
    if (d.examId == 0 || d.students.empty()) throw std::runtime_error(path + " has no exam day");
    return d;
}

enum Action { Token, CheckExam, StudentExam, ListAnswers, AnswerQuestion, Progress, kActions };
const char* const kActionNames[kActions] = {"apitoken",          "checkexam",      "studentexam",
                                            "liststudentanswer", "answerquestion", "examprogress"};

// Latencies and statuses, shared by the worker threads.
class Stats {
public:
    void add(Action a, double ms, int status) {
        std::lock_guard lock(m_mutex);
        m_latency[a].push_back(ms);
        ++m_status[a][status];
    }
    void late(double ms) {
        std::lock_guard lock(m_mutex);
        m_late.push_back(ms);
    }
    void print(double seconds) {
        std::lock_guard lock(m_mutex);
        std::printf("%-18s %9s %9s %9s %9s  statuses\n", "action", "requests", "p50 ms", "p99 ms",
                    "max ms");
        long long total = 0;
        for (int a = 0; a < kActions; ++a) {
            auto& v = m_latency[a];
            if (a == Progress && v.empty()) continue;
            std::sort(v.begin(), v.end());
            total += static_cast<long long>(v.size());
            std::printf("%-18s %9zu %9.2f %9.2f %9.2f ", kActionNames[a], v.size(), pct(v, 50),
                        pct(v, 99), v.empty() ? 0.0 : v.back());
            for (const auto& [status, count] : m_status[a]) {
                std::printf(" %s:%lld", status == 0 ? "no-reply" : std::to_string(status).c_str(),
                            count);
            }
            std::printf("\n");
        }
        std::sort(m_late.begin(), m_late.end());
        std::printf("requests: %lld in %.1f s (%.0f/s); client lateness p99 %.1f ms\n", total,
                    seconds, total / seconds, pct(m_late, 99));
    }
    long long errors() {
        std::lock_guard lock(m_mutex);
        long long n = 0;
        for (const auto& byStatus : m_status) {
            for (const auto& [status, count] : byStatus) n += status == 200 ? 0 : count;
        }
        return n;
    }
    double p99(Action a) {
        std::lock_guard lock(m_mutex);
        auto v = m_latency[a];
        std::sort(v.begin(), v.end());
        return pct(v, 99);
    }

private:
    static double pct(const std::vector<double>& sorted, int p) {
        if (sorted.empty()) return 0;
        const std::size_t i = std::min(sorted.size() - 1, (sorted.size() * p + 99) / 100 - 1);
        return sorted[i];
    }
    std::mutex m_mutex;
    std::vector<double> m_latency[kActions];
    std::map<int, long long> m_status[kActions];
    std::vector<double> m_late;
};

struct Choice {
    std::size_t question = 0;  // index into the exam's questions
    std::size_t answer = 0;    // 0..3
};

// What one student sent for one question, to be compared with the database.
struct Sent {
    std::optional<long long> lastAcked;  // answer id of the last 200
    // Answer ids sent after the last 200 without one (refused or no reply):
    // one of them may or may not have been stored.
    std::vector<long long> unsure;
};

struct Student {
    std::string code;
    long long id = 0;
    std::unique_ptr<httplib::Client> http;
    std::string token;
    std::vector<long long> questions;               // ids, in the exam's order
    std::vector<std::vector<long long>> answerIds;  // per question, A..D
    std::vector<Choice> plan;
    std::size_t step = 0;  // 0..3 the set-up actions, then the plan
    int retries = 0;
    bool gaveUp = false;
    std::map<long long, Sent> sent;  // by question id
    std::mt19937 rng;
};

class ExamDayRun {
public:
    ExamDayRun(const Options& o, const ExamDay& day) : m_o(o), m_day(day) {
        const int n = std::min<int>(o.students, static_cast<int>(day.students.size()));
        if (n < o.students) {
            std::cerr << "the fixtures hold only " << n << " exam-day students\n";
        }
        std::mt19937 seeder(o.seed);
        m_students.resize(static_cast<std::size_t>(n));
        const auto start = Clock::now() + std::chrono::milliseconds(200);
        std::uniform_int_distribution<int> arrival(0, std::max(0, o.rampMs));
        for (int i = 0; i < n; ++i) {
            Student& s = m_students[static_cast<std::size_t>(i)];
            s.code = day.students[static_cast<std::size_t>(i)].first;
            s.id = day.students[static_cast<std::size_t>(i)].second;
            s.rng.seed(seeder());
            s.http = std::make_unique<httplib::Client>(o.url);
            s.http->set_keep_alive(true);
            // As Qt's client does; without it a body written after its headers
            // waits for the server's delayed acknowledgement.
            s.http->set_tcp_nodelay(true);
            s.http->set_connection_timeout(10, 0);
            s.http->set_read_timeout(60, 0);
            m_queue.push({start + std::chrono::milliseconds(arrival(s.rng)), i});
        }
        m_active = n;
    }

    void run() {
        const auto started = Clock::now();
        std::vector<std::thread> watchers;
        for (int t = 0; t < m_o.progressTeachers; ++t) {
            watchers.emplace_back([this, t] { watch(t); });
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < m_o.threads; ++t) threads.emplace_back([this] { work(); });
        for (auto& t : threads) t.join();
        m_seconds = std::chrono::duration<double>(Clock::now() - started).count();
        {
            std::lock_guard lock(m_mutex);
            m_studentsDone = true;
        }
        m_watchStop.notify_all();
        for (auto& t : watchers) t.join();
    }

    // Prints the comparison with the database; answers lost + wrong.
    long long check(soci::session& sql) {
        long long lost = 0, wrong = 0, unsureStored = 0, acked = 0, gaveUp = 0;
        for (const Student& s : m_students) {
            if (s.gaveUp) ++gaveUp;
            std::map<long long, long long> stored;
            for (const auto& [q, a] : store::studentAnswers(sql, s.id, m_day.examId)) stored[q] = a;
            for (const auto& [question, sent] : s.sent) {
                auto it = stored.find(question);
                const bool maybe = it != stored.end() &&
                                   std::find(sent.unsure.begin(), sent.unsure.end(), it->second) !=
                                       sent.unsure.end();
                if (sent.lastAcked) ++acked;
                if (sent.lastAcked && it == stored.end()) {
                    ++lost;
                } else if (it != stored.end() && it->second != sent.lastAcked) {
                    if (maybe)
                        ++unsureStored;
                    else
                        ++wrong;
                }
            }
            for (const auto& [question, answer] : stored) {
                if (!s.sent.count(question)) ++wrong;  // stored, never sent
            }
        }
        m_stats.print(m_seconds);
        std::printf("students %zu (gave up %lld); questions answered with 200: %lld\n",
                    m_students.size(), gaveUp, acked);
        std::printf("lost answers: %lld\nwrong answers: %lld\n", lost, wrong);
        if (unsureStored) {
            std::printf("stored from a request without a 200 (allowed): %lld\n", unsureStored);
        }
        std::printf("errors (not 200): %lld\n", m_stats.errors());
        return lost + wrong;
    }

    Stats& stats() { return m_stats; }

private:
    struct Due {
        Clock::time_point at;
        int student;
        bool operator>(const Due& other) const { return at > other.at; }
    };

    void work() {
        std::unique_lock lock(m_mutex);
        while (true) {
            if (m_queue.empty()) {
                if (m_active == 0) return;
                m_ready.wait(lock);
                continue;
            }
            const Due due = m_queue.top();
            if (due.at > Clock::now()) {
                m_ready.wait_until(lock, due.at);
                continue;
            }
            m_queue.pop();
            lock.unlock();
            m_stats.late(std::chrono::duration<double, std::milli>(Clock::now() - due.at).count());
            const auto next = step(m_students[static_cast<std::size_t>(due.student)]);
            lock.lock();
            if (next) {
                m_queue.push({*next, due.student});
                m_ready.notify_one();
            } else if (--m_active == 0) {
                m_ready.notify_all();
            }
        }
    }

    // One teacher with the results screen open: a poll every progressEveryMs, the
    // teachers' first polls spread over one period, until the students are done.
    void watch(int teacher) {
        httplib::Client http(m_o.url);
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        http.set_read_timeout(60, 0);
        const auto period = std::chrono::milliseconds(m_o.progressEveryMs);
        auto next = Clock::now() + period * teacher / std::max(1, m_o.progressTeachers);
        const httplib::MultipartFormDataItems items{
            {"tokenID", m_day.teacherToken, "", ""},
            {"teacher_id", std::to_string(m_day.teacherId), "", ""},
            {"exam_id", std::to_string(m_day.examId), "", ""}};
        std::unique_lock lock(m_mutex);
        while (!m_studentsDone) {
            if (m_watchStop.wait_until(lock, next, [this] { return m_studentsDone; })) break;
            lock.unlock();
            const auto t0 = Clock::now();
            auto r = http.Post("/index.php?r=api/examprogress", items);
            m_stats.add(Progress,
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                        r ? r->status : 0);
            next += period;
            lock.lock();
        }
    }

    httplib::Result post(Student& s, Action a, const httplib::MultipartFormDataItems& items,
                         int& status) {
        const auto t0 = Clock::now();
        auto r = s.http->Post(("/index.php?r=api/" + std::string(kActionNames[a])).c_str(), items);
        status = r ? r->status : 0;
        m_stats.add(a, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                    status);
        return r;
    }

    Clock::duration think(Student& s) {
        std::uniform_int_distribution<int> ms(m_o.thinkMinMs, m_o.thinkMaxMs);
        return std::chrono::milliseconds(ms(s.rng));
    }

    // A refused set-up step is tried again a few times, as a student would.
    std::optional<Clock::time_point> retry(Student& s) {
        if (++s.retries > 5) {
            s.gaveUp = true;
            return std::nullopt;
        }
        return Clock::now() + std::chrono::seconds(1);
    }

    void makePlan(Student& s) {
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<std::size_t> answer(0, 3);
        std::vector<std::size_t> current(s.questions.size());
        for (std::size_t q = 0; q < s.questions.size(); ++q) {
            current[q] = answer(s.rng);
            s.plan.push_back({q, current[q]});
            if (percent(s.rng) < m_o.changePercent) {
                std::uniform_int_distribution<std::size_t> earlier(0, q);
                const std::size_t back = earlier(s.rng);
                current[back] = (current[back] + 1 + answer(s.rng) % 3) % 4;  // another answer
                s.plan.push_back({back, current[back]});
            }
        }
    }

    std::optional<Clock::time_point> step(Student& s) {
        const std::string student = std::to_string(s.id);
        const std::string exam = std::to_string(m_day.examId);
        int status = 0;
        switch (s.step) {
            case 0: {
                const auto t0 = Clock::now();
                auto r = s.http->Get("/index.php?r=api/apitoken");
                status = r ? r->status : 0;
                m_stats.add(Token,
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                            status);
                if (status != 200) return retry(s);
                s.token = r->body;
                break;
            }
            case 1: {
                auto r = post(s, CheckExam,
                              {{"tokenID", s.token, "", ""},
                               {"code_student", s.code, "", ""},
                               {"code_exam", m_day.code, "", ""}},
                              status);
                if (status != 200) return retry(s);
                break;
            }
            case 2: {
                auto r = post(s, StudentExam,
                              {{"tokenID", s.token, "", ""},
                               {"exam_id", exam, "", ""},
                               {"subject_id", std::to_string(m_day.subjectId), "", ""}},
                              status);
                if (status != 200) return retry(s);
                Json list = Json::parse(r->body, nullptr, false);
                if (!list.is_array()) return retry(s);
                for (const auto& q : list) {
                    s.questions.push_back(std::stoll(q["id"].get<std::string>()));
                    std::vector<long long> answers;
                    for (const auto& a : q["answers"]) {
                        answers.push_back(std::stoll(a["id"].get<std::string>()));
                    }
                    if (answers.size() != 4)
                        throw std::runtime_error("a question without 4 answers");
                    s.answerIds.push_back(std::move(answers));
                }
                makePlan(s);
                break;
            }
            case 3: {
                httplib::MultipartFormDataItems items{{"tokenID", s.token, "", ""}};
                for (std::size_t i = 0; i < s.questions.size(); ++i) {
                    items.push_back({"question[" + std::to_string(i) + "][id]",
                                     std::to_string(s.questions[i]), "", ""});
                }
                items.push_back({"student_id", student, "", ""});
                auto r = post(s, ListAnswers, items, status);
                if (status != 200) return retry(s);
                break;
            }
            default: {
                const std::size_t k = s.step - 4;
                if (k >= s.plan.size()) return std::nullopt;
                const Choice c = s.plan[k];
                const long long question = s.questions[c.question];
                const long long answer = s.answerIds[c.question][c.answer];
                auto r = post(s, AnswerQuestion,
                              {{"tokenID", s.token, "", ""},
                               {"question_id", std::to_string(question), "", ""},
                               {"answer_id", std::to_string(answer), "", ""},
                               {"student_id", student, "", ""},
                               {"count_question", std::to_string(s.questions.size()), "", ""},
                               {"exam_id", exam, "", ""}},
                              status);
                Sent& sent = s.sent[question];
                if (status == 200) {
                    sent.lastAcked = answer;
                    sent.unsure.clear();
                    s.retries = 0;
                } else {
                    sent.unsure.push_back(answer);
                    // The student taps the answer again, a few times at most.
                    if (++s.retries <= 3) return Clock::now() + std::chrono::milliseconds(500);
                    s.retries = 0;
                }
                ++s.step;
                if (s.step - 4 >= s.plan.size()) return std::nullopt;
                return Clock::now() + think(s);
            }
        }
        s.retries = 0;
        ++s.step;
        // A short pause between the set-up screens.
        std::uniform_int_distribution<int> ms(50, 300);
        return Clock::now() + std::chrono::milliseconds(ms(s.rng));
    }

    const Options& m_o;
    const ExamDay& m_day;
    std::vector<Student> m_students;
    Stats m_stats;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_queue;
    int m_active = 0;
    double m_seconds = 0;
    bool m_studentsDone = false;
    std::condition_variable m_watchStop;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // One connection per student.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        const ExamDay day = readFixtures(o.fixtures);
        ExamDayRun run(o, day);
        std::printf("exam day: %d students, think %d-%d ms, %d%% changed answers, %d threads\n",
                    std::min<int>(o.students, static_cast<int>(day.students.size())), o.thinkMinMs,
                    o.thinkMaxMs, o.changePercent, o.threads);
        if (o.progressTeachers > 0) {
            if (day.teacherToken.empty())
                throw std::runtime_error("the fixtures have no examteacher");
            std::printf("watched by %d teachers, api/examprogress every %d ms each\n",
                        o.progressTeachers, o.progressEveryMs);
        }
        run.run();
        soci::session sql;
        store::openSession(sql, store::parseDatabaseUrl(o.database));
        const long long bad = run.check(sql);
        return bad == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "sorvane-bench-examday: " << e.what() << "\n";
        return 1;
    }
}
