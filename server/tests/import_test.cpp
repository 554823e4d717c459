#include <map>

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

// Rows are written in batches: a live student is renamed wherever its row
// falls, a deleted student's code makes a new student, and another class room's
// student with the same code is left alone.
TEST_P(Import, RowsAcrossBatchesAddAndRenameByCode) {
    const long long gone = addStudent(t, room, "D1", "Gone", "Away");
    ASSERT_EQ(post("deletestudent", tokenOnly(t, {{"id", std::to_string(gone)}})).status, 200);
    const long long otherRoom = addClassRoom(t, "5B");
    const long long neighbour = addStudent(t, otherRoom, "N700", "Next", "Door");

    SheetRows rows = {{"code", "first", "last"}};
    for (int i = 1; i <= 1300; ++i) {
        rows.push_back({numberedCode(i), "F", "L"});
        if (i == 900) rows.push_back({"S001", "Renamed", "Late"});
        if (i == 1000) rows.push_back({"D1", "Back", "Again"});
    }
    Reply r = importFile("big.csv", makeCsv(rows));
    ASSERT_EQ(r.status, 200) << r.body;
    // 1,300 new codes and D1 are added; S001 is renamed.
    EXPECT_EQ(r.json(), Json({{"added", 1301}, {"updated", 1}}));

    const Json list = listStudents(t, room);
    ASSERT_EQ(list.size(), 1302u);
    std::map<std::string, Json> byCode;
    for (const Json& s : list) byCode[s["student_code"].get<std::string>()] = s;
    EXPECT_EQ(byCode.size(), 1302u);
    EXPECT_EQ(byCode["S001"]["id"], existing);
    EXPECT_EQ(byCode["S001"]["first_name"], "Renamed");
    EXPECT_EQ(byCode["S001"]["last_name"], "Late");
    EXPECT_NE(byCode["N700"]["id"], neighbour);
    EXPECT_EQ(byCode["N1300"]["first_name"], "F");
    EXPECT_NE(byCode["D1"]["id"], gone);
    EXPECT_EQ(byCode["D1"]["first_name"], "Back");

    const Json others = listStudents(t, otherRoom);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], Json({{"id", neighbour},
                               {"student_code", "N700"},
                               {"first_name", "Next"},
                               {"last_name", "Door"}}));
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

// Uploads are counted per teacher and per address: a flood of them cannot keep
// the readers busy for everyone, and the refusal says when to come back.
TEST_P(Import, UploadsAreLimitedPerMinutePerTeacherAndPerAddress) {
    const std::string csv = makeCsv({{"code", "first", "last"}, {"S9", "A", "B"}});
    for (int i = 0; i < 10; ++i) ASSERT_EQ(importFile("a.csv", csv).status, 200) << i;
    const Reply limited = importFile("a.csv", csv);
    EXPECT_EQ(limited.status, 429) << limited.body;
    EXPECT_EQ(limited.json()["code"], "too_many_imports");
    const int wait = std::atoi(limited.header("retry-after").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);

    // Another teacher at the same address is not held back by the first one's count.
    const Teacher other = signUpAndLogIn("other");
    const long long otherRoom = addClassRoom(other, "6B");
    const auto upload = [&](const Teacher& who, long long where) {
        return post("importcsv", tokenOnly(who, {{"class_room_id", std::to_string(where)}}),
                    {{"upfile", "a.csv", csv}});
    };
    EXPECT_EQ(upload(other, otherRoom).status, 200);
    advanceClock(61);
    EXPECT_EQ(importFile("a.csv", csv).status, 200);

    // The address's own count is higher than a teacher's, but it is there.
    std::vector<std::pair<Teacher, long long>> teachers = {{t, room}, {other, otherRoom}};
    for (const std::string name : {"third", "fourth"}) {
        const Teacher next = signUpAndLogIn(name);
        teachers.emplace_back(next, addClassRoom(next, "7" + name));
    }
    int accepted = 1;  // the one above, in this minute
    Reply refused;
    for (std::size_t i = 0; i < 40 && refused.status == 0; ++i) {
        const auto& [who, where] = teachers[i % teachers.size()];
        Reply r = upload(who, where);
        if (r.status == 200) ++accepted;
        if (r.status == 429) refused = r;
    }
    EXPECT_EQ(accepted, 30);
    EXPECT_EQ(refused.json()["code"], "too_many_imports");
}

SORVANE_ON_EVERY_DATABASE(Import);

}  // namespace
}  // namespace sorvane::test
