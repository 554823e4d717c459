// Formulas saved without their result (openpyxl writes only the formula):
// computed with libixion, the formula engine beside liborcus, over the texts
// the sheet shows. What ixion cannot compute stays without a result, and is
// refused naming its cell if it is one of the student's fields.
#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/document.hpp>
#include <ixion/exceptions.hpp>
#include <ixion/types.hpp>

#include "import/cells.hpp"
#include "import/number_format.hpp"

namespace sorvane::import {

namespace {

// The rows ixion is given: a formula far below the students refers to nothing
// worth computing, and each row costs memory.
constexpr std::size_t kFormulaRows = 20'000;

bool asNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// The functions a formula calls, upper-cased: "CONCATENATE,LEFT,".
std::string functionsOf(std::string_view formula) {
    std::set<std::string> names;
    std::string word;
    bool quoted = false;
    for (const char c : formula) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_')) {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        if (!quoted && c == '(' && !word.empty()) names.insert(word);
        word.clear();
    }
    std::string out;
    for (const std::string& n : names) out += n + ",";
    return out;
}

// Whether ixion computes this formula at all: it throws for a function it
// knows by name but has not implemented (ROW, TEXT, UPPER in 0.17).
bool computable(const std::string& formula) {
    try {
        ixion::document doc;
        doc.append_sheet("Sheet1");
        doc.set_formula_cell(ixion::abs_address_t(0, 0, 0), formula);
        doc.calculate(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void computeFormulas(CellGrid& grid) {
    if (grid.formulas().empty()) return;
    try {
        ixion::document doc;
        doc.append_sheet("Sheet1");
        for (const auto& [row, cells] : grid.rows()) {
            if (row >= kFormulaRows) break;
            for (std::size_t col = 0; col < cells.size(); ++col) {
                if (cells[col].empty()) continue;
                const ixion::abs_address_t at(0, static_cast<ixion::row_t>(row),
                                              static_cast<ixion::col_t>(col));
                double value = 0;
                if (asNumber(cells[col], value)) {
                    doc.set_numeric_cell(at, value);
                } else {
                    doc.set_string_cell(at, cells[col]);
                }
            }
        }
        std::vector<std::pair<std::pair<std::size_t, std::size_t>, ixion::abs_address_t>> placed;
        // Formulas calling the same functions are tried once, alone.
        std::map<std::string, bool> computableCalls;
        for (const auto& [cell, formula] : grid.formulas()) {
            if (cell.first >= kFormulaRows || formula.empty()) continue;
            const std::string calls = functionsOf(formula);
            auto known = computableCalls.find(calls);
            if (known == computableCalls.end()) {
                known = computableCalls.emplace(calls, computable(formula)).first;
            }
            if (!known->second) continue;
            const ixion::abs_address_t at(0, static_cast<ixion::row_t>(cell.first),
                                          static_cast<ixion::col_t>(cell.second));
            try {
                doc.set_formula_cell(at, formula);
                placed.push_back({cell, at});
            } catch (const ixion::general_error&) {
                // a formula ixion cannot read stays without a result
            }
        }
        doc.calculate(0);  // no threads: the confined reader cannot start one
        for (const auto& [cell, at] : placed) {
            const ixion::cell_access result = doc.get_cell_access(at);
            switch (result.get_value_type()) {
                case ixion::cell_value_t::string:
                    grid.setCalculated(cell.first, cell.second,
                                       std::string(result.get_string_value()));
                    break;
                case ixion::cell_value_t::numeric:
                    grid.setCalculated(cell.first, cell.second,
                                       generalNumber(result.get_numeric_value()));
                    break;
                case ixion::cell_value_t::boolean:
                    grid.setCalculated(cell.first, cell.second,
                                       result.get_boolean_value() ? "TRUE" : "FALSE");
                    break;
                default:
                    break;  // an error: the cell stays without a result
            }
        }
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception&) {
        // ixion gave up on the sheet: its formulas stay without results
    }
}

}  // namespace sorvane::import
