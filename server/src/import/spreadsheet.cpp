#include "import/spreadsheet.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include <unistd.h>

#include <freexl.h>
#include <orcus/orcus_csv.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include "import/zip_check.hpp"

namespace sorvane::import {

namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

constexpr std::size_t kColumns = 3;  // student code, first name, last name
using Row = std::array<std::string, kColumns>;

// The cells of the columns that matter, by 0-based row.
struct Grid {
    std::map<std::size_t, Row> rows;
    std::size_t maxRowIndex = 0;  // rows beyond it hold too many students

    void set(std::size_t row, std::size_t col, std::string value) {
        if (col >= kColumns || value.empty()) return;
        if (row > maxRowIndex) throw ImportError(tooMany());
        rows[row][col] = std::move(value);
    }
    std::string tooMany() const {
        return "the file has more than " + std::to_string(maxRowIndex) + " student rows";
    }
};

std::string numberText(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

class SharedStrings final : public iface::import_shared_strings {
public:
    const std::string& at(std::size_t index) const {
        static const std::string none;
        return index < m_strings.size() ? m_strings[index] : none;
    }
    std::size_t append(std::string_view s) override {
        m_strings.emplace_back(s);
        return m_strings.size() - 1;
    }
    std::size_t add(std::string_view s) override {
        auto it = m_index.find(std::string(s));
        if (it != m_index.end()) return it->second;
        const std::size_t index = append(s);
        m_index.emplace(std::string(s), index);
        return index;
    }
    void set_segment_font(std::size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t) override {}
    void append_segment(std::string_view s) override { m_segments += s; }
    std::size_t commit_segments() override {
        std::size_t index = append(m_segments);
        m_segments.clear();
        return index;
    }

private:
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, std::size_t> m_index;
    std::string m_segments;
};

// Receives the cells of one sheet; only the first sheet writes to the grid.
class Sheet final : public iface::import_sheet {
public:
    Sheet(Grid* grid, const SharedStrings& strings) : m_grid(grid), m_strings(strings) {}

    void set_auto(row_t row, col_t col, std::string_view s) override {
        put(row, col, std::string(s));
    }
    void set_string(row_t row, col_t col, orcus::spreadsheet::string_id_t id) override {
        put(row, col, m_strings.at(id));
    }
    void set_value(row_t row, col_t col, double value) override {
        put(row, col, numberText(value));
    }
    void set_bool(row_t row, col_t col, bool value) override {
        put(row, col, value ? "TRUE" : "FALSE");
    }
    void set_date_time(row_t row, col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                      hour, minute, static_cast<int>(second));
        put(row, col, buffer);
    }
    void set_format(row_t, col_t, std::size_t) override {}
    void set_format(row_t, col_t, row_t, col_t, std::size_t) override {}
    void fill_down_cells(row_t, col_t, row_t) override {}
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    void put(row_t row, col_t col, std::string value) {
        if (m_grid && row >= 0 && col >= 0) {
            m_grid->set(static_cast<std::size_t>(row), static_cast<std::size_t>(col),
                        std::move(value));
        }
    }
    Grid* m_grid;
    const SharedStrings& m_strings;
};

// xlsx sheets give cell positions as A1 references; only those are needed.
class A1Resolver final : public iface::import_reference_resolver {
public:
    orcus::spreadsheet::src_address_t resolve_address(std::string_view text) override {
        orcus::spreadsheet::src_address_t address{0, 0, 0};
        std::size_t i = 0;
        long column = 0, row = 0;
        while (i < text.size() &&
               (text[i] == '$' || std::isalpha(static_cast<unsigned char>(text[i])))) {
            if (text[i] != '$')
                column =
                    column * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
            if (column > 1'000'000) break;
            ++i;
        }
        while (i < text.size() &&
               (text[i] == '$' || std::isdigit(static_cast<unsigned char>(text[i])))) {
            if (text[i] != '$') row = row * 10 + (text[i] - '0');
            if (row > 100'000'000) break;
            ++i;
        }
        if (i != text.size() || column == 0 || row == 0) {
            throw ImportError("the file is damaged: a cell reference cannot be read");
        }
        address.row = static_cast<row_t>(row - 1);
        address.column = static_cast<col_t>(column - 1);
        return address;
    }
    orcus::spreadsheet::src_range_t resolve_range(std::string_view text) override {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            auto a = resolve_address(text);
            return {a, a};
        }
        return {resolve_address(text.substr(0, colon)), resolve_address(text.substr(colon + 1))};
    }
};

class Factory final : public iface::import_factory {
public:
    explicit Factory(Grid& grid) : m_grid(grid) {}

    iface::import_reference_resolver* get_reference_resolver(
        orcus::spreadsheet::formula_ref_context_t) override {
        return &m_resolver;
    }
    iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t index,
                                      std::string_view name) override {
        auto sheet = std::make_unique<Sheet>(m_sheets.empty() ? &m_grid : nullptr, m_strings);
        m_byName[std::string(name)] = sheet.get();
        m_byIndex[index] = sheet.get();
        m_sheets.push_back(std::move(sheet));
        return m_sheets.back().get();
    }
    iface::import_sheet* get_sheet(std::string_view name) override {
        auto it = m_byName.find(std::string(name));
        return it == m_byName.end() ? nullptr : it->second;
    }
    iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override {
        auto it = m_byIndex.find(index);
        return it == m_byIndex.end() ? nullptr : it->second;
    }
    void finalize() override {}

