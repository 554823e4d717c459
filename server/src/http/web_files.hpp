#pragma once

#include <span>
#include <string_view>

namespace sorvane::http {

// One file of the student's exam page, by its name under /exam/.
struct WebFile {
    std::string_view name;
    std::string_view bytes;
};

// The page's files, built into the binary from web/exam (see server/cmake/embed_files.cmake).
std::span<const WebFile> webFiles();

}  // namespace sorvane::http
