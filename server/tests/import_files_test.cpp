// Files saved by the tools teachers use (files/import/README.md), through the
// whole server: what is stored, exactly as the sheet shows it, or the refusal.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/api_test.hpp"

namespace sorvane::test {
namespace {

using ::testing::HasSubstr;

std::string importFile(const std::string& name) {
    std::ifstream in(std::string(SORVANE_IMPORT_FILES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using Students = std::vector<std::array<std::string, 3>>;  // code, first name, last name

const Students kFormats = {
    {"007", "ສົມພອນ", "ແກ້ວມະນີ"}, {"012", "Noy", "Phommachanh"}, {"20240001", "Kham", "2024-09-01"}};
const Students kFormula = {{"ST001", "Bounmy", "Savang"}, {"300", "ແສງ", "ດາວ"}};
const Students kTitle = {{"ST101", "ມາລີ", "ສີສຸກ"}, {"ST102", "Vanh", "Keo"}};
const Students kOpenpyxl = {{"007", "ສົມສັກ", "ວົງສາ"}, {"012", "Mina", "Sengdao"}};
const Students kFormulaOpenpyxl = {
    {"ST001", "Bounmy", "Savang"}, {"ST002", "ແສງ", "Keo"}, {"300", "Noy", "Noykeo"}};
const Students kBilingual = {{"ST201", "ນ້ອຍ", "ພົມມະຈັນ"}, {"ST202", "Kham", "Sy"}};
const Students kNumbered = {
    {"ST301", "ມາລີ", "ສີສຸກ"}, {"ST302", "Vanh", "Keo"}, {"ST303", "Noy", "Dao"}};

class ImportFiles : public ApiTest {
protected:
    // Dozens of files a minute, as no teacher sends them.
    void configure(AppOptions& options) override {
        options.settings.importsPerMinutePerTeacher = 1000;
        options.settings.importsPerMinutePerAddress = 1000;
    }
    void SetUp() override {
        ApiTest::SetUp();
        if (IsSkipped()) return;
        t = signUpAndLogIn("teacher");
    }
    Reply upload(long long room, const std::string& name, const std::string& bytes) {
        return post("importcsv", tokenOnly(t, {{"class_room_id", std::to_string(room)}}),
                    {{"upfile", name, bytes}});
    }
    Students stored(long long room) {
        Students out;
        for (const Json& s : listStudents(t, room)) {
            out.push_back({s["student_code"].get<std::string>(), s["first_name"].get<std::string>(),
                           s["last_name"].get<std::string>()});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    Teacher t;
};

TEST_P(ImportFiles, EachFileIsStoredAsTheSheetShowsIt) {
    const std::vector<std::pair<const char*, const Students*>> files = {
        {"formats.lo.xlsx", &kFormats},
        {"formats.lo.xls", &kFormats},
        {"formats.lo.ods", &kFormats},
        {"formats.lo.csv", &kFormats},
        {"formats.lo-semicolon.csv", &kFormats},
        {"formats.gnumeric.xlsx", &kFormats},
        {"formats.gnumeric.xls", &kFormats},
        {"formats.gnumeric.ods", &kFormats},
        {"formats.xlsxwriter.xlsx", &kFormats},
        {"formula.lo.xlsx", &kFormula},
        {"formula.gnumeric.xls", &kFormula},
        {"formula.lo.ods", &kFormula},
        {"formula.lo.csv", &kFormula},
        {"title.lo.xlsx", &kTitle},
        {"title.lo.xls", &kTitle},
        {"title.lo.ods", &kTitle},
        {"title.lo.csv", &kTitle},
        {"students.openpyxl.xlsx", &kOpenpyxl},
        // Formulas saved without their results, computed by libixion.
        {"formula.openpyxl.xlsx", &kFormulaOpenpyxl},
        // Lao and English titles on one line, under a merged title row.
        {"bilingual.lo.xlsx", &kBilingual},
        {"bilingual.lo.xls", &kBilingual},
        {"bilingual.lo.ods", &kBilingual},
        {"bilingual.lo.csv", &kBilingual},
        {"bilingual.lo-utf16.txt", &kBilingual},
        {"bilingual.gnumeric.xlsx", &kBilingual},
        {"bilingual.gnumeric.xls", &kBilingual},
        {"bilingual.gnumeric.ods", &kBilingual},
        {"bilingual.xlsxwriter.xlsx", &kBilingual},
        // The same after a numbering column "ລ/ດ".
        {"numbered.lo.xlsx", &kNumbered},
        {"numbered.lo.xls", &kNumbered},
        {"numbered.lo.ods", &kNumbered},
        {"numbered.lo.csv", &kNumbered},
        {"numbered.openpyxl.xlsx", &kNumbered},
    };
    int n = 0;
    for (const auto& [name, expected] : files) {
        SCOPED_TRACE(name);
        const long long room = addClassRoom(t, "Room " + std::to_string(++n));
        Reply r = upload(room, name, importFile(name));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json()["added"], expected->size());
        Students want = *expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(stored(room), want);
    }
}

TEST_P(ImportFiles, ARepeatedCodeIsRefusedNamingBothRows) {
    const long long room = addClassRoom(t, "5A");
    for (const char* name :
         {"duplicate.lo.xlsx", "duplicate.lo.xls", "duplicate.lo.ods", "duplicate.lo.csv"}) {
        SCOPED_TRACE(name);
        Reply r = upload(room, name, importFile(name));
        EXPECT_EQ(r.status, 422);
        EXPECT_EQ(r.json(), Json({{"error", "Row 4: the student code ST001 is also in row 2."},
                                  {"code", "import_refused"},
                                  {"reason", "duplicate_code"},
                                  {"row", 4},
                                  {"column", "student_code"},
                                  {"other_row", 2}}));
    }
    EXPECT_TRUE(stored(room).empty());
}

TEST_P(ImportFiles, AHeaderBelowTheHeaderIsRefusedNamingItsRow) {
    const long long room = addClassRoom(t, "5A");
    for (const char* name : {"header-twice.lo.xlsx", "header-twice.lo.xls", "header-twice.lo.ods",
                             "header-twice.lo.csv"}) {
        SCOPED_TRACE(name);
        Reply r = upload(room, name, importFile(name));
        EXPECT_EQ(r.status, 422);
        EXPECT_EQ(r.json(), Json({{"error", "Row 3 looks like a header row, not a student."},
                                  {"code", "import_refused"},
                                  {"reason", "header_row"},
                                  {"row", 3}}));
    }
    EXPECT_TRUE(stored(room).empty());
}

// Imported names obey the cap of typed ones: 4,000 students with 1,000-character
// names were once stored.
TEST_P(ImportFiles, ANameLongerThanATypedOneIsRefusedNamingItsCell) {
    const long long room = addClassRoom(t, "5A");
    std::string csv = "Code,Name,Surname\n";
    for (int i = 0; i < 4000; ++i) {
        csv += "S" + std::to_string(i) + "," + std::string(1000, 'n') + ",K\n";
    }
    Reply r = upload(room, "class.csv", csv);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json(), Json({{"error", "Row 2: the first name is longer than 200 characters."},
                              {"code", "import_refused"},
                              {"reason", "too_long"},
                              {"row", 2},
                              {"column", "first_name"}}));
    EXPECT_TRUE(stored(room).empty());
}

TEST_P(ImportFiles, AFormulaSavedWithoutItsTextIsRefusedNamingTheCell) {
    const long long room = addClassRoom(t, "5A");
    Reply r = upload(room, "formula.lo.xls", importFile("formula.lo.xls"));
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json()["reason"], "formula_without_result") << r.body;
    EXPECT_EQ(r.json()["row"], 2);
    EXPECT_EQ(r.json()["column"], "student_code");
    // openpyxl's, with ROW() and TEXT(), which libixion 0.17 does not compute.
    r = upload(room, "formula-row.openpyxl.xlsx", importFile("formula-row.openpyxl.xlsx"));
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json()["reason"], "formula_without_result") << r.body;
    EXPECT_EQ(r.json()["row"], 3);
    EXPECT_EQ(r.json()["column"], "student_code");
    EXPECT_TRUE(stored(room).empty());
}

TEST_P(ImportFiles, DamagedCopiesAreRefusedAndTheServerGoesOn) {
    const long long room = addClassRoom(t, "5A");
    for (const char* name : {"formats.lo.xlsx", "formats.lo.xls", "formats.lo.ods",
                             "students.openpyxl.xlsx", "formats.gnumeric.xls", "bilingual.lo.xls",
                             "bilingual.lo-utf16.txt", "numbered.openpyxl.xlsx"}) {
        const std::string bytes = importFile(name);
        for (std::size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() * 2 / 3}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            Reply r = upload(room, name, bytes.substr(0, cut));
            EXPECT_GE(r.status, 400) << r.body;
            EXPECT_LT(r.status, 500) << r.body;
            EXPECT_TRUE(r.json().contains("reason")) << r.body;
        }
    }
}

// Each find of scripts/fuzz kept in files/fuzz/: the reader is stopped by the
// library's own check, by AddressSanitizer or by its confinement in sanitized
// builds ("unreadable"), or refuses the file as damaged; the server goes on.
TEST_P(ImportFiles, EveryKeptFuzzFindIsRefusedAndTheServerGoesOn) {
    std::vector<std::filesystem::path> finds;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SORVANE_IMPORT_FILES) + "/../fuzz")) {
        const auto ext = entry.path().extension();
        if (ext != ".md" && ext != ".txt") finds.push_back(entry.path());
    }
    std::sort(finds.begin(), finds.end());
    ASSERT_GE(finds.size(), 12u);
    int n = 0;
    for (const auto& path : finds) {
        SCOPED_TRACE(path.filename().string());
        const long long room = addClassRoom(t, "Room " + std::to_string(++n));
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in);
        const std::string found((std::istreambuf_iterator<char>(in)), {});
        Reply r = upload(room, path.filename().string(), found);
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_THAT(r.json()["reason"].get<std::string>(),
                    ::testing::AnyOf("damaged", "unreadable", "not_spreadsheet", "no_sheet"))
            << r.body;
        EXPECT_EQ(upload(room, "formats.lo.csv", importFile("formats.lo.csv")).status, 200);
        EXPECT_EQ(stored(room).size(), 3u);
    }
}

