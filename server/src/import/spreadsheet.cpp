#include "import/spreadsheet.hpp"

#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "import/cells.hpp"
#include "import/zip_check.hpp"

namespace sorvane::import {

namespace {

// Rows beyond the student limit that may hold titles, a header or numbers
// only; a file with more rows than that is refused while it is read.
constexpr std::size_t kSpareRows = 1000;

constexpr std::size_t kFields = 3;
const std::array<const char*, kFields> kColumnKeys = {"student_code", "first_name", "last_name"};
const std::array<const char*, kFields> kColumnWords = {"student code", "first name", "last name"};

std::string rowLabel(std::size_t row) { return "Row " + std::to_string(row); }

[[noreturn]] void refuseCell(std::string reason, std::size_t row, std::size_t field,
                             const std::string& what, std::size_t otherRow = 0) {
    throw ImportError(Refusal{std::move(reason), row, kColumnKeys[field], otherRow},
                      rowLabel(row) + ": the " + kColumnWords[field] + " " + what + ".");
}

enum class Format { Xlsx, Ods, Xls, Csv };

Format detectFormat(std::string_view bytes, const ImportLimits& limits) {
    if (looksLikeZip(bytes)) {
        // Refuse a zip bomb from its directory, before anything is inflated.
        std::uint64_t unpacked = 0;
        bool xlsx = false, ods = false;
        for (const ZipEntry& e : readZipDirectory(bytes)) {
            unpacked += e.uncompressedSize;
            if (e.name == "xl/workbook.xml" || e.name == "_rels/.rels") xlsx = true;
            if (e.name == "content.xml") ods = true;
        }
        if (unpacked > limits.maxUnpackedBytes) {
            refuse("too_large_unpacked",
                   "The file is too large once unpacked (more than " +
                       std::to_string(limits.maxUnpackedBytes / (1024 * 1024)) + " MB).");
        }
        if (ods) return Format::Ods;
        if (xlsx) return Format::Xlsx;
        refuse("not_spreadsheet", "The file is a zip archive but not a spreadsheet.");
    }
    static const std::string_view oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.substr(0, 8) == oleMagic) return Format::Xls;
    if (bytes.find('\0') != std::string_view::npos) {
        refuse("not_spreadsheet", "The file is not a spreadsheet (xlsx, xls, ods or csv).");
    }
    return Format::Csv;
}

std::string trim(const std::string& s) {
    std::size_t first = 0, last = s.size();
    auto blankAt = [&](std::size_t i, std::size_t& width) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            width = 1;
            return true;
        }
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
            width = 2;  // a no-break space, as pasted from a web page
            return true;
        }
        return false;
    };
    std::size_t width = 0;
    while (first < last && blankAt(first, width)) first += width;
    while (last > first) {
        if (blankAt(last - 1, width)) {
            last -= 1;
        } else if (last - first >= 2 && blankAt(last - 2, width) && width == 2) {
            last -= 2;
        } else {
            break;
        }
    }
    return s.substr(first, last - first);
}

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= s.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A header title reduced to what tells it apart: ASCII letters in lower case,
// digits and any non-ASCII text, without spaces or punctuation ("Student
// Code:" and "student_code" both give "studentcode", "ລ/ດ" gives "ລດ").
std::string titleKey(std::string_view title) {
    std::string key;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if (c >= 0x80) {
            key += static_cast<char>(c);
        } else if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += static_cast<char>(c);
        }
    }
    // The Lao vowel "ຳ" is typed either as one letter or as "ໍ" + "າ".
    const std::string split = "\xE0\xBB\x8D\xE0\xBA\xB2", joined = "\xE0\xBA\xB3";
    for (std::size_t at = key.find(split); at != std::string::npos; at = key.find(split, at)) {
        key.replace(at, split.size(), joined);
    }
    return key;
}

// The titles recognised for each column, as titleKey gives them.
const std::array<std::unordered_set<std::string>, kFields>& knownTitles() {
    static const std::array<std::unordered_set<std::string>, kFields> titles = {
        std::unordered_set<std::string>{"studentcode", "code", "studentid", "id", "studentno",
                                        "studentnumber", "ລະຫັດ", "ລະຫັດນັກຮຽນ", "ລະຫັດນັກສຶກສາ"},
        std::unordered_set<std::string>{"firstname", "first", "name", "givenname", "forename", "ຊື່",
                                        "ຊື່ນັກຮຽນ"},
        std::unordered_set<std::string>{"lastname", "last", "surname", "familyname", "ນາມສະກຸນ",
                                        "ນາມສະກຸນນັກຮຽນ"},
    };
    return titles;
}

