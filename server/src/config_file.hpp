#pragma once

#include <string>
#include <vector>

namespace sorvane {

// The server's options as a file, for a service: one `name = value` per line,
// where name is a command-line option without its "--" ("listen",
// "database", ...); blank lines and lines starting with "#" are skipped.
// Returns the options as command-line words ("--listen", "0.0.0.0:8080", ...)
// so that options given on the command line after them win. Throws
// std::runtime_error naming the file and line of what it cannot read.
std::vector<std::string> readConfigFile(const std::string& path);

}  // namespace sorvane
