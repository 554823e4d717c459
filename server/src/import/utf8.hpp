#pragma once

#include <cstdint>
#include <string>

namespace sorvane::import {

// Appends the code point `c` as UTF-8 (one to four bytes).
void appendUtf8(std::string& out, std::uint32_t c);

}  // namespace sorvane::import