// Which column's title a header cell is: the whole cell, or one of its lines
// (the format picture puts the Lao title above the English one).
std::optional<std::size_t> titleOf(const std::string& cell) {
    const auto& titles = knownTitles();
    std::vector<std::string> keys{titleKey(cell)};
    std::size_t start = 0;
    while (start < cell.size()) {
        std::size_t end = cell.find('\n', start);
        if (end == std::string::npos) end = cell.size();
        if (start > 0 || end < cell.size())
            keys.push_back(titleKey(cell.substr(start, end - start)));
        start = end + 1;
    }
    for (const std::string& key : keys) {
        for (std::size_t f = 0; f < kFields; ++f) {
            if (titles[f].count(key)) return f;
        }
    }
    return std::nullopt;
}

struct Layout {
    std::size_t headerRow = 0;  // 0-based; students are below it
    std::array<std::size_t, kFields> columns{0, 1, 2};
};

// The first of the top rows that titles all three columns; without one, row 1
// is the header and columns A, B, C hold the fields.
Layout findLayout(const CellGrid& grid) {
    std::size_t looked = 0;
    for (const auto& [index, cells] : grid.rows()) {
        if (++looked > kHeaderSearchRows) break;
        std::array<std::optional<std::size_t>, kFields> found;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) continue;
            if (auto f = titleOf(cells[c]); f && !found[*f]) found[*f] = c;
        }
        if (found[0] && found[1] && found[2]) {
            return Layout{index, {*found[0], *found[1], *found[2]}};
        }
    }
    return Layout{};
}

std::vector<StudentRow> studentRows(const CellGrid& grid, const ImportLimits& limits) {
    if (grid.rows().empty()) refuse("empty_file", "The file is empty.");
    const Layout layout = findLayout(grid);
    std::vector<StudentRow> out;
    std::unordered_map<std::string, std::size_t> rowOfCode;
    for (const auto& [index, cells] : grid.rows()) {
        if (index <= layout.headerRow) continue;
        const std::size_t row = index + 1;
        std::array<std::string, kFields> values;
        bool any = false;
        for (std::size_t f = 0; f < kFields; ++f) {
            const std::size_t col = layout.columns[f];
            values[f] = col < cells.size() ? trim(cells[col]) : std::string();
            any = any || !values[f].empty() || grid.uncalculated(index, col);
        }
        if (!any) continue;  // blank, or a number in a numbering column only
        for (std::size_t f = 0; f < kFields; ++f) {
            if (!validUtf8(values[f])) {
                refuseCell("not_utf8", row, f, "is not UTF-8 text; save the file as UTF-8");
            }
            if (values[f].empty() && grid.uncalculated(index, layout.columns[f])) {
                refuseCell("formula_without_result", row, f,
                           "is a formula saved without its result; open the file in a "
                           "spreadsheet program and save it again");
            }
            if (values[f].empty()) refuseCell("empty", row, f, "is empty");
        }
        if (out.size() == limits.maxStudentRows) {
            refuse("too_many_rows", "The file has more than " +
                                        std::to_string(limits.maxStudentRows) + " student rows.");
        }
        auto [it, fresh] = rowOfCode.emplace(values[0], row);
        if (!fresh) {
            refuseCell("duplicate_code", row, 0,
                       values[0] + " is also in row " + std::to_string(it->second), it->second);
        }
        out.push_back(
            StudentRow{row, std::move(values[0]), std::move(values[1]), std::move(values[2])});
    }
    if (out.empty()) {
        refuse("no_students", "The file has no students below its header row.");
    }
    return out;
}

}  // namespace

void CellGrid::set(std::size_t row, std::size_t col, std::string text) {
    if (col >= kGridColumns) return;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    auto it = m_rows.find(row);
    if (it == m_rows.end()) {
        if (m_rows.size() >= m_maxFilledRows) {
            refuse("too_many_rows", "The file has more than " +
                                        std::to_string(m_maxFilledRows - kSpareRows) +
                                        " student rows.");
        }
        it = m_rows.emplace(row, std::vector<std::string>()).first;
    }
    if (it->second.size() <= col) it->second.resize(col + 1);
    it->second[col] = std::move(text);
}

void CellGrid::erase(std::size_t row, std::size_t col) {
    auto it = m_rows.find(row);
    if (it != m_rows.end() && col < it->second.size()) it->second[col].clear();
}

void refuse(std::string reason, const std::string& message) {
    throw ImportError(Refusal{std::move(reason)}, message);
}

void refuseDamaged() { refuse("damaged", "The file is damaged or is not a spreadsheet."); }

std::vector<StudentRow> readStudentRows(std::string_view bytes, const ImportLimits& limits) {
    if (bytes.empty()) refuse("empty_file", "The file is empty.");
    CellGrid grid(limits.maxStudentRows + kSpareRows);
    switch (detectFormat(bytes, limits)) {
        case Format::Xlsx:
            readXlsx(bytes, grid);
            break;
        case Format::Ods:
            readOds(bytes, grid);
            break;
        case Format::Xls:
            readXls(bytes, grid);
            readXlsFormats(bytes, grid);
            break;
        case Format::Csv:
            readCsv(bytes, grid);
            break;
    }
    return studentRows(grid, limits);
}

}  // namespace sorvane::import
