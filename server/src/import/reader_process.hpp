#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/spreadsheet.hpp"

namespace sorvane::import {

// The argument that makes a program run runReaderProcess (sorvane-server does).
inline constexpr std::string_view kReaderArgument = "--read-spreadsheet";
// In a confined reader, the one path that opens: another descriptor of the upload.
inline constexpr char kUploadPath[] = "/sorvane/upload";

// The short-lived process that reads one upload, and what it may use.
struct ReaderProcess {
    std::string executable = "/proc/self/exe";
    std::size_t memoryBytes = 1024u * 1024 * 1024;  // address space
    int cpuSeconds = 10;
    std::chrono::milliseconds wallTime{20000};
    std::size_t maxAnswerBytes = 64u * 1024 * 1024;
};

// readStudentRows in a child process, so that no parser fault can take the
// server down: a crash, a hang or a limit reached is refused as "unreadable".
// `failure` receives what went wrong then, for the server's log.
std::vector<StudentRow> readStudentRowsIsolated(std::string_view bytes, const ImportLimits& limits,
                                                const ReaderProcess& process,
                                                std::string* failure = nullptr);

// Limits this process to `memoryBytes` of address space (not under
// AddressSanitizer, which reserves terabytes for itself) and `cpuSeconds` of
// processor time, with no core dumps and files written of at most 64 MB, and
// lowers its scheduling priority.
void limitReaderProcess(std::size_t memoryBytes, int cpuSeconds);

// Confines this process for good before it parses anything: no descriptors
// beyond 0-2, no new privileges, and a seccomp filter under which it can read
// the upload (standard input, or kUploadPath), write to standard output and
// error, manage memory, read the clock and end. Any other call ends it with
// SIGSYS. False, with the cause in `why`, when the kernel refused.
bool confineReaderProcess(std::string* why = nullptr);

// The child's side, confined: reads the file on standard input, answers on standard
// output; argv as readStudentRowsIsolated passes it.
int runReaderProcess(int argc, const char* const* argv);

}  // namespace sorvane::import
