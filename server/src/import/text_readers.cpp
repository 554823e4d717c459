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

// RFC 4180 csv: a field may be quoted, "" in it is one quote, and a quoted
// field may hold the separator and line breaks. (orcus's parser takes a tab
// after a closing quote for a blank, so it could not read tab-separated files
// with quotes, which is what Excel's Unicode Text and LibreOffice write.)
void parseCsv(std::string_view text, char separator, CellGrid& grid) {
    std::size_t row = 0, col = 0;
    std::string field;
    bool any = false;  // the line has a field, even an empty one
    auto emit = [&] {
        grid.visit();
        if (col < kGridColumns) grid.set(row, col, std::move(field));
        field.clear();
        ++col;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && field.empty()) {
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= text.size()) refuseDamaged();  // a quote never closed
                if (text[j] != '"') {
                    field += text[j];
                } else if (j + 1 < text.size() && text[j + 1] == '"') {
                    field += '"';
                    ++j;
                } else {
                    break;
                }
            }
            checkCellText(field);
            i = j;
            any = true;
        } else if (c == separator) {
            emit();
            any = true;
        } else if (c == '\n') {
            if (any || !field.empty()) emit();
            ++row;
            col = 0;
            any = false;
        } else {
            field += c;
            any = true;
            if (field.size() > kMaxCellBytes) checkCellText(field);
        }
    }
    if (any || !field.empty()) emit();
}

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
    // CRLF lines become LF lines.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] == '\n')) continue;
        text += bytes[i];
    }
    parseCsv(text, detectSeparator(text), grid);
}

}  // namespace sorvane::import