private:
    Grid& m_grid;
    A1Resolver m_resolver;
    SharedStrings m_strings;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    std::map<std::string, Sheet*> m_byName;
    std::map<orcus::spreadsheet::sheet_t, Sheet*> m_byIndex;
};

enum class Format { Xlsx, Ods, Xls, Csv };

Format detectFormat(std::string_view bytes, const ImportLimits& limits) {
    if (looksLikeZip(bytes)) {
        // Refuse a zip bomb from its directory, before anything is inflated.
        std::uint64_t unpacked = 0;
        bool xlsx = false, ods = false;
        for (const ZipEntry& e : readZipDirectory(bytes)) {
            unpacked += e.uncompressedSize;
            if (e.name == "xl/workbook.xml") xlsx = true;
            if (e.name == "content.xml") ods = true;
        }
        if (unpacked > limits.maxUnpackedBytes) {
            throw ImportError("the file is too large once unpacked (more than " +
                              std::to_string(limits.maxUnpackedBytes / (1024 * 1024)) + " MB)");
        }
        if (xlsx) return Format::Xlsx;
        if (ods) return Format::Ods;
        throw ImportError("the file is a zip archive but not a spreadsheet");
    }
    static const std::string_view oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.substr(0, 8) == oleMagic) return Format::Xls;
    if (bytes.find('\0') != std::string_view::npos) {
        throw ImportError("the file is not a spreadsheet (xlsx, xls, ods or csv)");
    }
    return Format::Csv;
}

void readWithOrcus(Format format, std::string_view bytes, Grid& grid) {
    Factory factory(grid);
    std::unique_ptr<orcus::iface::import_filter> filter;
    switch (format) {
        case Format::Xlsx:
            filter = std::make_unique<orcus::orcus_xlsx>(&factory);
            break;
        case Format::Ods:
            filter = std::make_unique<orcus::orcus_ods>(&factory);
            break;
        default:
            filter = std::make_unique<orcus::orcus_csv>(&factory);
            break;
    }
    try {
        filter->read_stream(bytes);
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception&) {
        throw ImportError("the file is damaged or is not a spreadsheet");
    }
}

// freexl reads only from a path, so the upload goes to a private temporary file.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view bytes) {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/sorvane-import-XXXXXX";
        int fd = mkstemp(m_path.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file");
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) {
                ::close(fd);
                ::unlink(m_path.c_str());
                throw std::runtime_error("cannot write a temporary file");
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TemporaryFile() { ::unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void readXls(std::string_view bytes, Grid& grid) {
    TemporaryFile file(bytes);
    const void* handle = nullptr;
    if (freexl_open(file.path().c_str(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        throw ImportError("the file is damaged or is not a spreadsheet");
    }
    std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        throw ImportError("the file has no sheet");
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        throw ImportError("the file is damaged or is not a spreadsheet");
    }
    const unsigned short used =
        columns < kColumns ? columns : static_cast<unsigned short>(kColumns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < used; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                throw ImportError("row " + std::to_string(r + 1) + ": a cell cannot be read");
            }
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    grid.set(r, c, std::to_string(cell.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    grid.set(r, c, numberText(cell.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) grid.set(r, c, cell.value.text_value);
                    break;
                default:
                    break;
            }
        }
    }
}

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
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

}  // namespace

std::vector<StudentRow> readStudentRows(std::string_view bytes, const ImportLimits& limits) {
    if (bytes.empty()) throw ImportError("the file is empty");
    Grid grid;
    grid.maxRowIndex = limits.maxStudentRows;  // row 0 is the header
    const Format format = detectFormat(bytes, limits);
    if (format == Format::Xls) {
        readXls(bytes, grid);
    } else {
        if (format == Format::Csv && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        readWithOrcus(format, bytes, grid);
    }

    static const std::array<const char*, kColumns> names = {"student code", "first name",
                                                            "last name"};
    std::vector<StudentRow> out;
    for (const auto& [index, cells] : grid.rows) {
        if (index == 0) continue;  // header
        Row values;
        bool any = false;
        for (std::size_t c = 0; c < kColumns; ++c) {
            values[c] = trim(cells[c]);
            any = any || !values[c].empty();
        }
        if (!any) continue;
        for (std::size_t c = 0; c < kColumns; ++c) {
            if (!validUtf8(values[c])) {
                throw ImportError("row " + std::to_string(index + 1) + ": the " + names[c] +
                                  " is not UTF-8 text; save the file as UTF-8");
            }
            if (values[c].empty()) {
                throw ImportError("row " + std::to_string(index + 1) + ": the " + names[c] +
                                  " is empty");
            }
        }
        out.push_back(StudentRow{index + 1, values[0], values[1], values[2]});
    }
    if (out.empty()) {
        throw ImportError(grid.rows.empty() ? "the file is empty"
                                            : "the file has no students below its header row");
    }
    return out;
}

}  // namespace sorvane::import
