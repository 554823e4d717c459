#include "import/spreadsheet.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "import/cells.hpp"
#include "import/utf8.hpp"
#include "import/zip_check.hpp"

namespace sorvane::import {

namespace {

// Rows beyond the student limit that may hold titles, a header or numbers
// only; a file with more rows than that is refused while it is read.
constexpr std::size_t kSpareRows = 1000;

constexpr std::size_t kFields = 3;
// As for typed codes and names.
constexpr std::size_t kMaxFieldCharacters = 200;
const std::array<const char*, kFields> kColumnKeys = {"student_code", "first_name", "last_name"};
const std::array<const char*, kFields> kColumnWords = {"student code", "first name", "last name"};

std::string rowLabel(std::size_t row) { return "Row " + std::to_string(row); }

[[noreturn]] void refuseCell(std::string reason, std::size_t row, std::size_t field,
                             const std::string& what, std::size_t otherRow = 0) {
    throw ImportError(Refusal{std::move(reason), row, kColumnKeys[field], otherRow},
                      rowLabel(row) + ": the " + kColumnWords[field] + " " + what + ".");
}

enum class Format { Xlsx, Ods, Xls, Csv };

// Text with a UTF-16 byte order mark (Excel's "Unicode Text", tab-separated)
// as UTF-8, without the mark; nullopt for any other bytes.
std::optional<std::string> fromUtf16(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const unsigned char b0 = static_cast<unsigned char>(bytes[0]),
                        b1 = static_cast<unsigned char>(bytes[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big) return std::nullopt;
    if (bytes.size() % 2 != 0) refuseDamaged();
    auto unit = [&](std::size_t at) -> std::uint32_t {
        const unsigned char lo = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]),
                            hi = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
        return static_cast<std::uint32_t>(hi) << 8 | lo;
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        std::uint32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00 && at + 2 < bytes.size()) {
            const std::uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) refuseDamaged();
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            refuseDamaged();
        }
        appendUtf8(out, c);
    }
    return out;
}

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

// What a header cell may title: the three fields, or a numbering column.
constexpr std::size_t kNumbering = kFields;

// The titles recognised for each column and for numbering, as titleKey gives them.
const std::array<std::unordered_set<std::string>, kFields + 1>& knownTitles() {
    static const std::array<std::unordered_set<std::string>, kFields + 1> titles = {
        std::unordered_set<std::string>{"studentcode", "code", "studentid", "id", "studentno",
                                        "studentnumber", "ລະຫັດ", "ລະຫັດນັກຮຽນ", "ລະຫັດນັກສຶກສາ",
                                        "ເລກປະຈຳຕົວ", "ເລກປະຈຳຕົວນັກຮຽນ", "ລະຫັດປະຈຳຕົວ"},
        std::unordered_set<std::string>{"firstname", "first", "name", "givenname", "forename", "ຊື່",
                                        "ຊື່ນັກຮຽນ"},
        std::unordered_set<std::string>{"lastname", "last", "surname", "familyname", "ນາມສະກຸນ",
                                        "ນາມສະກຸນນັກຮຽນ"},
        std::unordered_set<std::string>{"no", "nr", "number", "ລດ", "ລຳດັບ", "ລຳດັບທີ", "ທີ",
                                        "ລຳດັບນັກຮຽນ"},
    };
    return titles;
}

// Every known title, as titleKey gives it, and the column it titles.
const std::unordered_map<std::string, std::size_t>& titleColumns() {
    static const std::unordered_map<std::string, std::size_t> columns = [] {
        std::unordered_map<std::string, std::size_t> out;
        const auto& titles = knownTitles();
        for (std::size_t f = 0; f <= kFields; ++f) {
            for (const std::string& t : titles[f]) out.emplace(t, f);
        }
        return out;
    }();
    return columns;
}

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Which column a header cell titles: its words (runs of ASCII letters and
// digits, or of other text, as Lao is written without spaces) are one or more
// known titles of the same column, the Lao and the English side by side in
// either order, with at most a short word left over ("Code (1)"). Runs for
// every cell of every row, so it allocates only for the words it looks up.
std::optional<std::size_t> titleOf(std::string_view cell) {
    if (cell.size() > 120) return std::nullopt;
    constexpr std::size_t kMaxWords = 8;
    std::array<std::string_view, kMaxWords> words;
    std::size_t count = 0;
    for (std::size_t i = 0; i < cell.size();) {
        auto kind = [&](std::size_t at) {
            const unsigned char c = static_cast<unsigned char>(cell[at]);
            if (c >= 0x80) return 2;
            return std::isalnum(c) ? 1 : 0;
        };
        const int k = kind(i);
        std::size_t j = i + 1;
        while (j < cell.size() && kind(j) == k) ++j;
        if (k != 0) {
            if (count == kMaxWords) return std::nullopt;
            words[count++] = cell.substr(i, j - i);
        }
        i = j;
    }
    if (count == 0) return std::nullopt;
    // match[i][j]: the column words i..j title together, or kNone.
    constexpr std::size_t kNone = 99;
    std::array<std::array<std::size_t, kMaxWords>, kMaxWords> match;
    const auto& columns = titleColumns();
    bool anyMatch = false;
    static const std::size_t longest = [&] {
        std::size_t n = 0;
        for (const auto& [key, column] : columns) n = std::max(n, key.size());
        return n;
    }();
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        joined.clear();
        for (std::size_t j = i; j < count; ++j) {
            match[i][j] = kNone;
            if (joined.size() + words[j].size() > longest + 8) continue;  // no title is that long
            joined += titleKey(words[j]);
            const auto it = columns.find(joined);
            if (it == columns.end()) continue;
            match[i][j] = it->second;
            anyMatch = true;
        }
    }
    if (!anyMatch) return std::nullopt;
    for (std::size_t f = 0; f <= kFields; ++f) {
        // leftover[i]: the fewest characters outside titles of f in words[i..].
        std::array<std::size_t, kMaxWords + 1> leftover{};
        std::array<bool, kMaxWords + 1> titled{};
        for (std::size_t i = count; i-- > 0;) {
            leftover[i] = characterCount(words[i]) + leftover[i + 1];
            titled[i] = titled[i + 1];
            for (std::size_t j = i; j < count; ++j) {
                if (match[i][j] == f && leftover[j + 1] <= leftover[i]) {
                    leftover[i] = leftover[j + 1];
                    titled[i] = true;
                }
            }
        }
        if (titled[0] && leftover[0] <= 3) return f;
    }
    return std::nullopt;
}

