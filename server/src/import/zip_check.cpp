#include "import/zip_check.hpp"

#include "import/spreadsheet.hpp"

namespace sorvane::import {

namespace {

std::uint32_t read16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t read32(std::string_view b, std::size_t at) {
    return read16(b, at) | read16(b, at + 2) << 16;
}

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kEntryHeaderSize = 46;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;

ImportError broken() {
    return ImportError(Refusal{"damaged"},
                       "The file is damaged: its zip directory cannot be read.");
}

ImportError tooLarge() {
    return ImportError(Refusal{"too_large_unpacked"}, "The file is too large once unpacked.");
}

}  // namespace

bool looksLikeZip(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::vector<ZipEntry> readZipDirectory(std::string_view bytes) {
    if (bytes.size() < kEndRecordSize) throw broken();
    // The end record sits at the very end, followed only by a comment of at
    // most 65535 bytes.
    std::size_t end = std::string_view::npos;
    const std::size_t lowest =
        bytes.size() > kEndRecordSize + 65535 ? bytes.size() - kEndRecordSize - 65535 : 0;
    for (std::size_t at = bytes.size() - kEndRecordSize + 1; at-- > lowest;) {
        if (read32(bytes, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) throw broken();

    const std::uint32_t count = read16(bytes, end + 10);
    const std::uint32_t directorySize = read32(bytes, end + 12);
    const std::uint32_t directoryOffset = read32(bytes, end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        throw tooLarge();
    }
    if (static_cast<std::uint64_t>(directoryOffset) + directorySize > end) throw broken();

    std::vector<ZipEntry> entries;
    std::size_t at = directoryOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + kEntryHeaderSize > end || read32(bytes, at) != kDirectoryEntry) throw broken();
        ZipEntry e;
        e.compressedSize = read32(bytes, at + 20);
        e.uncompressedSize = read32(bytes, at + 24);
        const std::size_t nameLength = read16(bytes, at + 28);
        const std::size_t extraLength = read16(bytes, at + 30);
        const std::size_t commentLength = read16(bytes, at + 32);
        if (e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF) {
            throw tooLarge();
        }
        const std::size_t next = at + kEntryHeaderSize + nameLength + extraLength + commentLength;
        if (next > end) throw broken();
        // Readers may trust the entry's own (local) header instead: its sizes,
        // when it gives them, must be the directory's.
        const std::size_t local = read32(bytes, at + 42);
        if (local + kLocalHeaderSize > end || read32(bytes, local) != kLocalHeader) throw broken();
        // The packed data lies between its header and the directory.
        if (local + kLocalHeaderSize + e.compressedSize > directoryOffset) throw broken();
        const std::uint32_t localCompressed = read32(bytes, local + 18);
        const std::uint32_t localUncompressed = read32(bytes, local + 22);
        if ((localCompressed != 0 || localUncompressed != 0) &&
            (localCompressed != e.compressedSize || localUncompressed != e.uncompressedSize)) {
            throw broken();
        }
        e.name = std::string(bytes.substr(at + kEntryHeaderSize, nameLength));
        entries.push_back(std::move(e));
        at = next;
    }
    return entries;
}

}  // namespace sorvane::import
