#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "report/report.h"
#include "test_env.h"
#include "xlsx_reader.h"

namespace {

// Two class rooms share the name "5A"; the later one is id 8.
const char* const kRooms = R"([{"id": 3, "class_room_name": "5A"},
  {"id": 4, "class_room_name": "6B"}, {"id": 8, "class_room_name": "5A"}])";
// Two subjects share the title "Maths"; the later one is id "23".
const char* const kSubjects = R"([
  {"id": "21", "title": "Maths", "score_class_room": "10", "score_activity": "30", "score_exam": "60"},
  {"id": "22", "title": "Lao", "score_class_room": "20", "score_activity": "20", "score_exam": "60"},
  {"id": "23", "title": "Maths", "score_class_room": "5", "score_activity": "35", "score_exam": "60"}])";
const char* const kStudents = R"([
  {"id": 11, "student_code": "ST001", "first_name": "ສົມພອນ", "last_name": "ແກ້ວມະນີ"},
  {"id": 12, "student_code": "ST002", "first_name": "Noy", "last_name": "Phommachanh", "phone": null},
  {"id": 13, "student_code": 1003, "first_name": "Bounmy", "last_name": "Sisouvanh"}])";
// Integers and strings of digits, as the sums may come; student 13 has no activity sum.
const char* const kSumClassRoom = R"({"11": 12, "12": "3", "13": 0})";
const char* const kSumActivity = R"({"11": "7", "12": 9})";
const char* const kSumExam = R"({"11": 5, "12": "10", "13": 2})";

const QString kSumActions[] = {"api/sumscoreclassroom", "api/sumscoreactivity", "api/sumscoreexam"};

const QString kSpin = QStringLiteral("<spinner>");

// What a row shows: texts, with the spinner and marks named.
QList<QStringList> shown(DataTable* table) {
    QList<QStringList> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c) {
            const CellMedia m = table->cellMedia(r, c);
            if (table->column(c).kind != TableColumn::Kind::Media)
                row << table->cellText(r, c);
            else if (m.kind == CellMedia::Kind::Spinner)
                row << kSpin;
            else if (m.kind == CellMedia::Kind::Mark)
                row << "<mark " + m.text + ">";
            else
                row << m.text;
        }
        out << row;
    }
    return out;
}

QStringList column(const QList<QStringList>& rows, int c) {
    QStringList out;
    for (const QStringList& r : rows) out << r.value(c);
    return out;
}

