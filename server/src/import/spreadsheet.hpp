#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::import {

struct ImportLimits {
    std::size_t maxUnpackedBytes = 50u * 1024 * 1024;
    std::size_t maxStudentRows = 10000;
};

struct StudentRow {
    std::size_t rowNumber = 0;  // as the spreadsheet numbers it, header = 1
    std::string studentCode;
    std::string firstName;
    std::string lastName;
};

// What was wrong with the file, in words for the teacher ("row 7: the last
// name is empty").
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first three columns of the first sheet of an xlsx, xls, ods or csv
// file (told apart by content, not by name); row 1 is the header and is
// skipped, blank rows are skipped, every other row needs all three values.
std::vector<StudentRow> readStudentRows(std::string_view bytes, const ImportLimits& limits = {});

}  // namespace sorvane::import