// Whether two or more of a row's fields are titles of fields.
bool titlesTwoFields(const std::array<std::string, kFields>& values) {
    std::array<bool, kFields> seen{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFields; ++i) {
        if (values[i].empty()) continue;
        if (auto f = titleOf(values[i]); f && *f < kFields && !seen[*f]) {
            seen[*f] = true;
            if (++n == 2) return true;
        }
    }
    return false;
}

struct Layout {
    std::size_t headerRow = 0;  // 0-based; students are below it
    std::array<std::size_t, kFields> columns{0, 1, 2};
};

bool isCount(const std::string& text, long long expected) {
    return !text.empty() && text.size() < 8 &&
           text.find_first_not_of("0123456789") == std::string::npos &&
           std::stoll(text) == expected;
}

// A column of 1, 2, 3 ... in A with a fourth column beside it on every row:
// A numbers the rows and B, C, D hold the fields.
bool numberedInFirstColumn(const CellGrid& grid, std::size_t headerRow) {
    long long expected = 1;
    for (const auto& [index, cells] : grid.rows()) {
        if (index <= headerRow) continue;
        const bool filled = cells.size() > 1 && !cells[1].empty();
        if (!filled) continue;
        if (cells.size() < 4 || cells[3].empty() || !isCount(cells[0], expected)) return false;
        ++expected;
    }
    return expected > 2;
}

// The first of the top rows that titles all three columns; without one, row 1
// is the header and columns A, B, C hold the fields (B, C, D after numbers).
Layout findLayout(const CellGrid& grid) {
    std::size_t looked = 0;
    for (const auto& [index, cells] : grid.rows()) {
        if (++looked > kHeaderSearchRows) break;
        std::array<std::optional<std::size_t>, kFields> found;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) continue;
            if (auto f = titleOf(cells[c]); f && *f < kFields && !found[*f]) found[*f] = c;
        }
        if (found[0] && found[1] && found[2]) {
            return Layout{index, {*found[0], *found[1], *found[2]}};
        }
    }
    Layout layout;
    if (numberedInFirstColumn(grid, layout.headerRow)) layout.columns = {1, 2, 3};
    return layout;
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
        if (titlesTwoFields(values)) {
            throw ImportError(Refusal{"header_row", row},
                              rowLabel(row) + " looks like a header row, not a student.");
        }
        for (std::size_t f = 0; f < kFields; ++f) {
            if (!validUtf8(values[f])) {
                refuseCell("not_utf8", row, f, "is not UTF-8 text; save the file as UTF-8");
            }
            if (characterCount(values[f]) > kMaxFieldCharacters) {
                refuseCell("too_long", row, f,
                           "is longer than " + std::to_string(kMaxFieldCharacters) + " characters");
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

void CellGrid::refuseTooManyCells() {
    refuse("too_many_cells",
           "The sheet has more than " + std::to_string(kMaxSheetCells) + " cells.");
}

void checkNumberFormat(std::string_view code) {
    if (code.size() > kMaxNumberFormatBytes) {
        refuse("damaged",
               "The file is damaged: a number format is longer than spreadsheet "
               "programs allow.");
    }
}

void checkCellText(std::string_view text) {
    if (text.size() > kMaxCellBytes) {
        refuse("damaged", "The file is damaged: a cell is longer than spreadsheet programs allow.");
    }
}

void CellGrid::set(std::size_t row, std::size_t col, std::string text) {
    checkCellText(text);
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
    if (const auto text = fromUtf16(bytes)) {
        readCsv(*text, grid);
        return studentRows(grid, limits);
    }
    switch (detectFormat(bytes, limits)) {
        case Format::Xlsx:
            readXlsx(bytes, grid);
            computeFormulas(grid);
            break;
        case Format::Ods:
            readOds(bytes, grid);
            break;
        case Format::Xls:
            checkXlsClaims(bytes);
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
