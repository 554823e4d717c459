#pragma once

#include <string>

namespace sorvane::test {

// A SQLite file layer that models what a power cut leaves on the disk: every
// write reaches the files as usual, but only what was synced (xSync) counts
// as durable. Made the default for connections opened after install(); the
// files' durable images are kept in memory by path.
namespace durable_vfs {

void install();
// Writes the durable image of every file whose path begins with `fromDir`
// into `toDir` under the same name, as the disk would hold them after the
// power had gone at this moment.
void copyDurable(const std::string& fromDir, const std::string& toDir);

}  // namespace durable_vfs
}  // namespace sorvane::test
