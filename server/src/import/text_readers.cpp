// xls (through freexl) and csv.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <freexl.h>
#include <orcus/csv_parser.hpp>

#include "import/cells.hpp"
#include "import/number_format.hpp"

namespace sorvane::import {

namespace {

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

// The separator of a csv file: whichever of ",", ";" and tab its first lines
// hold most often outside quotes (a Lao- or French-locale office suite writes ";").
char detectSeparator(std::string_view text) {
    std::array<std::size_t, 3> counts{};
    const char candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size() && i < 64 * 1024 && lines < 5; ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') ++lines;
        for (std::size_t k = 0; k < 3; ++k) counts[k] += c == candidates[k];
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < 3; ++k) {
        if (counts[k] > counts[best]) best = k;
    }
    return candidates[best];
}

class CsvCells {
public:
    explicit CsvCells(CellGrid& grid) : m_grid(grid) {}
    void begin_parse() {}
    void end_parse() {}
    void begin_row() { m_col = 0; }
    void end_row() { ++m_row; }
    void cell(const char* p, std::size_t n, bool) {
        m_grid.visit();
        if (m_col < kGridColumns) m_grid.set(m_row, m_col, std::string(p, n));
        ++m_col;
    }

private:
    CellGrid& m_grid;
    std::size_t m_row = 0, m_col = 0;
};

const char* g_uploadPath = nullptr;

}  // namespace

void useUploadPath(const char* path) { g_uploadPath = path; }

void readXls(std::string_view bytes, CellGrid& grid) {
    std::optional<TemporaryFile> file;
    if (!g_uploadPath) file.emplace(bytes);
    const void* handle = nullptr;
    if (freexl_open(file ? file->path().c_str() : g_uploadPath, &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        refuseDamaged();
    }
    std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        refuse("no_sheet", "The file has no sheet.");
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        refuseDamaged();
    }
    const unsigned short used =
        columns < kGridColumns ? columns : static_cast<unsigned short>(kGridColumns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < used; ++c) {
            grid.visit();
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) refuseDamaged();
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    grid.set(r, c, std::to_string(cell.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    grid.set(r, c, generalNumber(cell.value.double_value));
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

void readCsv(std::string_view bytes, CellGrid& grid) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // orcus's parser knows "\n" only: CRLF lines become LF lines.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] == '\n')) continue;
        text += bytes[i];
    }
    orcus::csv::parser_config config;
    config.delimiters = std::string(1, detectSeparator(text));
    config.text_qualifier = '"';
    config.trim_cell_value = false;
    CsvCells cells(grid);
    try {
        orcus::csv_parser<CsvCells> parser(text.data(), text.size(), cells, config);
        parser.parse();
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception&) {
        refuseDamaged();
    }
}

}  // namespace sorvane::import
