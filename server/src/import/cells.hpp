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
// A number format's code and a cell's text: longer than any spreadsheet
// program writes (255 and 32,767 characters), they are refused before use.
constexpr std::size_t kMaxNumberFormatBytes = 1024;
constexpr std::size_t kMaxCellBytes = 32767 * 4;
// Formulas without a result that are computed; beyond, they stay so.
constexpr std::size_t kMaxFormulas = 50'000;
// Cells read from a sheet, filled or not.
constexpr std::size_t kMaxSheetCells = 2'000'000;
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
    // Called for each cell a reader meets, blank ones too.
    void visit() {
        if (++m_visited > kMaxSheetCells) refuseTooManyCells();
    }
    // A formula cell saved without its result: empty, but worth telling apart;
    // with the formula's text (A1 style, without "="), computeFormulas may
    // compute it.
    void markUncalculated(std::size_t row, std::size_t col, std::string formula = {}) {
        if (col >= kGridColumns) return;
        m_uncalculated.insert({row, col});
        if (!formula.empty() && m_formulas.size() < kMaxFormulas) {
            m_formulas[{row, col}] = std::move(formula);
        }
    }
    void setCalculated(std::size_t row, std::size_t col, std::string text) {
        m_uncalculated.erase({row, col});
        set(row, col, std::move(text));
    }
    const std::map<std::pair<std::size_t, std::size_t>, std::string>& formulas() const {
        return m_formulas;
    }

    const std::map<std::size_t, std::vector<std::string>>& rows() const { return m_rows; }
    bool uncalculated(std::size_t row, std::size_t col) const {
        return m_uncalculated.count({row, col}) > 0;
    }

private:
    std::map<std::size_t, std::vector<std::string>> m_rows;
    std::set<std::pair<std::size_t, std::size_t>> m_uncalculated;
    std::map<std::pair<std::size_t, std::size_t>, std::string> m_formulas;
    std::size_t m_maxFilledRows;
    std::size_t m_visited = 0;
    [[noreturn]] static void refuseTooManyCells();
};

[[noreturn]] void refuse(std::string reason, const std::string& message);
[[noreturn]] void refuseDamaged();
void checkNumberFormat(std::string_view code);
void checkCellText(std::string_view text);

void readXlsx(std::string_view bytes, CellGrid& grid);
void readOds(std::string_view bytes, CellGrid& grid);
void readXls(std::string_view bytes, CellGrid& grid);
// Where readXls opens the upload (it must be these bytes): without one, it
// writes them to a temporary file, which a confined reader cannot.
void useUploadPath(const char* path);
// Refuses an xls file whose sheets claim far more cells than they hold, before
// freexl allocates them.
void checkXlsClaims(std::string_view bytes);
// Number formats and formula texts of an xls file, over what readXls found.
void readXlsFormats(std::string_view bytes, CellGrid& grid);
void readCsv(std::string_view bytes, CellGrid& grid);
// Computes the formulas marked without a result that libixion can.
void computeFormulas(CellGrid& grid);

}  // namespace sorvane::import
