#pragma once

#include <iosfwd>

namespace sorvane {

// The whole command line of sorvane-server: serving (the default) and
// `restore KIND ID`. Returns the process exit status.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace sorvane
