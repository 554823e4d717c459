#pragma once

#include <iosfwd>

namespace sorvane {

// The whole command line of sorvane-server: serving (the default), restores,
// backups and the administrator's commands. Returns the process exit status.
// Commands that read standard input (reset-password) read `in`; `interactive`
// says whether it is a terminal.
int runCli(int argc, const char* const* argv, std::istream& in, bool interactive, std::ostream& out,
           std::ostream& err);
// The same, reading the process's standard input.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace sorvane
