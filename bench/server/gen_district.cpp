// Fills a database with a school district through the server's own store code,
// and writes a fixtures file (ready tokens and ids) for the wrk scripts and the
// exam-day load client.
//
//   sorvane-bench-gen --database URL --fixtures FILE [--reset] [sizes...]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "auth/passwords.hpp"
#include "auth/tokens.hpp"
#include "local_time.hpp"
#include "store/activities.hpp"
#include "store/attendance.hpp"
#include "store/class_rooms.hpp"
#include "store/database.hpp"
#include "store/exam_rooms.hpp"
#include "store/migrations.hpp"
#include "store/questions.hpp"
#include "store/student_exam.hpp"
#include "store/students.hpp"
#include "store/subjects.hpp"
#include "store/teachers.hpp"
#include "store/tokens.hpp"

namespace {

using namespace sorvane;

struct Sizes {
    int teachers = 200;
    int classRooms = 5;   // per teacher
    int students = 40;    // per class room
    int subjects = 10;    // per teacher, spread over its class rooms
    int exams = 20;       // past exam rooms per teacher, spread over its subjects
    int questions = 30;   // per exam room
    int termDays = 60;    // attendance lists per subject
    int scoreLists = 12;  // activity score lists per subject
    int examDayStudents = 2000;
    int seats = 200;  // exam-day students given a checked-in token for wrk
};

struct Options {
    std::string database;
    std::string fixtures;
    bool reset = false;
    int jobs = 8;
    Sizes sizes;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "sorvane-bench-gen: " << problem << "\n"
              << "usage: sorvane-bench-gen --database URL --fixtures FILE [--reset] [--jobs N]\n"
                 "  [--teachers N] [--class-rooms N] [--students N] [--subjects N] [--exams N]\n"
                 "  [--questions N] [--term-days N] [--score-lists N]\n"
                 "  [--exam-day-students N] [--seats N]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    auto number = [&](int& i) {
        if (i + 1 >= argc) usage(std::string(argv[i]) + " needs a value");
        try {
            const int n = std::stoi(argv[++i]);
            if (n < 0) throw std::invalid_argument("negative");
            return n;
        } catch (const std::exception&) {
            usage(std::string(argv[i - 1]) + " needs a whole number");
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        Sizes& s = o.sizes;
        if (a == "--database" && i + 1 < argc)
            o.database = argv[++i];
        else if (a == "--fixtures" && i + 1 < argc)
            o.fixtures = argv[++i];
        else if (a == "--reset")
            o.reset = true;
        else if (a == "--jobs")
            o.jobs = std::max(1, number(i));
        else if (a == "--teachers")
            s.teachers = number(i);
        else if (a == "--class-rooms")
            s.classRooms = std::max(1, number(i));
        else if (a == "--students")
            s.students = number(i);
        else if (a == "--subjects")
            s.subjects = std::max(1, number(i));
        else if (a == "--exams")
            s.exams = number(i);
        else if (a == "--questions")
            s.questions = std::max(1, number(i));
        else if (a == "--term-days")
            s.termDays = number(i);
        else if (a == "--score-lists")
            s.scoreLists = number(i);
        else if (a == "--exam-day-students")
            s.examDayStudents = std::max(1, number(i));
        else if (a == "--seats")
            s.seats = number(i);
        else
            usage("unknown argument " + a);
    }
    if (o.database.empty() || o.fixtures.empty()) usage("--database and --fixtures are needed");
    return o;
}

// A token bound to the teacher, as a login leaves it; the plain token is returned.
std::string loggedInToken(soci::session& sql, long long teacherId, long long now) {
    const std::string token = auth::newToken();
    const std::string hash = auth::tokenHash(token);
    store::insertToken(sql, hash, now);
    store::bindTokenToTeacher(sql, hash, teacherId, now);
    return token;
}

store::QuestionFields questionFields(int n) {
    store::QuestionFields f;
    f.question = "Question " + std::to_string(n) + ": which of these is right?";
    for (int a = 0; a < 4; ++a) f.answers[a] = "Answer " + std::string(1, char('A' + a));
    f.correct = 1 + n % 4;
    return f;
}

struct Context {
    const Sizes& sizes;
    std::string passwordHash;  // one hash for all: hashing is the slow part of a sign-up
    long long now = 0;
    std::vector<std::string> pastDays;  // the term, oldest first, all before today
};

// Everything of one teacher in one transaction. Answers the fixtures line.
std::string makeTeacher(soci::session& sql, store::Dialect dialect, const Context& ctx, int n,
                        std::mt19937_64& rng) {
    const Sizes& s = ctx.sizes;
    store::Transaction tx(sql, dialect);
    const std::string name = "teacher" + std::to_string(n);
    const store::Teacher teacher =
        store::insertTeacher(sql,
                             {name, "First" + std::to_string(n), "Last" + std::to_string(n),
                              "020 5555 0000", name + "@school.example"},
                             ctx.passwordHash, ctx.now);

    std::vector<long long> rooms;
    std::vector<std::vector<long long>> studentsOf;
    for (int c = 0; c < s.classRooms; ++c) {
        rooms.push_back(
            store::insertClassRoom(sql, teacher.id, "Class " + std::to_string(c + 1), ctx.now).id);
        std::vector<long long> ids;
        for (int k = 0; k < s.students; ++k) {
            char code[16];
            std::snprintf(code, sizeof code, "S%04d", k + 1);
            ids.push_back(store::insertStudent(
                sql, rooms.back(),
                {code, "Student" + std::to_string(k + 1), "Family" + std::to_string(c + 1)},
                ctx.now));
        }
        studentsOf.push_back(std::move(ids));
    }

    std::vector<long long> subjects;
    std::vector<int> roomOfSubject;
    for (int j = 0; j < s.subjects; ++j) {
        const int room = j % s.classRooms;
        subjects.push_back(store::insertSubject(
            sql, rooms[room], {"Subject " + std::to_string(j + 1), "10", "30", "60"}, ctx.now));
        roomOfSubject.push_back(room);
    }

    // Past exams, every student answering every question.
    std::uniform_int_distribution<int> anyAnswer(0, 3);
    for (int e = 0; e < s.exams; ++e) {
        const int j = e % s.subjects;
        const std::string day =
            ctx.pastDays.empty() ? "2025-01-06" : ctx.pastDays[e % ctx.pastDays.size()];
        const long long exam =
            store::insertExamRoom(sql,
                                  {subjects[j], day + " 08:00:00", day + " 09:30:00",
                                   "T" + std::to_string(n) + "E" + std::to_string(e + 1), "90"},
                                  ctx.now);
        for (int q = 0; q < s.questions; ++q) {
            store::insertQuestion(sql, exam, questionFields(q), ctx.now);
        }
        const auto questions = store::listQuestions(sql, exam, store::Order::OldestFirst);
        for (long long student : studentsOf[roomOfSubject[j]]) {
            for (const auto& q : questions) {
                store::storeStudentAnswer(sql, student, q.id, q.answers[anyAnswer(rng)].id,
                                          ctx.now);
            }
        }
    }

    // A term of attendance (about one day in twenty missed) and of score lists.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> score(0, 10);
    for (int j = 0; j < s.subjects; ++j) {
        const auto& students = studentsOf[roomOfSubject[j]];
        for (const std::string& day : ctx.pastDays) {
            store::generateAttendance(sql, subjects[j], day, students, ctx.now);
            for (long long student : students) {
                if (percent(rng) < 5) {
                    store::setAttendanceMark(sql, subjects[j], student, day, 0, percent(rng) % 2);
                }
            }
        }
        for (int l = 0; l < s.scoreLists && !ctx.pastDays.empty(); ++l) {
            const store::ScoreListKey key{
                subjects[j], 2 + l % 3,
                ctx.pastDays[(l * ctx.pastDays.size()) / std::max(1, s.scoreLists)]};
            store::generateScoreList(sql, key, students, ctx.now);
            for (long long student : students) {
                if (percent(rng) < 80) {
                    store::setSendAndScore(sql, key, student, 1, score(rng));
                }
            }
        }
        for (int k = 0; k < 5 && !students.empty(); ++k) {
            store::QaScore qa;
            qa.subjectId = subjects[j];
            qa.activityId = store::kQuestionAndAnswerActivity;
            qa.studentId = students[static_cast<std::size_t>(k) % students.size()];
            qa.score = score(rng);
            qa.createdAt = ctx.now;
            store::insertQaScore(sql, qa);
        }
    }

    std::ostringstream line;
    line << "teacher " << loggedInToken(sql, teacher.id, ctx.now) << ' ' << teacher.id << ' '
         << rooms.front() << ' ' << subjects.front();
    for (long long student : studentsOf.front()) line << ' ' << student;
    tx.commit();
    return line.str();
}

// One exam room open now, in a class room as big as a whole school, with a
// few students already checked in for wrk.
std::string makeExamDay(soci::session& sql, store::Dialect dialect, const Context& ctx) {
    const Sizes& s = ctx.sizes;
    store::Transaction tx(sql, dialect);
    const store::Teacher teacher = store::insertTeacher(
        sql, {"examday", "Exam", "Day", "020 5555 0000", "examday@school.example"},
        ctx.passwordHash, ctx.now);
    const long long room = store::insertClassRoom(sql, teacher.id, "Whole school", ctx.now).id;
    const long long subject =
        store::insertSubject(sql, room, {"Exam day", "10", "30", "60"}, ctx.now);
    const std::string code = "EXAMDAY";
    // Open for twelve hours from ten minutes ago: run the benchmarks within that.
    const long long exam = store::insertExamRoom(
        sql,
        {subject, localDateTime(ctx.now - 600), localDateTime(ctx.now + 12 * 3600), code, "60"},
        ctx.now);
    for (int q = 0; q < s.questions; ++q) {
        store::insertQuestion(sql, exam, questionFields(q), ctx.now);
    }

    std::ostringstream out;
    out << "examday " << exam << ' ' << subject << ' ' << code << '\n';
    out << "examteacher " << loggedInToken(sql, teacher.id, ctx.now) << ' ' << teacher.id << ' '
        << room << ' ' << subject << '\n';
    for (const auto& q : store::listQuestions(sql, exam, store::Order::OldestFirst)) {
        out << "question " << q.id;
        for (const auto& a : q.answers) out << ' ' << a.id;
        out << '\n';
    }
    for (int k = 0; k < s.examDayStudents; ++k) {
        char codeText[16];
        std::snprintf(codeText, sizeof codeText, "X%05d", k + 1);
        const long long id = store::insertStudent(
            sql, room, {codeText, "Pupil" + std::to_string(k + 1), "School"}, ctx.now);
        out << "student " << codeText << ' ' << id << '\n';
        if (k < s.seats) {
            const std::string token = auth::newToken();
            const std::string hash = auth::tokenHash(token);
            store::insertToken(sql, hash, ctx.now);
            store::bindTokenToStudent(sql, hash, id, exam, ctx.now);
            out << "seat " << token << ' ' << id << '\n';
        }
    }
    tx.commit();
    return out.str();
}

void reset(const store::DatabaseUrl& url) {
    if (url.dialect == store::Dialect::Sqlite) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(url.target + suffix);
        }
        return;
    }
    soci::session sql;
    store::openSession(sql, url);
    sql << "DROP SCHEMA IF EXISTS public CASCADE";
    sql << "CREATE SCHEMA public";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const auto started = std::chrono::steady_clock::now();
    try {
        const store::DatabaseUrl url = store::parseDatabaseUrl(o.database);
        if (o.reset) reset(url);
        {
            soci::session sql;
            store::openSession(sql, url);
            store::migrate(sql, url.dialect);
        }
        auth::initCrypto();
        Context ctx{o.sizes,
                    auth::hashPassword("bench-password", auth::PasswordCost::Interactive),
                    std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count(),
                    {}};
        // School days back from yesterday, weekends left out.
        for (long long t = ctx.now - 86400;
             static_cast<int>(ctx.pastDays.size()) < o.sizes.termDays; t -= 86400) {
            const std::time_t tt = static_cast<std::time_t>(t);
            std::tm tm{};
            localtime_r(&tt, &tm);
            if (tm.tm_wday != 0 && tm.tm_wday != 6) ctx.pastDays.push_back(localDate(t));
        }
        std::reverse(ctx.pastDays.begin(), ctx.pastDays.end());

        // SQLite has one writer at a time: more jobs would only wait on each other.
        const int jobs = url.dialect == store::Dialect::Sqlite ? 1 : o.jobs;
        std::vector<std::string> lines(static_cast<std::size_t>(o.sizes.teachers));
        std::atomic<int> next{0};
        std::mutex failMutex;
        std::string failure;
        std::vector<std::thread> threads;
        for (int j = 0; j < jobs; ++j) {
            threads.emplace_back([&, j] {
                try {
                    soci::session sql;
                    store::openSession(sql, url);
                    std::mt19937_64 rng(1234 + j);
                    for (int n; (n = next++) < o.sizes.teachers;) {
                        lines[static_cast<std::size_t>(n)] =
                            makeTeacher(sql, url.dialect, ctx, n + 1, rng);
                    }
                } catch (const std::exception& e) {
                    std::lock_guard lock(failMutex);
                    failure = e.what();
                    next = o.sizes.teachers;
                }
            });
        }
        for (auto& t : threads) t.join();
        if (!failure.empty()) throw std::runtime_error(failure);

        soci::session sql;
        store::openSession(sql, url);
        const std::string examDay = makeExamDay(sql, url.dialect, ctx);
        if (url.dialect == store::Dialect::Postgres) sql << "ANALYZE";

        std::ofstream out(o.fixtures);
        for (const auto& line : lines) out << line << '\n';
        out << examDay;
        out.close();
        if (!out) throw std::runtime_error("could not write " + o.fixtures);
    } catch (const std::exception& e) {
        std::cerr << "sorvane-bench-gen: " << e.what() << "\n";
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "sorvane-bench-gen: " << o.sizes.teachers << " teachers and an exam day of "
              << o.sizes.examDayStudents << " students in " << seconds << " s\n";
    return 0;
}
