#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/spreadsheet.hpp"
#include "import/zip_check.hpp"
#include "support/sheets.hpp"

#include <filesystem>
#include <fstream>
#include <tuple>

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

Refusal refusalOf(std::string_view bytes, const ImportLimits& limits = {}) {
    try {
        readStudentRows(bytes, limits);
    } catch (const ImportError& e) {
        return e.refusal();
    }
    return Refusal("(none)");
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
         "Row 3: the last name is empty."},
        {"missing code in xls",
         test::makeXls({{"c", "f", "l"}, {"", "C", "D"}}),
         {},
         "Row 2: the student code is empty."},
        {"empty file", "", {}, "The file is empty."},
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
        {"not UTF-8", "c,f,l\nS1,\xE9t\xE9,x\n", {}, "Row 2: the first name is not UTF-8"},
    };
    for (const auto& [what, bytes, limits, expected] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THAT(messageOf(bytes, limits), HasSubstr(expected));
    }
}

TEST(SpreadsheetReading, TheHeaderAndItsColumnsAreFoundByTheirTitles) {
    const std::vector<std::tuple<const char*, std::string>> files = {
        {"title row, blank row, numbering column",
         test::makeCsv({{"Class 5A, 2024-2025"},
                        {},
                        {"No.", "Student Code", "First Name", "Last Name"},
                        {"1", "S1", "Noy", "Keo"}})},
        {"Lao titles, another order, two-line cells",
         test::makeXlsx({{{"ລ/ດ", "ນາມສະກຸນ", "ຊື່", "ລະຫັດ"}, {"1", "Keo", "Noy", "S1"}}})},
        {"titles above the English ones",
         test::makeOds({{"ລະຫັດນັກຮຽນ\nStudent code", "ຊື່\nFirst name", "ນາມສະກຸນ\nLast name"},
                        {"S1", "Noy", "Keo"}})},
        {"case, spaces and underscores",
         test::makeCsv({{"STUDENT_CODE", " first  name ", "Surname:"}, {"S1", "Noy", "Keo"}})},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        const auto rows = readStudentRows(bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].studentCode, "S1");
        EXPECT_EQ(rows[0].firstName, "Noy");
        EXPECT_EQ(rows[0].lastName, "Keo");
    }
    // No title recognised: row 1 is skipped, A B C are read.
    EXPECT_THAT(readStudentRows(test::makeCsv({{"x", "y", "z"}, {"S1", "Noy", "Keo"}})),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")));
    // A numbered row with nothing else is a blank row of a template.
    EXPECT_THAT(readStudentRows(test::makeCsv(
                    {{"No.", "Code", "Name", "Surname"}, {"1", "S1", "Noy", "Keo"}, {"2"}})),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")));
}

TEST(SpreadsheetReading, CsvSeparatorsLineEndsAndMarks) {
    const std::vector<std::tuple<const char*, std::string>> files = {
        {"semicolons", "Code;Name;Surname\nS1;\"Noy; Jr\";Keo\n"},
        {"tabs", "Code\tName\tSurname\nS1\tNoy; Jr\tKeo\n"},
        {"tabs and quotes", "\"Code\"\t\"Name\"\t\"Surname\"\n\"S1\"\t\"Noy; Jr\"\t\"Keo\"\n"},
        {"CRLF and BOM", "\xEF\xBB\xBF\"Code\",Name,Surname\r\nS1,Noy; Jr,Keo\r\n"},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        EXPECT_THAT(readStudentRows(bytes), ElementsAre(FieldsAre(2u, "S1", "Noy; Jr", "Keo")));
    }
}

TEST(SpreadsheetReading, RefusalsCarryReasonRowAndColumn) {
    ImportLimits two;
    two.maxStudentRows = 2;
    const auto dup = refusalOf(test::makeCsv(
        {{"Code", "Name", "Surname"}, {"S1", "A", "B"}, {"S2", "C", "D"}, {"S1", "E", "F"}}));
    EXPECT_EQ(dup.reason, "duplicate_code");
    EXPECT_EQ(dup.row, 4u);
    EXPECT_EQ(dup.column, "student_code");
    EXPECT_EQ(dup.otherRow, 2u);
    EXPECT_EQ(
        messageOf(test::makeCsv({{"Code", "Name", "Surname"}, {"S1", "A", "B"}, {"S1", "E", "F"}})),
        "Row 3: the student code S1 is also in row 2.");

    const auto empty = refusalOf(test::makeCsv({{"Code", "Name", "Surname"}, {"S1", "", "B"}}));
    EXPECT_EQ(empty.reason, "empty");
    EXPECT_EQ(empty.row, 2u);
    EXPECT_EQ(empty.column, "first_name");

    // Two students and blank rows fit a limit of two; a third does not.
    const SheetRows withBlanks = {
        {"Code", "Name", "Surname"}, {"S1", "A", "B"}, {}, {"S2", "C", "D"}, {}, {" ", "", ""}};
    EXPECT_EQ(readStudentRows(test::makeCsv(withBlanks), two).size(), 2u);
    SheetRows three = withBlanks;
    three.push_back({"S3", "E", "F"});
    EXPECT_EQ(refusalOf(test::makeCsv(three), two).reason, "too_many_rows");
    EXPECT_EQ(refusalOf("").reason, "empty_file");
    EXPECT_EQ(refusalOf(test::makeCsv({{"Code", "Name", "Surname"}})).reason, "no_students");
    EXPECT_EQ(refusalOf(test::makeZip({{"a.txt", "hello"}})).reason, "not_spreadsheet");
}

// Damaged copies of the real files: cut short, or with bytes overwritten. Each
// must be read or refused, never crash the reader or throw anything else.
TEST(SpreadsheetReading, DamagedCopiesOfRealFilesAreRefusedCleanly) {
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::size_t refused = 0, tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SORVANE_IMPORT_FILES)) {
        if (entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> copies;
        for (std::size_t k = 1; k < 8; ++k) copies.push_back(bytes.substr(0, bytes.size() * k / 8));
        for (int k = 0; k < 24; ++k) {
            std::string copy = bytes;
            for (int flips = 0; flips < 4; ++flips) {
                copy[random() % copy.size()] = static_cast<char>(random());
            }
            copies.push_back(std::move(copy));
        }
        for (const std::string& copy : copies) {
            SCOPED_TRACE(entry.path().filename().string());
            ++tried;
            try {
                readStudentRows(copy);
            } catch (const ImportError& e) {
                ++refused;
                EXPECT_FALSE(e.refusal().reason.empty());
            }
        }
    }
    EXPECT_GT(tried, 500u);
    EXPECT_GT(refused, tried / 4) << "most damage should be noticed";
}

