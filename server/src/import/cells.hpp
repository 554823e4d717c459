#pragma once

// Internal to the spreadsheet reader: the grid of shown texts that each file
// format's reader fills, and the readers themselves.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/spreadsheet.hpp"

namespace sorvane::import {

// Columns read from each row: the header may put its titles anywhere in them.
constexpr std::size_t kGridColumns = 32;
// Rows above the header (titles, blank lines) that are looked through for it.
constexpr std::size_t kHeaderSearchRows = 20;

// The cells of the first sheet as texts, by 0-based row and column.
class CellGrid {
public:
    explicit CellGrid(std::size_t maxFilledRows) : m_maxFilledRows(maxFilledRows) {}

    // Blank texts are not stored; a row holding a value beyond the limit
    // refuses the file before more of it is read.
    void set(std::size_t row, std::size_t col, std::string text);
    void erase(std::size_t row, std::size_t col);
    // A formula cell saved without its result: empty, but worth telling apart.
    void markUncalculated(std::size_t row, std::size_t col) {
        if (col < kGridColumns) m_uncalculated.insert({row, col});
    }

    const std::map<std::size_t, std::vector<std::string>>& rows() const { return m_rows; }
    bool uncalculated(std::size_t row, std::size_t col) const {
        return m_uncalculated.count({row, col}) > 0;
    }

private:
    std::map<std::size_t, std::vector<std::string>> m_rows;
    std::set<std::pair<std::size_t, std::size_t>> m_uncalculated;
    std::size_t m_maxFilledRows;
};

[[noreturn]] void refuse(std::string reason, const std::string& message);
[[noreturn]] void refuseDamaged();

void readXlsx(std::string_view bytes, CellGrid& grid);
void readOds(std::string_view bytes, CellGrid& grid);
void readXls(std::string_view bytes, CellGrid& grid);
// Where readXls opens the upload (it must be these bytes): without one, it
// writes them to a temporary file, which a confined reader cannot.
void useUploadPath(const char* path);
// Number formats and formula texts of an xls file, over what readXls found.
void readXlsFormats(std::string_view bytes, CellGrid& grid);
void readCsv(std::string_view bytes, CellGrid& grid);

}  // namespace sorvane::import