const QList<QStringList> kFull{{"1", "ສົມພອນ ແກ້ວມະນີ", "12", "7", "5", "24"},
                               {"2", "Noy Phommachanh", "3", "9", "10", "22"},
                               {"3", "Bounmy Sisouvanh", "0", "null", "2", "null"}};

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestReport : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir dir;

    Report* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Report;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] { return !screen->classRoomNames().isEmpty(); })) return nullptr;
        return screen;
    }
    DropdownField* classRooms(Report* s) { return ui::find<DropdownField>(s, "classRoomDropdown"); }
    DropdownField* subjects(Report* s) { return ui::find<DropdownField>(s, "subjectDropdown"); }
    void choose(DropdownField* field, int index) {
        QComboBox* combo = field->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    bool loading(Report* s) { return ui::overlay(s, "loadingDialog") != nullptr; }
    bool exportsShown(Report* s) {
        return ui::find<QWidget>(s, "excelButton")->isVisible() &&
               ui::find<QWidget>(s, "pdfButton")->isVisible() &&
               ui::find<QWidget>(s, "printButton")->isVisible();
    }
    bool anyExportShown(Report* s) {
        return ui::find<QWidget>(s, "excelButton")->isVisible() ||
               ui::find<QWidget>(s, "pdfButton")->isVisible() ||
               ui::find<QWidget>(s, "printButton")->isVisible();
    }
    // Opens the screen, chooses the class room "5A" and the subject "Maths"; the table is
    // shown with its students, the sums on their way.
    Report* chosen() {
        Report* screen = open();
        if (!screen) return nullptr;
        choose(classRooms(screen), 0);
        if (!ui::waitUntil(
                [&] { return subjects(screen)->items().size() == 3 && !loading(screen); }))
            return nullptr;
        choose(subjects(screen), 0);
        if (!ui::waitUntil([&] { return screen->table()->rowCount() == 3 && !loading(screen); }))
            return nullptr;
        return screen;
    }
    // A report whose three sums have all arrived.
    Report* complete() {
        Report* screen = chosen();
        if (!screen || !ui::waitUntil([&] { return screen->complete(); })) return nullptr;
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() {
        env = std::make_unique<TestEnv>();
        env->server.on("api/listclassroom", ScriptedReply::json(Json::parse(kRooms)));
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
        env->server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
        env->server.on("api/sumscoreclassroom", ScriptedReply::json(Json::parse(kSumClassRoom)));
        env->server.on("api/sumscoreactivity", ScriptedReply::json(Json::parse(kSumActivity)));
        env->server.on("api/sumscoreexam", ScriptedReply::json(Json::parse(kSumExam)));
    }
    void cleanup() { env.reset(); }

    void anotherClassRoomOffersOnlyItsOwnSubjects() {
        Report* screen = chosen();
        QVERIFY(screen);
        QCOMPARE(screen->selectedSubjectId(), std::optional<Json>(Json("23")));
        env->server.once("api/listsubjectbyclassroom",
                         ScriptedReply::json(Json::parse(
                             R"([{"id": "31", "title": "Art", "score_class_room": "10",
                                  "score_activity": "30", "score_exam": "60"}])")));
        choose(classRooms(screen), 1);
        QVERIFY(ui::waitUntil(
            [&] { return subjects(screen)->items().size() == 1 && !loading(screen); }));
        // Maths is not offered again, and nothing of it is kept.
        QCOMPARE(subjects(screen)->combo()->count(), 1);
        QCOMPARE(subjects(screen)->combo()->itemText(0), QStringLiteral("Art"));
        QCOMPARE(subjects(screen)->value(), QString());
        QCOMPARE(subjects(screen)->combo()->currentIndex(), -1);
        QCOMPARE(screen->selectedSubjectId(), std::nullopt);
        QVERIFY(!screen->table()->isVisible());
    }

    void opensWithTheClassRoomsAndNoTable() {
        Report* screen = open();
        QVERIFY(screen);
        const RecordedRequest r = env->server.last("api/listclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(r.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(classRooms(screen)->items(), (QStringList{"5A", "6B", "5A"}));
        QVERIFY(subjects(screen)->items().isEmpty());
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(!anyExportShown(screen));
        QCOMPARE(env->server.requests().size(), 1);

        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Report Score"));
        QStringList headers;
        for (int i = 0; i < screen->table()->columnCount(); ++i)
            headers << screen->table()->headerText(i);
        QCOMPARE(headers, (QStringList{"No.", "Full name", "Class room score", "Activity score",
                                       "Exam score", "Total score"}));
        QVERIFY(ui::visibleTexts(screen).contains("Choose class room and subject"));
        env->translation.switchLang("lo");
        QCOMPARE(screen->table()->headerText(5), QStringLiteral("ຄະແນນລວມ"));
        // Scores, not the subject screen's weights under the same keys.
        QCOMPARE(screen->table()->headerText(2), QStringLiteral("ຄະແນນຫ້ອງຮຽນ"));
        QCOMPARE(screen->table()->headerText(4), QStringLiteral("ຄະແນນສອບເສັງ"));
    }

    void aFailedClassRoomListSaysSoAndLeavesTheDropDownEmpty() {
        env->server.on("api/listclassroom", ScriptedReply::json(Json{{"id", 3}}));
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Report;
        env->nav()->push(screen);
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty(); }));
        QCOMPARE(env->console, (QStringList{"Wrong List class room"}));
        QVERIFY(classRooms(screen)->items().isEmpty());
        QVERIFY(!screen->table()->isVisible());
    }

    void choosingAClassRoomLoadsItsSubjectsBehindTheLoadingDialog() {
        Report* screen = open();
        QVERIFY(screen);
        env->server.hold("api/listsubjectbyclassroom");
        choose(classRooms(screen), 0);  // the first "5A" of the list
        QVERIFY(loading(screen));
        QVERIFY(env->server.waitFor("api/listsubjectbyclassroom"));
        const RecordedRequest r = env->server.last("api/listsubjectbyclassroom");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(r.value("class_room_id"), QStringLiteral("8"));
        env->server.release("api/listsubjectbyclassroom");
        QVERIFY(ui::waitUntil([&] { return !loading(screen); }));
        QCOMPARE(subjects(screen)->items(), (QStringList{"Maths", "Lao", "Maths"}));

        // A failed list closes the dialog and keeps what the screen had.
        env->server.once("api/listsubjectbyclassroom", ScriptedReply::json({}, 500));
        choose(classRooms(screen), 1);
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty() && !loading(screen); }));
        QCOMPARE(env->console, (QStringList{"Wrong List subject"}));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("4"));
        QVERIFY(subjects(screen)->items().isEmpty());
    }

    void sumsFillInInWhateverOrderTheyArrive_data() {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("class room, activity, exam") << QList<int>{0, 1, 2};
        QTest::newRow("class room, exam, activity") << QList<int>{0, 2, 1};
        QTest::newRow("activity, class room, exam") << QList<int>{1, 0, 2};
        QTest::newRow("activity, exam, class room") << QList<int>{1, 2, 0};
        QTest::newRow("exam, class room, activity") << QList<int>{2, 0, 1};
        QTest::newRow("exam, activity, class room") << QList<int>{2, 1, 0};
    }
    void sumsFillInInWhateverOrderTheyArrive() {
        QFETCH(QList<int>, order);
        for (const QString& a : kSumActions) env->server.hold(a);
        Report* screen = chosen();
        QVERIFY(screen);
        QVERIFY(ui::waitUntil([&] {
            for (const QString& a : kSumActions)
                if (env->server.heldFor(a) != 1) return false;
            return true;
        }));
        // The later "Maths" is sent, and the students go nested, nulls left out.
        QCOMPARE(env->server.last("api/liststudent").value("class_room_id"), QStringLiteral("8"));
        for (const QString& a : kSumActions) {
            const RecordedRequest r = env->server.last(a);
            QStringList expected{"tokenID", "teacher_id"};
            for (int i = 0; i < 3; ++i)
                for (const char* key : {"id", "student_code", "first_name", "last_name"})
                    expected << QStringLiteral("students[%1][%2]").arg(i).arg(key);
            expected << "subject_id";
            QCOMPARE(r.names(), expected);
            QCOMPARE(r.value("students[0][first_name]"), QStringLiteral("ສົມພອນ"));
            QCOMPARE(r.value("students[2][student_code]"), QStringLiteral("1003"));
            QCOMPARE(r.value("subject_id"), QStringLiteral("23"));
        }
        QList<QStringList> rows = shown(screen->table());
        QCOMPARE(column(rows, 0), (QStringList{"1", "2", "3"}));
        for (int c = 2; c < 6; ++c) QCOMPARE(column(rows, c), QStringList(3, kSpin));
        QVERIFY(screen->table()->animating());
        QVERIFY(!anyExportShown(screen));

        QSet<int> arrived;
        for (int sum : order) {
            env->server.release(kSumActions[sum]);
            QVERIFY(ui::waitUntil(
                [&] { return screen->sumState(Report::Sum(sum)) == Report::SumState::Arrived; }));
            arrived.insert(sum);
            rows = shown(screen->table());
            QCOMPARE(column(rows, 0), (QStringList{"1", "2", "3"}));
            for (int s = 0; s < 3; ++s)
                QCOMPARE(column(rows, 2 + s),
                         arrived.contains(s) ? column(kFull, 2 + s) : QStringList(3, kSpin));
            QCOMPARE(column(rows, 5),
                     arrived.size() == 3 ? column(kFull, 5) : QStringList(3, kSpin));
            QCOMPARE(exportsShown(screen), arrived.size() == 3);
        }
        QCOMPARE(shown(screen->table()), kFull);
        // Redrawing numbers from 1 again.
        env->translation.switchLang("en");
        QCOMPARE(shown(screen->table()), kFull);
        QVERIFY(env->console.isEmpty());
    }

    void aFailedSumShowsARetryMarkAndTheRetryFillsItIn_data() {
        QTest::addColumn<int>("sum");
        QTest::addColumn<ScriptedReply>("failure");
        QTest::addColumn<QString>("console");  // the last console line, or "" for none
        QTest::newRow("class room, 500")
            << 0 << ScriptedReply::json({{"error", "x"}}, 500) << "Wrong List sum score class room";
        QTest::newRow("class room, 201 (reports nothing)")
            << 0 << ScriptedReply::json(Json::parse(kSumClassRoom), 201) << "";
        QTest::newRow("activity, dropped connection")
            << 1 << ScriptedReply::networkFailure() << "Wrong List sum score activity";
        QTest::newRow("activity, a list")
            << 1 << ScriptedReply::json(Json::array({1, 2})) << "Wrong List sum score activity";
        QTest::newRow("exam, 500")
            << 2 << ScriptedReply::json({{"error", "x"}}, 500) << "Wrong List sum score exam";
        QTest::newRow("exam, a list (reports nothing)")
            << 2 << ScriptedReply::json(Json::array({1, 2})) << "";
    }
    void aFailedSumShowsARetryMarkAndTheRetryFillsItIn() {
        QFETCH(int, sum);
        QFETCH(ScriptedReply, failure);
        QFETCH(QString, console);
        // Standing replies: the network stack may send a request again on a dropped connection.
        env->server.on(kSumActions[sum], failure);
        Report* screen = chosen();
        QVERIFY(screen);
        const auto which = Report::Sum(sum);
        QVERIFY(ui::waitUntil([&] {
            return screen->sumState(which) == Report::SumState::Failed &&
                   screen->sumState(Report::Sum((sum + 1) % 3)) == Report::SumState::Arrived &&
                   screen->sumState(Report::Sum((sum + 2) % 3)) == Report::SumState::Arrived;
        }));
        QList<QStringList> rows = shown(screen->table());
        QCOMPARE(column(rows, 2 + sum), QStringList(3, "<mark ລອງໃໝ່>"));
        // No total is made of two parts, and no spinner claims that one is coming.
        QCOMPARE(column(rows, 5), QStringList(3, QString()));
        QCOMPARE(column(rows, 0), (QStringList{"1", "2", "3"}));
        QVERIFY(!anyExportShown(screen));
        // Nothing spins once nothing is on its way.
        QVERIFY(ui::waitUntil([&] { return !screen->table()->animating(); }));
        if (console.isEmpty()) {
            QVERIFY(env->console.isEmpty());
        } else {
            QCOMPARE(env->console.last(), console);
            // The exam sum writes the error's response first.
            QCOMPARE(env->console.size(), sum == 2 ? 2 : 1);
        }
        env->translation.switchLang("en");
        QCOMPARE(screen->table()->cellMedia(1, 2 + sum).text, QStringLiteral("Retry"));
        // A screen reader reads the mark, and tells the key that presses it.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(screen->table());
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface* mark = table->tableInterface()->cellAt(1, 2 + sum);
        QVERIFY(mark);
        QCOMPARE(mark->text(QAccessible::Name), QStringLiteral("Retry"));
        QCOMPARE(mark->text(QAccessible::Description), QStringLiteral("Press Enter"));

        const QList<const char*> good{kSumClassRoom, kSumActivity, kSumExam};
        env->server.on(kSumActions[sum], ScriptedReply::json(Json::parse(good[sum])));
        env->server.hold(kSumActions[sum]);
        const int sent = env->server.countFor(kSumActions[sum]);
        ui::clickCell(screen->table(), 1, 2 + sum);
        QVERIFY(env->server.waitFor(kSumActions[sum], sent + 1));
        QCOMPARE(env->server.last(kSumActions[sum]).value("subject_id"), QStringLiteral("23"));
        QCOMPARE(env->server.last(kSumActions[sum]).value("students[1][id]"), QStringLiteral("12"));
        rows = shown(screen->table());
        QCOMPARE(column(rows, 2 + sum), QStringList(3, kSpin));
        QCOMPARE(column(rows, 5), QStringList(3, kSpin));
        env->server.release(kSumActions[sum]);
        QVERIFY(ui::waitUntil([&] { return screen->complete(); }));
        QCOMPARE(shown(screen->table()), kFull);
        QVERIFY(exportsShown(screen));
        // An arrived score is no retry target.
        QVERIFY(screen->table()->actionRect(1, 2 + sum).isEmpty());
        QVERIFY(!screen->table()->activate(1, 2 + sum));
        // Only the failed sum was sent again.
        QCOMPARE(env->server.countFor(kSumActions[sum]), sent + 1);
        for (int s = 0; s < 3; ++s)
            if (s != sum) QCOMPARE(env->server.countFor(kSumActions[s]), 1);
    }

    void sumsOfAnEarlierSubjectNeverFillTheTable() {
        // The first choice's class-room sum comes late, after the teacher chose again.
        env->server.once(
            "api/sumscoreclassroom",
            ScriptedReply::json(Json::parse(R"({"11": 99, "12": 99, "13": 99})")).heldBack());
        Report* screen = chosen();
        QVERIFY(screen);
        choose(subjects(screen), 1);  // "Lao"
        QVERIFY(ui::waitUntil([&] { return env->server.countFor("api/sumscoreclassroom") == 2; }));
        QCOMPARE(env->server.last("api/sumscoreclassroom").value("subject_id"),
                 QStringLiteral("22"));
        QVERIFY(ui::waitUntil([&] { return screen->complete(); }));
        QVERIFY(env->server.releaseOne("api/sumscoreclassroom"));
        QVERIFY(env->settle());  // the late answer has been handled
        QCOMPARE(shown(screen->table()), kFull);
    }

    void anotherClassRoomHidesTheTableAtOnce() {
        Report* screen = complete();
        QVERIFY(screen);
        QVERIFY(screen->table()->isVisible());
        env->server.hold("api/listsubjectbyclassroom");
        choose(classRooms(screen), 1);  // "6B"
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(!anyExportShown(screen));
        QVERIFY(!ui::visibleTexts(screen).contains(QStringLiteral("ລາຍຊື່ນັກຮຽນ")));
        env->server.release("api/listsubjectbyclassroom");
        QVERIFY(ui::waitUntil([&] { return !loading(screen); }));

        env->server.once("api/liststudent",
                         ScriptedReply::json(Json::parse(
                             R"([{"id": 21, "first_name": "Kham", "last_name": "Vong"}])")));
        env->server.on("api/sumscoreclassroom", ScriptedReply::json(Json{{"21", 4}}));
        env->server.on("api/sumscoreactivity", ScriptedReply::json(Json{{"21", "6"}}));
        env->server.on("api/sumscoreexam", ScriptedReply::json(Json{{"21", 30}}));
        choose(subjects(screen), 1);
        QVERIFY(ui::waitUntil([&] { return screen->complete(); }));
        QCOMPARE(env->server.last("api/liststudent").value("class_room_id"), QStringLiteral("4"));
        QCOMPARE(shown(screen->table()),
                 (QList<QStringList>{{"1", "Kham Vong", "4", "6", "30", "40"}}));
        QVERIFY(ui::visibleTexts(screen).contains(QStringLiteral("ລາຍຊື່ນັກຮຽນ")));
    }

    void aFailedStudentListLeavesNoTableAndSendsNoSums() {
        env->server.on("api/liststudent", ScriptedReply::networkFailure());
        Report* screen = open();
        QVERIFY(screen);
        choose(classRooms(screen), 1);
        QVERIFY(ui::waitUntil(
            [&] { return subjects(screen)->items().size() == 3 && !loading(screen); }));
        choose(subjects(screen), 0);
        QVERIFY(ui::waitUntil([&] { return !env->console.isEmpty() && !loading(screen); }));
        QCOMPARE(env->console, (QStringList{"Wrong List Student"}));
        QVERIFY(!screen->table()->isVisible());
        QVERIFY(env->settle());
        for (const QString& a : kSumActions) QCOMPARE(env->server.countFor(a), 0);
    }

    void scoreGPAAddsIntegersAndDigitStrings_data() {
        QTest::addColumn<Json>("a");
        QTest::addColumn<Json>("b");
        QTest::addColumn<Json>("c");
        QTest::addColumn<QString>("total");
        QTest::newRow("integer, digits, integer") << Json(12) << Json("7") << Json(5) << "24";
        QTest::newRow("all zero") << Json(0) << Json("0") << Json(0) << "0";
        QTest::newRow("a missing student") << Json(12) << Json() << Json(5) << "null";
        QTest::newRow("not a number") << Json("ten") << Json(1) << Json(1) << "null";
        QTest::newRow("a fraction") << Json(2.5) << Json(1) << Json(1) << "null";
    }
    void scoreGPAAddsIntegersAndDigitStrings() {
        QFETCH(Json, a);
        QFETCH(Json, b);
        QFETCH(Json, c);
        QFETCH(QString, total);
        QCOMPARE(Report::scoreGPA(a, b, c), total);
    }

    void theReportIsSavedAndPrintedAsShown() {
        env->clock.set(QDateTime(QDate(2026, 12, 24), QTime(9, 30)));
        Report* screen = complete();
        QVERIFY(screen);
        QVERIFY(exportsShown(screen));

        // The dialog offers a name; a path chosen without the suffix gets it.
        const QString xlsxPath = dir.filePath("report");
        env->savePicker.next(xlsxPath);
        ui::click(ui::find<QPushButton>(screen, "excelButton"));
        QCOMPARE(env->savePicker.suggested.last(),
                 QStringLiteral("ລາຍງານຄະແນນ 5A Maths 2026-12-24.xlsx"));
        QCOMPARE(env->savePicker.filters.last(), QStringLiteral("ໄຟລ໌ Excel (*.xlsx)"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "alertDone") != nullptr; }));
        ui::overlay(screen, "alertDone")->dismiss();
        QString error;
        const xlsx::Sheet sheet = xlsx::read(xlsxPath + ".xlsx", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheet.text(0, 0), QStringLiteral("ລາຍງານຄະແນນ"));
        QCOMPARE(sheet.text(1, 2), QStringLiteral("5A"));
        QCOMPARE(sheet.text(2, 2), QStringLiteral("Maths"));
        QCOMPARE(sheet.text(3, 2), QStringLiteral("24/12/2026"));
        // The weights of the chosen (the later) "Maths".
        QCOMPARE(sheet.number(4, 2), 5.0);
        QCOMPARE(sheet.number(5, 2), 35.0);
        QCOMPARE(sheet.number(6, 2), 60.0);
        QCOMPARE(sheet.text(8, 5), QStringLiteral("ຄະແນນລວມ"));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 6; ++c) {
                const QString want = kFull[r][c];
                bool isNumber = false;
                const double n = want.toDouble(&isNumber);
                QCOMPARE(sheet.isNumber(9 + r, c), isNumber);
                if (isNumber)
                    QCOMPARE(sheet.number(9 + r, c), n);
                else
                    QCOMPARE(sheet.text(9 + r, c), want);
            }
        }

        // A cancelled dialog saves nothing and says nothing.
        env->savePicker.next(std::nullopt);
        ui::click(ui::find<QPushButton>(screen, "pdfButton"));
        QCOMPARE(env->savePicker.suggested.last(),
                 QStringLiteral("ລາຍງານຄະແນນ 5A Maths 2026-12-24.pdf"));
        QVERIFY(ui::overlays(screen).isEmpty());

        const QString pdfPath = dir.filePath("report.pdf");
        env->savePicker.next(pdfPath);
        ui::click(ui::find<QPushButton>(screen, "pdfButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "alertDone") != nullptr; }));
        ui::overlay(screen, "alertDone")->dismiss();
        QString text = runTool("pdftotext", {pdfPath, "-"});
        QVERIFY2(text.contains("Noy Phommachanh") && text.contains("Bounmy Sisouvanh"),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ໜ້າ 1 ຈາກ 1")));

        // Printing goes through the print dialog; here it prints to a PDF file.
        env->printDialog.outputFile = dir.filePath("printed.pdf");
        ui::click(ui::find<QPushButton>(screen, "printButton"));
        QCOMPARE(env->printDialog.asked, 1);
        QCOMPARE(env->printDialog.docName, QStringLiteral("ລາຍງານຄະແນນ 5A Maths 2026-12-24.pdf"));
        text = runTool("pdftotext", {env->printDialog.outputFile, "-"});
        QVERIFY2(text.contains("Noy Phommachanh"), qPrintable(text));
        QVERIFY(ui::overlays(screen).isEmpty());

        // A file that cannot be written is reported, not claimed as saved.
        env->savePicker.next(dir.filePath("no such folder/report.xlsx"));
        ui::click(ui::find<QPushButton>(screen, "excelButton"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "fileError") != nullptr; }));
        QVERIFY(ui::overlay(screen, "alertDone") == nullptr);
        QCOMPARE(env->console.size(), 1);
        QVERIFY(env->console.last().startsWith("Wrong save report: "));
    }
};

SORVANE_TEST_MAIN(TestReport)
#include "test_report.moc"
