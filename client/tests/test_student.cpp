#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "student/student.h"
#include "test_env.h"

namespace {

const char* const kStudents = R"([
  {"id": 11, "student_code": "ST001", "first_name": "Noy", "last_name": "Phommachanh"},
  {"id": 12, "student_code": 1002, "first_name": "Bounmy", "last_name": "Sisouvanh"}])";

ScriptedReply students() { return ScriptedReply::json(Json::parse(kStudents)); }

}  // namespace

class TestStudent : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir files;

    Student* open(bool waitForList = true) {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen =
            new Student(Json{{"id", 5}, {"class_room_name", "5A"}, {"count_student", 2}});
        env->nav()->push(screen);
        if (waitForList && !ui::waitUntil([&] { return screen->listStudent().has_value(); }))
            return nullptr;
        return screen;
    }
    TextField* code(Student* s) { return ui::find<TextField>(s, "studentCode"); }
    TextField* first(Student* s) { return ui::find<TextField>(s, "firstName"); }
    TextField* last(Student* s) { return ui::find<TextField>(s, "lastName"); }
    QAbstractButton* button(Student* s) { return ui::find<QAbstractButton>(s, "addButton"); }
    void fill(Student* s, const QString& c, const QString& f, const QString& l) {
        ui::type(code(s), c);
        ui::type(first(s), f);
        ui::type(last(s), l);
    }
    // A file on disk to pick; its bytes are what the server must receive.
    PickedFile file(const QString& name, const QByteArray& bytes = "PK\x03\x04 spreadsheet") {
        const QString path = files.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return {name, path};
    }
    QStringList openDialogs(Student* s) {
        QStringList out;
        for (Overlay* o : ui::overlays(s)) out << o->objectName();
        return out;
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/liststudent", students());
    }
    void cleanup() { env.reset(); }

    void opensWithTheClassRoomsStudents() {
        env->server.once("api/liststudent", students().after(150));
        Student* screen = open(false);
        QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        QVERIFY(ui::waitUntil([&] { return screen->listStudent().has_value(); }));
        QVERIFY(!ui::find<QWidget>(screen, "waveSpinner")->isVisible());
        const RecordedRequest r = env->server.last("api/liststudent");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("5"));
        QCOMPARE(ui::rows(screen->table()), (QList<QStringList>{{"ST001", "Noy Phommachanh", ""},
                                                                {"1002", "Bounmy Sisouvanh", ""}}));
        QCOMPARE(screen->appBar()->title(), QStringLiteral("ຫ້ອງຮຽນ - 5A"));
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Class Room - 5A"));
        QCOMPARE(screen->table()->headerText(0), QStringLiteral("Code"));
        QCOMPARE(screen->table()->headerText(1), QStringLiteral("Full name"));
        QCOMPARE(button(screen)->text(), QStringLiteral("Add Student"));
        QCOMPARE(ui::find<QAbstractButton>(screen, "importButton")->text(),
                 QStringLiteral("Import Excel File"));
    }

    void failedLoads_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong List Student"};
        QTest::newRow("refused") << ScriptedReply::json(Json{{"error", "not yours"}}, 404) << wrong;
        QTest::newRow("not a list") << ScriptedReply::json(Json{{"id", 1}}) << wrong;
        QTest::newRow("no body") << ScriptedReply::empty(200) << QStringList();
    }
    void failedLoads() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        env->server.on("api/liststudent", reply);
        Student* screen = open(false);
        QVERIFY(env->server.waitFor("api/liststudent"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QVERIFY(!screen->listStudent());
        QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
    }

    void addingSendsNoTeacherAndPutsTheStudentOnTop() {
        Student* screen = open();
        QVERIFY(screen);
        env->server.once("api/addstudent", ScriptedReply::json(Json{{"id", 13},
                                                                    {"student_code", "ST003"},
                                                                    {"first_name", "Keo"},
                                                                    {"last_name", "Manee"}}));
        fill(screen, "ST003", "Keo", "Manee");
        QTest::keyClick(last(screen)->input(), Qt::Key_Return);  // as the button does
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 3; }));
        const RecordedRequest r = env->server.last("api/addstudent");
        QCOMPARE(r.names(), (QStringList{"tokenID", "student_code", "first_name", "last_name",
                                         "class_room_id"}));
        QCOMPARE(r.value("tokenID"), QStringLiteral("tok-123"));
        QCOMPARE(r.value("student_code"), QStringLiteral("ST003"));
        QCOMPARE(r.value("last_name"), QStringLiteral("Manee"));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("5"));
        QCOMPARE(ui::rows(screen->table()).first(), (QStringList{"ST003", "Keo Manee", ""}));
        for (TextField* f : {code(screen), first(screen), last(screen)})
            QCOMPARE(f->text(), QString());
        QCOMPARE(env->server.countFor("api/liststudent"), 1);
    }

    void emptyInputsAreRefusedAndNothingIsSent() {
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::type(first(screen), "Keo");
        ui::click(button(screen));
        QCOMPARE(code(screen)->errorText(), QStringLiteral("Please enter student code"));
        QCOMPARE(first(screen)->errorText(), QString());
        QCOMPARE(last(screen)->errorText(), QStringLiteral("Please enter student last name"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/addstudent"), 0);
    }

    void aMessageGoesOnceItsInputIsFilled() {
        Student* screen = open();
        QVERIFY(screen);
        ui::click(button(screen));
        QVERIFY(!code(screen)->errorText().isEmpty());
        QVERIFY(!first(screen)->errorText().isEmpty());
        QVERIFY(!last(screen)->errorText().isEmpty());
        // Typing clears only the message of the input typed into.
        ui::type(first(screen), "Keo");
        QCOMPARE(first(screen)->errorText(), QString());
        QVERIFY(!code(screen)->errorText().isEmpty());
        QVERIFY(!ui::find<QLabel>(code(screen), "fieldError")->isHidden());
        QVERIFY(ui::find<QLabel>(first(screen), "fieldError")->isHidden());
        // Choosing a row to edit fills every input: no "please enter" is left under them.
        ui::clickCell(screen->table(), 0, 2, 1);
        QCOMPARE(code(screen)->text(), QStringLiteral("ST001"));
        QCOMPARE(code(screen)->errorText(), QString());
        QCOMPARE(last(screen)->errorText(), QString());
        QVERIFY(ui::find<QLabel>(last(screen), "fieldError")->isHidden());
        QCOMPARE(ui::find<QLineEdit>(code(screen), "input")->property("invalid").toBool(), false);
    }

    void failedAdds_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QStringList>("console");
        const QStringList wrong{"Wrong add student"};
        QTest::newRow("code taken") << ScriptedReply::json(Json{{"error", "taken"}}, 409) << wrong;
        QTest::newRow("not a record") << ScriptedReply::text("ok") << wrong;
        QTest::newRow("other success status")
            << ScriptedReply::json(Json{{"id", 1}}, 202) << QStringList();
    }
    void failedAdds() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, console);
        Student* screen = open();
        QVERIFY(screen);
        env->server.once("api/addstudent", reply);
        fill(screen, "ST003", "Keo", "Manee");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addstudent"));
        QVERIFY(env->settle());
        QCOMPARE(env->console, console);
        QCOMPARE(code(screen)->text(), QStringLiteral("ST003"));
        QCOMPARE(screen->table()->rowCount(), 2);
    }

    void editingThenDeletingTheSameRow() {
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        ui::clickCell(screen->table(), 0, 2, 1);
        QCOMPARE(code(screen)->text(), QStringLiteral("ST001"));
        QCOMPARE(first(screen)->text(), QStringLiteral("Noy"));
        QCOMPARE(last(screen)->text(), QStringLiteral("Phommachanh"));
        QVERIFY(screen->editing());
        QCOMPARE(button(screen)->text(), QStringLiteral("Edit Student"));
        // A code that is a number cannot be put into the form.
        ui::clickCell(screen->table(), 1, 2, 1);
        QCOMPARE(screen->editingId(), 11);
        QCOMPARE(code(screen)->text(), QStringLiteral("ST001"));

        env->server.on("api/deletestudent", ScriptedReply::json(Json{{"id", 11}}));
        ui::clickCell(screen->table(), 0, 2, 0);
        QVERIFY(env->server.waitFor("api/deletestudent"));
        const RecordedRequest d = env->server.last("api/deletestudent");
        QCOMPARE(d.names(), (QStringList{"tokenID", "id", "class_room_id"}));
        QCOMPARE(d.value("id"), QStringLiteral("11"));
        QCOMPARE(d.value("class_room_id"), QStringLiteral("5"));
        QVERIFY(env->server.waitFor("api/liststudent", 2));
        QVERIFY(screen->editing());

        env->server.once("api/editstudent", ScriptedReply::json(Json{{"id", 11}}));
        ui::type(last(screen), "Keo");
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return !screen->editing(); }));
        const RecordedRequest e = env->server.last("api/editstudent");
        QCOMPARE(e.names(), (QStringList{"tokenID", "student_code", "first_name", "last_name",
                                         "class_room_id", "id"}));
        QCOMPARE(e.value("id"), QStringLiteral("11"));
        QCOMPARE(e.value("last_name"), QStringLiteral("Keo"));
        QCOMPARE(code(screen)->text(), QString());
        QCOMPARE(button(screen)->text(), QStringLiteral("Add Student"));
        QVERIFY(env->server.waitFor("api/liststudent", 3));
    }

    void failedEditsAndDeletesOnlyReport() {
        Student* screen = open();
        QVERIFY(screen);
        ui::clickCell(screen->table(), 0, 2, 1);
        env->server.once("api/editstudent", ScriptedReply::json({}, 500));
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong edit Student"}; }));
        QVERIFY(screen->editing());
        QCOMPARE(code(screen)->text(), QStringLiteral("ST001"));
        env->server.once("api/deletestudent", ScriptedReply::json({}, 500));
        ui::clickCell(screen->table(), 1, 2, 0);
        QVERIFY(ui::waitUntil([&] { return env->console.size() == 2; }));
        QCOMPARE(env->console.last(), QStringLiteral("Wrong delete student"));
        QCOMPARE(env->server.last("api/deletestudent").value("id"), QStringLiteral("12"));
        QCOMPARE(env->server.countFor("api/liststudent"), 1);
    }

    void importSendsTheFileAndReloads() {
        Student* screen = open();
        QVERIFY(screen);
        const char raw[] = "PK\x03\x04\x00\xff binary";  // a NUL and a high byte travel unchanged
        const QByteArray bytes(raw, sizeof raw - 1);
        env->picker.next(file("students.XLSX", bytes));
        env->server.once("api/importcsv",
                         ScriptedReply::json(Json{{"added", 2}, {"updated", 0}}).after(150));
        ui::click(ui::find<QAbstractButton>(screen, "importButton"));
        QCOMPARE(openDialogs(screen), QStringList{"loadingDialog"});
        QVERIFY(env->server.waitFor("api/importcsv"));
        const RecordedRequest r = env->server.last("api/importcsv");
        QCOMPARE(r.names(), (QStringList{"tokenID", "class_room_id", "upfile"}));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("5"));
        QCOMPARE(r.part("upfile")->fileName, QStringLiteral("students.XLSX"));
        QCOMPARE(r.part("upfile")->value, bytes);
        QCOMPARE(r.part("upfile")->headers.value("content-type"),
                 QByteArray("application/octet-stream"));
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
        QVERIFY(env->server.waitFor("api/liststudent", 2));
        QVERIFY(env->console.isEmpty());
    }

    void theExtensionDecidesWhetherAFileIsSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("XLSX") << "students.XLSX" << true;
        QTest::newRow("xlsx") << "students.xlsx" << true;
        QTest::newRow("xls") << "old.sheet.xls" << true;
        QTest::newRow("XLS") << "OLD.XLS" << true;
        QTest::newRow("a bare extension as the whole name") << "xlsx" << true;
        QTest::newRow("mixed case") << "students.Xlsx" << false;
        QTest::newRow("csv") << "students.csv" << false;
        QTest::newRow("no extension") << "students" << false;
        QTest::newRow("ends in a dot") << "students.xlsx." << false;
    }
    void theExtensionDecidesWhetherAFileIsSent() {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        Student* screen = open();
        QVERIFY(screen);
        env->server.on("api/importcsv", ScriptedReply::json(Json{{"added", 1}}));
        env->picker.next(file(name));
        screen->importExcel();
        if (sent) {
            QVERIFY(env->server.waitFor("api/importcsv"));
            QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
            return;
        }
        // The loading dialog goes first, then the alert opens on its own.
        QCOMPARE(openDialogs(screen), QStringList{"fileError"});
        QCOMPARE(env->console, QStringList{"Errors valudate extension"});
        Overlay* alert = ui::overlay(screen, "fileError");
        QCOMPARE(ui::find<QLabel>(alert, "message")->text(),
                 QStringLiteral("ໄຟລ໌ທີ່ເລືອກບໍ່ແມ່ນໄຟລ໌ Excel\nກະລຸນາເລືອກໄຟລ໌ .xlsx ຫຼື .xls"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/importcsv"), 0);
        QCOMPARE(screen->table()->rowCount(), 2);
        ui::tapOutside(alert);
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
    }

    void aCancelledChoiceClosesTheLoadingDialogOnly() {
        Student* screen = open();
        QVERIFY(screen);
        env->picker.next(std::nullopt);
        ui::click(ui::find<QAbstractButton>(screen, "importButton"));
        QCOMPARE(env->picker.asked, 1);
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/importcsv"), 0);
        QVERIFY(env->console.isEmpty());
        QCOMPARE(screen->table()->rowCount(), 2);
    }

    void refusedImportsShowTheSecondAlert_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("serverSaid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("422 with a reason")
            << ScriptedReply::json(Json{{"error", "Row 7: the last name is empty."}}, 422)
            << R"({"error":"Row 7: the last name is empty."})"
            << "Row 7: the last name is empty.";
        QTest::newRow("422 as a line of text")
            << ScriptedReply::text("Row 3: no student code", 422) << "Row 3: no student code"
            << "Row 3: no student code";
        QTest::newRow("422 without a body") << ScriptedReply::empty(422) << ""
                                            << "";
    }
    void refusedImportsShowTheSecondAlert() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, serverSaid);
        QFETCH(QString, reason);
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        env->server.once("api/importcsv", reply);
        env->picker.next(file("students.xlsx"));
        screen->importExcel();
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen) == QStringList{"fileError"}; }));
        QCOMPARE(env->console.size(), 2);
        if (!serverSaid.isEmpty()) QCOMPARE(env->console.first(), serverSaid);
        QCOMPARE(env->console.last(), QStringLiteral("Wrong import csv student"));
        QString expected =
            "The file could not be imported\nPlease check your file and import it again";
        if (!reason.isEmpty()) expected += "\n" + reason;
        QCOMPARE(ui::find<QLabel>(ui::overlay(screen, "fileError"), "message")->text(), expected);
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/liststudent"), 1);
    }

    // A fault of the server, or a refusal of the request rather than of the file, never
    // blames the file's format.
    void importsTheFileIsNotToBlameFor_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("reloads");
        const ScriptedReply page = ScriptedReply::text("<html><body>Oops</body></html>", 500);
        const ScriptedReply fault = ScriptedReply::json(
            Json{{"error", "Something went wrong on the server."}, {"code", "server_error"}}, 500);
        const ScriptedReply busy =
            ScriptedReply::json(Json{{"error", "The server is busy."}, {"code", "busy"}}, 503);
        const ScriptedReply gone = ScriptedReply::json(
            Json{{"error", "This class room was not found."}, {"code", "not_found"}}, 404);
        const QString problemEn =
            "The server had a problem with the import\nPlease look at the student list, then "
            "try again";
        const QString problemLo = "ເຊີບເວີມີບັນຫາໃນການນຳເຂົ້າ\nກະລຸນາກວດເບິ່ງລາຍຊື່ນັກຮຽນ ແລ້ວລອງໃໝ່";
        QTest::newRow("500 page, English") << "en" << page << problemEn << 2;
        QTest::newRow("500 page, Lao") << "lo" << page << problemLo << 2;
        QTest::newRow("500 fault, English") << "en" << fault << problemEn << 2;
        QTest::newRow("502 from a proxy, Lao")
            << "lo" << ScriptedReply::text("Bad Gateway", 502) << problemLo << 2;
        QTest::newRow("503 busy, English")
            << "en" << busy << "The server is busy, please try again" << 1;
        QTest::newRow("503 busy, Lao") << "lo" << busy << "ເຊີບເວີກຳລັງຫຍຸ້ງ, ກະລຸນາລອງໃໝ່" << 1;
        QTest::newRow("class room gone, English")
            << "en" << gone
            << "The file could not be imported\nPlease check your file and import it "
               "again\nIt was not found; it may have been deleted"
            << 1;
        QTest::newRow("class room gone, Lao")
            << "lo" << gone << "ນຳເຂົ້າໄຟລ໌ບໍ່ສຳເລັດ\nກະລຸນາກວດສອບໄຟລ໌ ແລ້ວນຳເຂົ້າໃໝ່\nບໍ່ພົບຂໍ້ມູນນີ້, ອາດຖືກລຶບແລ້ວ"
            << 1;
    }
    void importsTheFileIsNotToBlameFor() {
        QFETCH(QString, lang);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, shown);
        QFETCH(int, reloads);
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang(lang);
        env->server.once("api/importcsv", reply);
        env->picker.next(file("students.xlsx"));
        screen->importExcel();
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen) == QStringList{"fileError"}; }));
        QCOMPARE(env->console.size(), 2);
        QCOMPARE(env->console.first(), QString::fromUtf8(reply.body));
        QCOMPARE(env->console.last(), QStringLiteral("Wrong import csv student"));
        QCOMPARE(ui::find<QLabel>(ui::overlay(screen, "fileError"), "message")->text(), shown);
        // After a fault the list is asked for again: the server may have stored the file.
        if (reloads > 1) QVERIFY(env->server.waitFor("api/liststudent", reloads));
    }

    // The server closes the connection on a body above 12 MB instead of answering: sent,
    // such a file would be told as a server out of reach.
    void aFileAboveTheServersLimitIsNotSent_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("at the limit") << Student::kMaxImportBytes << true;
        QTest::newRow("one byte more") << Student::kMaxImportBytes + 1 << false;
    }
    void aFileAboveTheServersLimitIsNotSent() {
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        Student* screen = open();
        QVERIFY(screen);
        env->server.on("api/importcsv", ScriptedReply::json(Json{{"added", 1}}));
        env->picker.next(file("big.xlsx", QByteArray(size, 'x')));
        screen->importExcel();
        if (sent) {
            QVERIFY(env->server.waitFor("api/importcsv", 1, 15000));
            QCOMPARE(env->server.last("api/importcsv").part("upfile")->value.size(), size);
            return;
        }
        QCOMPARE(openDialogs(screen), QStringList{"fileError"});
        QCOMPARE(env->console, QStringList{"Errors validate file size"});
        QCOMPARE(ui::find<QLabel>(ui::overlay(screen, "fileError"), "message")->text(),
                 QStringLiteral("ນຳເຂົ້າໄຟລ໌ບໍ່ສຳເລັດ\nກະລຸນາກວດສອບໄຟລ໌ ແລ້ວນຳເຂົ້າໃໝ່\nໄຟລ໌ໃຫຍ່ກວ່າ 10 MB"));
        // A later request has arrived: the file would have been sent before it.
        screen->listDataStudent();
        QVERIFY(env->server.waitFor("api/liststudent", 2));
        QCOMPARE(env->server.countFor("api/importcsv"), 0);
    }

    void anImportThatGetsNoAnswerSaysTheServerIsOutOfReach() {
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        // Standing: the network stack tries a dropped request again before it gives up.
        env->server.on("api/importcsv", ScriptedReply::networkFailure());
        env->picker.next(file("students.xlsx"));
        screen->importExcel();
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen) == QStringList{"fileError"}; }));
        QVERIFY(!env->console.isEmpty());
        QCOMPARE(env->console.last(), QStringLiteral("Wrong import csv student"));
        // The file is not blamed when no answer came.
        QCOMPARE(ui::find<QLabel>(ui::overlay(screen, "fileError"), "message")->text(),
                 QStringLiteral("Cannot reach the server"));
        QCOMPARE(env->server.countFor("api/liststudent"), 1);
    }

    void anAddBeforeTheListHasLoadedReachesTheServerButCannotBeShown() {
        env->server.on("api/liststudent", [] {
            ScriptedReply r;
            r.hang = true;
            return r;
        }());
        env->server.on("api/addstudent",
                       ScriptedReply::json(Json{{"id", 9}, {"student_code", "ST003"}}));
        Student* screen = open(false);
        QVERIFY(env->server.waitFor("api/liststudent"));
        fill(screen, "ST003", "Keo", "Manee");
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/addstudent"));
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, QStringList{"Wrong add student"});
        QVERIFY(ui::find<QWidget>(screen, "waveSpinner")->isVisible());
    }

    void refusalsAreShownInTheTeachersLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        const QByteArray empty = QByteArray::fromStdString(Json{
            {"error", "Row 7: the last name is empty."},
            {"reason", "empty"},
            {"row", 7},
            {"column", "last_name"}}.dump());
        const QByteArray twice = QByteArray::fromStdString(Json{
            {"error", "Row 9: the student code ST001 is also in row 4."},
            {"reason", "duplicate_code"},
            {"row", 9},
            {"column", "student_code"},
            {"other_row", 4}}.dump());
        const QByteArray crashed = QByteArray::fromStdString(
            Json{{"error", "The file could not be read."}, {"reason", "unreadable"}}.dump());
        const QByteArray tooLong = QByteArray::fromStdString(Json{
            {"error", "Row 3: the first name is longer than 200 characters."},
            {"reason", "too_long"},
            {"row", 3},
            {"column", "first_name"}}.dump());
        const QByteArray header = QByteArray::fromStdString(Json{
            {"error", "Row 2 looks like a header row, not a student."},
            {"reason", "header_row"},
            {"row", 2}}.dump());
        const QByteArray unknown = QByteArray::fromStdString(
            Json{{"error", "Something new."}, {"reason", "a_reason_from_later"}}.dump());
        QTest::newRow("empty cell, Lao") << "lo" << empty << "ແຖວທີ 7: ບໍ່ມີນາມສະກຸນ";
        QTest::newRow("empty cell, English") << "en" << empty << "Row 7: the last name is empty.";
        QTest::newRow("repeated code, Lao") << "lo" << twice << "ແຖວທີ 9: ລະຫັດນັກຮຽນຊ້ຳກັບແຖວທີ 4";
        QTest::newRow("repeated code, English")
            << "en" << twice << "Row 9: the student code is also in row 4.";
        QTest::newRow("unreadable, Lao") << "lo" << crashed << "ບໍ່ສາມາດອ່ານໄຟລ໌ໄດ້";
        QTest::newRow("too long, Lao") << "lo" << tooLong << "ແຖວທີ 3: ຊື່ ຍາວເກີນ 200 ຕົວອັກສອນ";
        QTest::newRow("too long, English")
            << "en" << tooLong << "Row 3: the first name is longer than 200 characters.";
        QTest::newRow("header row, Lao") << "lo" << header << "ແຖວທີ 2 ເປັນແຖວຫົວຂໍ້, ບໍ່ແມ່ນນັກຮຽນ";
        QTest::newRow("reason not known here") << "lo" << unknown << "Something new.";
    }
    void refusalsAreShownInTheTeachersLanguage() {
        QFETCH(QString, lang);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        Student* screen = open();
        QVERIFY(screen);
        env->translation.switchLang(lang);
        env->server.once("api/importcsv",
                         ScriptedReply::json(Json::parse(body.toStdString()), 422));
        env->picker.next(file("students.xlsx"));
        screen->importExcel();
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen) == QStringList{"fileError"}; }));
        const QString message =
            ui::find<QLabel>(ui::overlay(screen, "fileError"), "message")->text();
        QCOMPARE(message.section(QLatin1Char('\n'), -1), line);
        QCOMPARE(message.count(QLatin1Char('\n')), 2);
    }

    void otherImportEndingsOnlyCloseTheLoadingDialog_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("no body") << ScriptedReply::empty(200);
        QTest::newRow("other success status") << ScriptedReply::json(Json{{"added", 1}}, 201);
        QTest::newRow("undecodable JSON") << [] {
            ScriptedReply r = ScriptedReply::text("{not json", 200);
            r.contentType = "application/json";
            return r;
        }();
    }
    void otherImportEndingsOnlyCloseTheLoadingDialog() {
        QFETCH(ScriptedReply, reply);
        Student* screen = open();
        QVERIFY(screen);
        env->server.once("api/importcsv", reply.after(100));
        env->picker.next(file("students.xlsx"));
        screen->importExcel();
        QCOMPARE(openDialogs(screen), QStringList{"loadingDialog"});
        QVERIFY(env->server.waitFor("api/importcsv"));
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
        QVERIFY(env->settle());
        QVERIFY(env->console.isEmpty());
        QCOMPARE(env->server.countFor("api/liststudent"), 1);
    }

    void anUnreadableFileSendsNothing() {
        Student* screen = open();
        QVERIFY(screen);
        env->picker.next(PickedFile{"gone.xlsx", files.filePath("gone.xlsx")});
        screen->importExcel();
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/importcsv"), 0);
        QVERIFY(env->console.isEmpty());
    }

    void theFormatPictureClosesWhenTappedOutside() {
        Student* screen = open();
        QVERIFY(screen);
        ui::click(ui::find<QAbstractButton>(screen, "seeFormatButton"));
        Overlay* format = ui::overlay(screen, "formatImport");
        QVERIFY(format);
        const QPixmap picture = ui::find<QLabel>(format, "formatPicture")->pixmap();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() > 400);
        ui::tapOutside(format);
        QVERIFY(ui::waitUntil([&] { return openDialogs(screen).isEmpty(); }));
    }
};

SORVANE_TEST_MAIN(TestStudent)
#include "test_student.moc"
