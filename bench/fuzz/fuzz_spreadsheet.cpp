// libFuzzer target: the spreadsheet reader on any bytes. A refusal is the
// expected answer; anything else escaping, or a sanitizer report, is a find.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/spreadsheet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sorvane::import::ImportLimits limits;
    limits.maxUnpackedBytes = 4u * 1024 * 1024;
    try {
        sorvane::import::readStudentRows(
            std::string_view(reinterpret_cast<const char*>(data), size), limits);
    } catch (const sorvane::import::ImportError&) {
    }
    return 0;
}
