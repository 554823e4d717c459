#include <gmock/gmock.h>

#include "support/api_test.hpp"
#include "support/sheets.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

class Import : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        t = signUpAndLogIn("teacher");
        room = addClassRoom(t, "5A");
        existing = addStudent(t, room, "S001", "Old", "Name");
    }
    Reply importFile(const std::string& fileName, const std::string& bytes) {
        return post("importcsv", tokenOnly(t, {{"class_room_id", std::to_string(room)}}),
                    {{"upfile", fileName, bytes}});
    }
    Teacher t;
    long long room = 0;
    long long existing = 0;
};

// Written out, not "N" + to_string(i): GCC 12 warns wrongly about that at -O3.
std::string numberedCode(int i) {
    std::string code = "N";
    code += std::to_string(i);
    return code;
}

const SheetRows kClassList = {
    {"Student code", "First name", "Last name"},
    {"S001", "Khamla", "Vongsa"},  // already in the class room: renamed
    {"S002", "ນ້ອຍ", "ສີສຸກ"},
    {},
    {"S003", "Bee", "Boua"},
};

TEST_P(Import, AddsAndUpdatesByStudentCodeFromEveryFormat) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"class.xlsx", makeXlsx({kClassList})},
        {"class.xls", makeXls(kClassList)},
        {"class.ods", makeOds(kClassList)},
        {"class.csv", makeCsv(kClassList)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Reply r = importFile(name, bytes);
        ASSERT_EQ(r.status, 200) << r.body;
        const Json counts = r.json();
        const bool first = name == "class.xlsx";
        EXPECT_EQ(counts, Json({{"added", first ? 2 : 0}, {"updated", first ? 1 : 3}}));

        const Json list = listStudents(t, room);
        ASSERT_EQ(list.size(), 3u);
        // Newest first; S001 kept its id and took the new names.
        EXPECT_EQ(list[2], Json({{"id", existing},
                                 {"student_code", "S001"},
                                 {"first_name", "Khamla"},
                                 {"last_name", "Vongsa"}}));
        EXPECT_EQ(list[1]["first_name"], "ນ້ອຍ");
        EXPECT_EQ(list[0]["student_code"], "S003");
    }
}

TEST_P(Import, RefusedFilesAnswer422NamingTheFaultAndStoreNothing) {
    std::string truncated = makeXlsx({kClassList});
    truncated.resize(truncated.size() - 40);
    SheetRows tooMany = {{"code", "first", "last"}};
    for (int i = 0; i <= 10000; ++i) tooMany.push_back({numberedCode(i), "F", "L"});
    SheetRows missing = kClassList;
    missing[4][2] = "";

    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"a row missing a value", makeXlsx({missing}), "Row 5: the last name is empty."},
        {"a corrupt xlsx", truncated, "damaged"},
        {"a text file named .xlsx", std::string("\x01\x02not a sheet\0", 14), "not a spreadsheet"},
        {"an empty file", "", "empty"},
        {"a header and nothing else", makeCsv({{"code", "first", "last"}}), "no students"},
        {"more than 10,000 rows", makeCsv(tooMany), "more than 10000 student rows"},
        {"a zip bomb", makeXlsxBomb(60u * 1024 * 1024), "too large once unpacked"},
    };
    for (const auto& [what, bytes, message] : cases) {
        SCOPED_TRACE(what);
        Reply r = importFile("class.xlsx", bytes);
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_THAT(r.error(), HasSubstr(message));
    }
    const Json list = listStudents(t, room);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["first_name"], "Old");
}

TEST_P(Import, TenThousandRowsAreAccepted) {
    SheetRows rows = {{"code", "first", "last"}};
    for (int i = 1; i <= 10000; ++i) {
        rows.push_back({numberedCode(i), "F", "L"});
        if (i == 5000) rows.push_back({});  // blank rows do not count
    }
    Reply r = importFile("big.csv", makeCsv(rows));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["added"], 10000);
}

TEST_P(Import, UploadLimitsAndMissingFile) {
    Reply none = post("importcsv", tokenOnly(t, {{"class_room_id", std::to_string(room)}}));
    EXPECT_EQ(none.status, 422);
    EXPECT_THAT(none.error(), HasSubstr("choose a file"));

    std::string big = makeCsv({{"code", "first", "last"}, {"S9", "A", "B"}});
    big.append(10u * 1024 * 1024, ' ');
    EXPECT_EQ(importFile("big.csv", big).status, 413);
    EXPECT_EQ(listStudents(t, room).size(), 1u);
}

SORVANE_ON_EVERY_DATABASE(Import);

}  // namespace
}  // namespace sorvane::test
