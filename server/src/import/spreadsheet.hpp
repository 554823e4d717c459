#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::import {

struct ImportLimits {
    std::size_t maxUnpackedBytes = 50u * 1024 * 1024;
    std::size_t maxStudentRows = 10000;
};

struct StudentRow {
    std::size_t rowNumber = 0;  // as the spreadsheet numbers it, first row = 1
    std::string studentCode;
    std::string firstName;
    std::string lastName;
};

// Why a file was refused, in fields a client can put into its own language.
struct Refusal {
    Refusal() = default;
    explicit Refusal(std::string why, std::size_t atRow = 0, std::string inColumn = {},
                     std::size_t firstRow = 0)
        : reason(std::move(why)), row(atRow), column(std::move(inColumn)), otherRow(firstRow) {}

    std::string reason;        // "empty", "duplicate_code", "damaged", ... (docs/api.md)
    std::size_t row = 0;       // as the spreadsheet numbers it; 0: not about one row
    std::string column;        // "student_code", "first_name", "last_name" or empty
    std::size_t otherRow = 0;  // for "duplicate_code": the row that has the code first
};

// What was wrong with the file: what() is the English sentence for the teacher
// ("Row 7: the last name is empty."), refusal() the same in fields.
class ImportError : public std::runtime_error {
public:
    ImportError(Refusal refusal, const std::string& message)
        : std::runtime_error(message), m_refusal(std::move(refusal)) {}
    const Refusal& refusal() const { return m_refusal; }

private:
    Refusal m_refusal;
};

// The students of the first sheet of an xlsx, xls, ods or csv file (told apart
// by content, not by name), each cell as the sheet shows it. The header row
// and its columns are found by their titles; without a recognisable header,
// row 1 is skipped and columns A, B, C are code, first name and last name.
// Runs the parsers in this process: servers call readStudentRowsIsolated.
std::vector<StudentRow> readStudentRows(std::string_view bytes, const ImportLimits& limits = {});

}  // namespace sorvane::import
