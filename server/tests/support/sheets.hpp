#pragma once

#include <string>
#include <utility>
#include <vector>

// Spreadsheet files made by the tests themselves, smallest that the readers
// accept: no office suite is needed to produce the fixtures.
namespace sorvane::test {

using SheetRows = std::vector<std::vector<std::string>>;

struct ZipFile {
    std::string name;
    std::string content;
};
// A zip archive; deflate=false stores the entries as they are.
std::string makeZip(const std::vector<ZipFile>& files, bool deflate = false);

// An xlsx workbook, one sheet per element. Cells are shared strings, except
// that with digitsAsNumbers a cell of digits becomes a number cell.
std::string makeXlsx(const std::vector<SheetRows>& sheets, bool digitsAsNumbers = false);
std::string makeOds(const SheetRows& rows);
// An Excel 97 (BIFF8) workbook of one sheet of text cells.
std::string makeXls(const SheetRows& rows);
std::string makeCsv(const SheetRows& rows);

// An xlsx whose sheet inflates to about `unpackedBytes` of blank XML.
std::string makeXlsxBomb(std::size_t unpackedBytes);

}  // namespace sorvane::test
