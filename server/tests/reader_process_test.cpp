#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <tuple>
#include <vector>

#include "import/reader_process.hpp"
#include "support/sheets.hpp"

namespace sorvane::import {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A hang is ended by the wall-clock limit; for the other faults that limit is
// long, so that a loaded machine cannot turn them into a hang.
ReaderProcess faultyReader(std::string_view fault) {
    ReaderProcess p;
    p.executable = SORVANE_FAULTY_READER;
    p.memoryBytes = 512u * 1024 * 1024;
    p.cpuSeconds = 1;
    p.wallTime = std::chrono::milliseconds(fault == "hang" ? 1500 : 60000);
    p.maxAnswerBytes = 1024 * 1024;
    return p;
}

TEST(ReaderProcess, AnswersWhatTheReaderInThisProcessAnswers) {
    ReaderProcess server;
    server.executable = SORVANE_SERVER_BINARY;
    const std::string csv = test::makeCsv({{"Code", "Name", "Surname"}, {"S1", "Noy", "Keo"}});
    EXPECT_THAT(readStudentRowsIsolated(csv, {}, server),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")));
    try {
        readStudentRowsIsolated(test::makeCsv({{"Code", "Name", "Surname"}, {"S1", "", "Keo"}}), {},
                                server);
        ADD_FAILURE() << "refused file accepted";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "Row 2: the first name is empty.");
        EXPECT_EQ(e.refusal().reason, "empty");
        EXPECT_EQ(e.refusal().row, 2u);
        EXPECT_EQ(e.refusal().column, "first_name");
    }
}

TEST(ReaderProcess, AReaderThatFailsGivesUnreadableAndTheCause) {
    std::vector<std::tuple<const char*, const char*>> cases = {
        // AddressSanitizer reports a crash itself and ends the process its own way.
        {"crash", kAddressSanitizer ? "the spreadsheet reader" : "signal 11"},
        {"abort", "signal 6"},
        {"hang", "took longer than 1500 ms"},
        {"spin", "signal 24"},  // the CPU limit
        {"flood", "answered more than 1048576 bytes"},
        {"garbage", "answer cannot be read"},
        // The reader is confined: opening a file, a socket or running a
        // program ends it before the call is made.
        {"open", "signal 31 (SIGSYS, Bad system call): it made a system call its confinement"},
        {"socket", "signal 31 (SIGSYS"},
        {"exec", "signal 31 (SIGSYS"},
    };
    // Without AddressSanitizer the address space is limited; with it, that
    // limit is off and the reader would really take 4 GB.
    if (!kAddressSanitizer) cases.emplace_back("memory", "signal 6");
    for (const auto& [fault, cause] : cases) {
        SCOPED_TRACE(fault);
        std::string failure;
        try {
            readStudentRowsIsolated(fault, {}, faultyReader(fault), &failure);
            ADD_FAILURE() << "no refusal";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.refusal().reason, "unreadable");
            EXPECT_STREQ(e.what(), "The file could not be read.");
        }
        EXPECT_THAT(failure, HasSubstr(cause));
    }

    // A descriptor the server left open by mistake does not reach the reader.
    const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(leaked, 3);
    std::string why;
    EXPECT_THAT(readStudentRowsIsolated("descriptors", {}, faultyReader("descriptors"), &why),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")))
        << why;
    ::close(leaked);

    // The one path that opens is the upload, read from its start.
    EXPECT_THAT(readStudentRowsIsolated("upload", {}, faultyReader("upload")),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")));

    ReaderProcess missing;
    missing.executable = "/nonexistent/sorvane-reader";
    std::string failure;
    EXPECT_THROW(readStudentRowsIsolated("a,b,c\n1,2,3\n", {}, missing, &failure), ImportError);
    EXPECT_THAT(failure, HasSubstr("cannot start"));
}

}  // namespace
}  // namespace sorvane::import
