#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::import {

struct ZipEntry {
    std::string name;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

// The entries listed in a zip file's central directory, read without
// inflating anything. Throws ImportError when the directory is unreadable or
// uses zip64 (no spreadsheet within our limits needs it).
std::vector<ZipEntry> readZipDirectory(std::string_view bytes);

bool looksLikeZip(std::string_view bytes);

}  // namespace sorvane::import