// The server outlives a reader that crashes: it answers 422 and serves the
// next request.
class ImportWithFaultyReader : public ImportFiles {
protected:
    void configure(AppOptions& options) override {
        ImportFiles::configure(options);
        options.settings.spreadsheetReader = SORVANE_FAULTY_READER;
    }
};

TEST_P(ImportWithFaultyReader, ACrashingReaderAnswers422AndTheServerLivesOn) {
    const long long room = addClassRoom(t, "5A");
    for (const char* fault : {"abort", "crash"}) {
        SCOPED_TRACE(fault);
        Reply r = upload(room, "class.xlsx", fault);
        EXPECT_EQ(r.status, 422);
        EXPECT_EQ(r.json(), Json({{"error", "The file could not be read."},
                                  {"code", "import_refused"},
                                  {"reason", "unreadable"}}));
    }
    EXPECT_THAT(logText(), HasSubstr("importcsv: the spreadsheet reader ended by signal 6"));
    // Confined, it cannot open a file, a socket or run a program.
    for (const char* fault : {"open", "socket", "exec"}) {
        SCOPED_TRACE(fault);
        Reply r = upload(room, "class.xlsx", fault);
        EXPECT_EQ(r.status, 422);
        EXPECT_EQ(r.json()["reason"], "unreadable");
    }
    EXPECT_THAT(logText(), HasSubstr("importcsv: the spreadsheet reader ended by signal 31 "
                                     "(SIGSYS, Bad system call)"));
    Reply ok = upload(room, "formats.lo.ods", importFile("formats.lo.ods"));
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(stored(room).size(), 3u);
}

SORVANE_ON_EVERY_DATABASE(ImportFiles);
SORVANE_ON_EVERY_DATABASE(ImportWithFaultyReader);

}  // namespace
}  // namespace sorvane::test