// Sizes that no real file has, which a zip reader would trust to size its
// buffers (found by scripts/fuzz as 4 GB allocations).
TEST(ZipDirectory, SizesThatLieAreRefusedBeforeAnythingIsRead) {
    const std::string good = test::makeXlsx({kClass});
    const std::size_t directory = good.find(std::string("PK\x01\x02", 4));
    const std::size_t local = good.find(std::string("PK\x03\x04", 4));
    ASSERT_NE(directory, std::string::npos);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        return bytes;
    };
    EXPECT_EQ(refusalOf(patched(directory + 20, 0xFFFFFF00u)).reason, "damaged")
        << "packed size beyond the file";
    EXPECT_EQ(refusalOf(patched(local + 22, 12345)).reason, "damaged")
        << "an entry header that disagrees with the directory";
    EXPECT_EQ(readStudentRows(good).size(), 2u);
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

namespace sorvane::import {
namespace {

// An xlsx of one sheet whose cells all carry style 0, the number format `code`.
std::string xlsxWithNumberFormat(const std::string& code, std::size_t cells) {
    std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>Code</t></is>"
        "</c><c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"inlineStr\"><is><t>"
        "Surname</t></is></c></row>";
    for (std::size_t i = 0; i < cells; ++i) {
        sheet += "<row r=\"" + std::to_string(i + 2) + "\"><c s=\"0\"><v>" + std::to_string(i + 1) +
                 "</v></c><c t=\"inlineStr\"><is><t>N</t></is></c><c t=\"inlineStr\"><is><t>S</t>"
                 "</is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    return test::makeZip(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
         {"xl/styles.xml",
          "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"" + code +
              "\"/></numFmts><cellXfs><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", sheet}},
        true);
}

// Limits checked before the work they would bound: what no spreadsheet
// program writes is refused as damaged, whatever it would have cost.
TEST(SpreadsheetLimits, CapsAreCheckedBeforeTheWork) {
    EXPECT_THAT(readStudentRows(xlsxWithNumberFormat("000", 2)),
                ElementsAre(FieldsAre(2u, "001", "N", "S"), FieldsAre(3u, "002", "N", "S")));
    const Refusal longFormat = refusalOf(xlsxWithNumberFormat(std::string(200'000, '0'), 3));
    EXPECT_EQ(longFormat.reason, "damaged");

    // A shared string of 2 MB in an xlsx of a few KB.
    const std::string huge(2u * 1024 * 1024, 'x');
    const std::string packed = test::makeZip(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"},
         {"xl/sharedStrings.xml", "<sst><si><t>" + huge + "</t></si></sst>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet><sheetData><row r=\"2\"><c t=\"s\"><v>0</v></c></row></sheetData>"
          "</worksheet>"}},
        true);
    EXPECT_LT(packed.size(), 200u * 1024);
    EXPECT_THAT(messageOf(packed), HasSubstr("a cell is longer than spreadsheet programs allow"));

    // Two million blank cells on one csv line.
    EXPECT_EQ(refusalOf("Code,Name,Surname\nS1,A,B" + std::string(2'000'000, ',') + "\n").reason,
              "too_many_cells");
}

// freexl allocates what a sheet's DIMENSION record claims before it reads a
// cell: 65,536 x 256 in a file of a few KB would take 269 MB.
TEST(SpreadsheetLimits, AnXlsSheetClaimingCellsItDoesNotHoldIsRefused) {
    const std::string good = test::makeXls(kClass);
    ASSERT_EQ(readStudentRows(good).size(), 2u);
    const std::string dimension("\x00\x02\x0E\x00\x00\x00\x00\x00", 8);
    const std::size_t at = good.find(dimension);
    ASSERT_NE(at, std::string::npos);
    std::string claims = good;
    const std::uint32_t rows = 65536, columns = 256;
    for (int i = 0; i < 4; ++i) claims[at + 8 + i] = static_cast<char>(rows >> (8 * i) & 0xFF);
    for (int i = 0; i < 2; ++i) claims[at + 14 + i] = static_cast<char>(columns >> (8 * i) & 0xFF);
    EXPECT_LT(claims.size(), 16u * 1024);
    EXPECT_THAT(messageOf(claims), HasSubstr("a sheet claims far more cells than it holds"));
}

// Imported codes and names obey the caps of typed ones, counted in characters.
TEST(SpreadsheetLimits, FieldsLongerThanTypedOnesAreRefusedNamingTheCell) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xE0\xBA\x81";  // 200 Lao letters, 600 bytes
    EXPECT_EQ(readStudentRows(test::makeCsv({{"Code", "Name", "Surname"}, {"S1", name, "K"}}))
                  .at(0)
                  .firstName,
              name);
    const std::vector<std::tuple<SheetRows, std::size_t, const char*>> cases = {
        {{{"Code", "Name", "Surname"}, {"S1", name + "x", "K"}}, 2, "first_name"},
        {{{"Code", "Name", "Surname"}, {"S1", "N", "K"}, {std::string(201, '7'), "N", "K"}},
         3,
         "student_code"},
        {{{"Code", "Name", "Surname"}, {"S1", "N", std::string(1000, 'k')}}, 2, "last_name"},
    };
    for (const auto& [rows, row, column] : cases) {
        SCOPED_TRACE(column);
        for (const std::string& bytes : {test::makeCsv(rows), test::makeXlsx({rows})}) {
            const Refusal r = refusalOf(bytes);
            EXPECT_EQ(r.reason, "too_long");
            EXPECT_EQ(r.row, row);
            EXPECT_EQ(r.column, column);
        }
    }
    EXPECT_EQ(messageOf(test::makeCsv({{"Code", "Name", "Surname"}, {"S1", name + "x", "K"}})),
              "Row 2: the first name is longer than 200 characters.");
}

}  // namespace
}  // namespace sorvane::import

