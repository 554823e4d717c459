#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/spreadsheet.hpp"
#include "import/zip_check.hpp"
#include "support/sheets.hpp"

namespace sorvane::import {
namespace {

using test::SheetRows;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::HasSubstr;

const SheetRows kClass = {
    {"Student code", "First name", "Last name"},
    {"S001", "\xE0\xBA\x9A\xE0\xBA\xB8\xE0\xBA\x99", "Phommachanh"},  // a Lao first name
    {"", "", ""},
    {"S002", "Noy", "Sisouk"},
};

std::string messageOf(std::string_view bytes, const ImportLimits& limits = {}) {
    try {
        readStudentRows(bytes, limits);
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SpreadsheetReading, EveryFormatGivesTheSameRows) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"xlsx", test::makeXlsx({kClass})},
        {"xls", test::makeXls(kClass)},
        {"ods", test::makeOds(kClass)},
        {"csv", test::makeCsv(kClass)},
        {"csv with BOM", "\xEF\xBB\xBF" + test::makeCsv(kClass)},
    };
    for (const auto& [format, bytes] : files) {
        SCOPED_TRACE(format);
        EXPECT_THAT(readStudentRows(bytes),
                    ElementsAre(FieldsAre(2u, "S001", kClass[1][1], "Phommachanh"),
                                FieldsAre(4u, "S002", "Noy", "Sisouk")));
    }
}

TEST(SpreadsheetReading, NumbersQuotesAndBlanks) {
    // A code typed as a number must not come back as "1001.000000".
    auto rows = readStudentRows(
        test::makeXlsx({{{"Code", "First", "Last"}, {"1001", "Ka", "Vong"}}}, true));
    EXPECT_THAT(rows, ElementsAre(FieldsAre(2u, "1001", "Ka", "Vong")));

    rows = readStudentRows("code,first,last\n  S9 ,\"Ma, Lee\",\"Say \"\"Boy\"\"\"\n");
    EXPECT_THAT(rows, ElementsAre(FieldsAre(2u, "S9", "Ma, Lee", "Say \"Boy\"")));
}

TEST(SpreadsheetReading, OnlyTheFirstSheetCounts) {
    auto rows =
        readStudentRows(test::makeXlsx({{{"code", "first", "last"}, {"A1", "One", "Sheet"}},
                                        {{"code", "first", "last"}, {"B1", "Two", "Sheet"}}}));
    EXPECT_THAT(rows, ElementsAre(FieldsAre(2u, "A1", "One", "Sheet")));
}

TEST(SpreadsheetReading, RefusalsNameWhatIsWrong) {
    std::string truncated = test::makeXlsx({kClass});
    truncated.resize(truncated.size() / 2);
    ImportLimits few;
    few.maxStudentRows = 2;
    const std::vector<std::tuple<const char*, std::string, ImportLimits, const char*>> cases = {
        {"missing last name",
         test::makeCsv({{"c", "f", "l"}, {"S1", "A", "B"}, {"S2", "C", ""}}),
         {},
         "row 3: the last name is empty"},
        {"missing code in xls",
         test::makeXls({{"c", "f", "l"}, {"", "C", "D"}}),
         {},
         "row 2: the student code is empty"},
        {"empty file", "", {}, "the file is empty"},
        {"header only", test::makeCsv({{"code", "first", "last"}}), {}, "no students"},
        {"damaged zip", truncated, {}, "damaged"},
        {"binary that is no spreadsheet",
         std::string("\x01\x02\0\x03", 4),
         {},
         "not a spreadsheet"},
        {"zip that is no spreadsheet",
         test::makeZip({{"a.txt", "hello"}}),
         {},
         "not a spreadsheet"},
        {"too many rows",
         test::makeCsv({{"c", "f", "l"}, {"1", "a", "b"}, {"2", "a", "b"}, {"3", "a", "b"}}), few,
         "more than 2 student rows"},
        {"not UTF-8", "c,f,l\nS1,\xE9t\xE9,x\n", {}, "row 2: the first name is not UTF-8"},
    };
    for (const auto& [what, bytes, limits, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THAT(messageOf(bytes, limits), HasSubstr(expected));
    }
}

TEST(ZipDirectory, ABombIsRefusedFromItsDirectory) {
    ImportLimits small;
    small.maxUnpackedBytes = 1024 * 1024;
    const std::string bomb = test::makeXlsxBomb(2 * 1024 * 1024);
    EXPECT_LT(bomb.size(), 64u * 1024) << "the fixture should be small when packed";
    EXPECT_THAT(messageOf(bomb, small), HasSubstr("too large once unpacked"));

    std::uint64_t total = 0;
    for (const auto& e : readZipDirectory(bomb)) total += e.uncompressedSize;
    EXPECT_GT(total, 2u * 1024 * 1024);
}

}  // namespace
}  // namespace sorvane::import