namespace sorvane::import {
namespace {

const std::string kBilingualCode = "ລະຫັດນັກຮຽນ Student code";
const std::string kBilingualFirst = "ຊື່ First name";
const std::string kBilingualLast = "ນາມສະກຸນ Last name";

std::vector<std::pair<const char*, std::string>> inEveryFormat(const SheetRows& rows) {
    return {{"xlsx", test::makeXlsx({rows}, true)},
            {"xls", test::makeXls(rows)},
            {"ods", test::makeOds(rows)},
            {"csv", test::makeCsv(rows)}};
}

// The headers teachers write: both languages in one cell, under a title row,
// beside a numbering column; never a header or a number stored as a student.
TEST(SpreadsheetHeaders, TitlesInsideCellsAndNumberingColumns) {
    // Each sheet's first student is S1, Noy Keo, in the row given.
    const std::vector<std::tuple<const char*, SheetRows, std::size_t>> sheets = {
        {"Lao and English on one line under a title",
         {{"ລາຍຊື່ນັກຮຽນ ຫ້ອງ 5A"},
          {kBilingualCode, kBilingualFirst, kBilingualLast},
          {"S1", "Noy", "Keo"}},
         3},
        {"the same after a numbering column",
         {{"ລ/ດ", kBilingualCode, kBilingualFirst, kBilingualLast}, {"1", "S1", "Noy", "Keo"}},
         2},
        {"English first, punctuation, suffixes",
         {{"ລຳດັບ", "Student code / ລະຫັດນັກຮຽນ", "First name: ຊື່", "ນາມສະກຸນ (Last name)"},
          {"1", "S1", "Noy", "Keo"}},
         2},
        {"other titles real templates use",
         {{"No.", "ເລກປະຈຳຕົວ", "ຊື່ນັກຮຽນ", "Surname:"}, {"1", "S1", "Noy", "Keo"}},
         2},
        {"no titles, but 1, 2, 3 before the codes",
         {{"Class 5A"}, {"1", "S1", "Noy", "Keo"}, {"2", "S2", "Vanh", "Sy"}},
         2},
    };
    for (const auto& [what, rows, row] : sheets) {
        for (const auto& [format, bytes] : inEveryFormat(rows)) {
            SCOPED_TRACE(std::string(what) + ", " + format);
            const auto read = readStudentRows(bytes);
            ASSERT_GE(read.size(), 1u);
            EXPECT_THAT(read[0],
                        FieldsAre(rows.size() == 3 && rows[2].size() == 4 ? 2u : rows.size(), "S1",
                                  "Noy", "Keo"));
        }
    }
    // Codes that are 1, 2, 3 themselves, with nothing in a fourth column, stay codes.
    EXPECT_THAT(readStudentRows(test::makeCsv({{"x"}, {"1", "Noy", "Keo"}, {"2", "Vanh", "Sy"}})),
                ElementsAre(FieldsAre(2u, "1", "Noy", "Keo"), FieldsAre(3u, "2", "Vanh", "Sy")));
    // Words of a title inside a longer text are not a title.
    EXPECT_THAT(readStudentRows(test::makeCsv(
                    {{"ລາຍຊື່ນັກຮຽນ ຫ້ອງ 5A", "Name of the school"}, {"S1", "Noy", "Keo"}})),
                ElementsAre(FieldsAre(2u, "S1", "Noy", "Keo")));
}

TEST(SpreadsheetHeaders, ARowThatTitlesTwoColumnsIsRefusedNamingIt) {
    const std::vector<std::tuple<const char*, SheetRows, std::size_t>> sheets = {
        {"the header again below the header",
         {{"Student code", "First name", "Last name"},
          {"S1", "Noy", "Keo"},
          {kBilingualCode, kBilingualFirst, kBilingualLast},
          {"S2", "Vanh", "Sy"}},
         3},
        {"no header found, a row titling two columns",
         {{"ລາຍຊື່ນັກຮຽນ"}, {"ລະຫັດ Code", "ຊື່ ແລະ ນາມສະກຸນ", "ຊື່ First name"}, {"S1", "Noy", "Keo"}},
         2},
    };
    for (const auto& [what, rows, row] : sheets) {
        for (const auto& [format, bytes] : inEveryFormat(rows)) {
            SCOPED_TRACE(std::string(what) + ", " + format);
            const Refusal r = refusalOf(bytes);
            EXPECT_EQ(r.reason, "header_row");
            EXPECT_EQ(r.row, row);
            EXPECT_EQ(messageOf(bytes),
                      "Row " + std::to_string(row) + " looks like a header row, not a student.");
        }
    }
}

std::string utf16(std::string_view utf8, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07, n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F, n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F, n = 2;
        }
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        i += n;
        auto put = [&](std::uint32_t u) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            out += little ? lo : hi;
            out += little ? hi : lo;
        };
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Excel's "Unicode Text": UTF-16 with a byte order mark, tab-separated.
TEST(SpreadsheetReading, UnicodeTextIsReadAsCsv) {
    const std::string text =
        "ລະຫັດນັກຮຽນ\tຊື່\tນາມສະກຸນ\r\nS1\tນ້ອຍ\tKeo\r\nS2\t\xF0\x9F\x98\x80 Vanh\t\"Sy, Jr\"\r\n";
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        EXPECT_THAT(readStudentRows(utf16(text, little)),
                    ElementsAre(FieldsAre(2u, "S1", "ນ້ອຍ", "Keo"),
                                FieldsAre(3u, "S2", "\xF0\x9F\x98\x80 Vanh", "Sy, Jr")));
    }
    std::string lone = utf16("Code\tName\tSurname\nS1\tA\tB\n", true);
    lone += std::string("\x00\xD8", 2);  // half a character
    EXPECT_EQ(refusalOf(lone).reason, "damaged");
}

}  // namespace
}  // namespace sorvane::import
