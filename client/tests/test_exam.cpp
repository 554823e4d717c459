#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "common/app_bar.h"
#include "common/data_table.h"
#include "common/form.h"
#include "common/notices.h"
#include "exam/date_time_field.h"
#include "exam/exam.h"
#include "exam/exam_code.h"
#include "exam/question.h"
#include "test_env.h"

namespace {

// Two class rooms share the name "5A"; the later one is id 8.
const char* const kRooms = R"([{"id": 3, "class_room_name": "5A", "count_student": 30},
                               {"id": 4, "class_room_name": "6B", "count_student": 12},
                               {"id": 8, "class_room_name": "5A", "count_student": 0}])";
// Two subjects share the title "Maths"; the later one is id "25".
const char* const kSubjects = R"([
  {"id": "21", "title": "Maths", "score_class_room": "20", "score_activity": "30", "score_exam": "50",
   "classRoom": {"id": 8, "class_room_name": "5A", "count_student": 0}},
  {"id": "22", "title": "Physics", "score_class_room": "20", "score_activity": "30", "score_exam": "50",
   "classRoom": {"id": 8, "class_room_name": "5A", "count_student": 0}},
  {"id": "25", "title": "Maths", "score_class_room": "20", "score_activity": "30", "score_exam": "50",
   "classRoom": {"id": 8, "class_room_name": "5A", "count_student": 0}}])";
// The first ends at 09:30 on the test's day, the second ended days before.
const char* const kExamRooms = R"([
  {"id": "41", "subject_id": "21", "start_time": "2024-03-05 08:00:00", "end_time": "2024-03-05 09:30:00",
   "url_answer": "O0lI1aB7xQ", "time_answer": "90",
   "subject": {"id": "21", "title": "Maths", "classRoom": {"id": 8, "class_room_name": "5A"}}},
  {"id": "40", "subject_id": "22", "start_time": "2024-03-01 13:00:00", "end_time": "2024-03-01 14:00:00",
   "url_answer": "Zz9Kq2mW0o", "time_answer": "60",
   "subject": {"id": "22", "title": "Physics", "classRoom": {"id": 4, "class_room_name": "6B"}}}])";

const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 30));

Json examRooms() { return Json::parse(kExamRooms); }

// The code that FakeRandom draws for these ten values.
QString codeFor(std::initializer_list<int> values) {
    QString code;
    for (int v : values) code += QLatin1Char(examcode::kAlphabet[v % 62]);
    return code;
}

}  // namespace

class TestExam : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    Exam* open() {
        env->loggedIn(7, "tok-123");
        env->startApp();
        auto* screen = new Exam;
        env->nav()->push(screen);
        if (!ui::waitUntil([&] {
                return !screen->classRoomNames().isEmpty() && screen->table()->rowCount() == 2;
            }))
            return nullptr;
        return screen;
    }
    DropdownField* dropdown(Exam* s, const char* name) { return ui::find<DropdownField>(s, name); }
    void choose(Exam* s, const char* name, int index) {
        QComboBox* combo = dropdown(s, name)->combo();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    DateTimeField* start(Exam* s) { return ui::find<DateTimeField>(s, "startField"); }
    DateTimeField* end(Exam* s) { return ui::find<DateTimeField>(s, "endField"); }
    QAbstractButton* button(Exam* s) { return ui::find<QAbstractButton>(s, "examButton"); }
    // A cell's action as a screen reader finds it: by its name in the cell's hint
    // ("1: Delete, 2: Edit, 3: Results") in the language shown.
    struct RowAction {
        DataTable* table = nullptr;
        int row = 0;
        int column = 0;
        int action = -1;  // the index the table presses it by
        explicit operator bool() const { return action >= 0; }
        bool operator!=(std::nullptr_t) const { return action >= 0; }
    };
    RowAction rowButton(Exam* s, int row, int column, const char* name) {
        RowAction found{s->table(), row, column, -1};
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(s->table());
        // Qt tells the table's interface of a reload only while a screen reader runs; the
        // cells read here must be the rows of now, as the screen reader's would be.
        if (t && t->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(s->table(),
                                                   QAccessibleTableModelChangeEvent::ModelReset);
            t->tableInterface()->modelChange(&reset);
        }
        QAccessibleInterface* cell =
            t && t->tableInterface() ? t->tableInterface()->cellAt(row, column) : nullptr;
        if (!cell) return found;
        const QStringList hint = cell->text(QAccessible::Description).split(QStringLiteral(", "));
        const QList<int> offered = s->table()->offeredActions(row, column);
        for (int k = 0; k < hint.size() && k < offered.size(); ++k)
            if (hint.at(k) == QString::number(k + 1) + QStringLiteral(": ") + tx(name, "action"))
                found.action = offered.at(k);
        return found;
    }
    void click(const RowAction& a) {
        QVERIFY2(a, "no such action in that cell");
        ui::clickCell(a.table, a.row, a.column, a.action);
    }
    bool loadingShown(Exam* s) { return ui::overlay(s, "loadingDialog") != nullptr; }
    // A class room and a subject chosen, and the subjects loaded.
    void chooseMaths(Exam* s) {
        choose(s, "classRoomDropdown", 0);
        QVERIFY(ui::waitUntil([&] { return s->subjectTitles().size() == 3 && !loadingShown(s); }));
        choose(s, "subjectDropdown", 0);  // the first "Maths"
    }
    void fillTimes(Exam* s) {
        start(s)->pickDate(QDate(2024, 3, 5));
        start(s)->pickTime(QTime(8, 0));
        end(s)->pickDate(QDate(2024, 3, 5));
        end(s)->pickTime(QTime(9, 30));
    }

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnv>();
        env->clock.set(kNow);
        env->server.on("api/listclassroom", ScriptedReply::json(Json::parse(kRooms)));
        env->server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
        env->server.on("api/listexam", ScriptedReply::json(examRooms()));
    }
    void cleanup() { env.reset(); }

    void opensWithACodeAndTheUnfilteredList() {
        env->random.push({0, 1, 2, 3, 52, 61, 17, 30, 44, 9});
        Exam* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->examCode(), QStringLiteral("AaBb10iPWe"));
        QCOMPARE(env->server.last("api/listclassroom").names(),
                 (QStringList{"tokenID", "teacher_id"}));
        const RecordedRequest list = env->server.last("api/listexam");
        QCOMPARE(list.names(), (QStringList{"tokenID", "teacher_id"}));
        QCOMPARE(list.value("teacher_id"), QStringLiteral("7"));
        QCOMPARE(dropdown(screen, "classRoomDropdown")->items(), (QStringList{"5A", "6B", "5A"}));
        QCOMPARE(
            ui::rows(screen->table()),
            (QList<QStringList>{{"5A", "Maths", "2024-03-05", " 08:00 - 09:30", "", "", ""},
                                {"6B", "Physics", "2024-03-01", " 13:00 - 14:00", "", "", ""}}));
        QCOMPARE(screen->table()->accessibleText(0, 4), QStringLiteral("O0lI1aB7xQ"));
        QCOMPARE(screen->table()->column(4).leadingFont.family(), QStringLiteral("Inconsolata"));
        env->translation.switchLang("en");
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Class exam"));
        QStringList headers;
        for (int i = 0; i < screen->table()->columnCount(); ++i)
            headers << screen->table()->headerText(i);
        QCOMPARE(headers, (QStringList{"Class room", "Subject", "Exam date", "Exam time",
                                       "Exam code", "Question", ""}));
        QCOMPARE(button(screen)->text(), QStringLiteral("Create exam room"));
        QVERIFY(env->console.isEmpty());
    }

    void codesAreTenCharactersOfTheAlphabet() {
        QCOMPARE(QString::fromLatin1(examcode::kAlphabet),
                 QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890"));
        FakeRandom fake;
        fake.push({61, 60, 51, 50, 0, 25, 26, 35, 52, 7});
        QCOMPARE(examcode::generate(fake), QStringLiteral("09zZAmNr1d"));
        // The platform's source: every character from the alphabet, and every value seen.
        RandomSource system;
        QSet<QString> codes;
        QSet<QChar> seen;
        for (int i = 0; i < 400; ++i) {
            const QString code = examcode::generate(system);
            QCOMPARE(code.size(), 10);
            for (QChar c : code) {
                QVERIFY2(QByteArray(examcode::kAlphabet).contains(char(c.toLatin1())),
                         qPrintable(code));
                seen.insert(c);
            }
            codes.insert(code);
        }
        QCOMPARE(codes.size(), 400);
        QCOMPARE(seen.size(), 62);
    }

    void totalTimeFollowsThePickedTimes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ninety") << "2024-03-05 08:00"
                                << "2024-03-05 09:30"
                                << "90" << true;
        QTest::newRow("equal") << "2024-03-05 08:00"
                               << "2024-03-05 08:00"
                               << "0" << false;
        QTest::newRow("one") << "2024-03-05 08:00"
                             << "2024-03-05 08:01"
                             << "1" << true;
        QTest::newRow("end first") << "2024-03-05 08:00"
                                   << "2024-03-05 07:30"
                                   << "-30" << false;
        QTest::newRow("seconds cut") << "2024-03-05 08:00:00"
                                     << "2024-03-05 09:29:59"
                                     << "89" << true;
        QTest::newRow("across midnight") << "2024-03-05 23:30"
                                         << "2024-03-06 00:45"
                                         << "75" << true;
    }
    void totalTimeFollowsThePickedTimes() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, total);
        QFETCH(bool, accepted);
        Exam* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        start(screen)->setText(from);
        end(screen)->setText(to);
        QCOMPARE(screen->totalTime(), total);
        ui::click(button(screen));
        auto* field = ui::find<TextField>(screen, "totalTime");
        QCOMPARE(
            field->errorText(),
            accepted ? QString() : QStringLiteral("The end time must be after the start time"));
    }

    void thePickersComposeTheValue() {
        Exam* screen = open();
        QVERIFY(screen);
        DateTimeField* f = start(screen);
        QCOMPARE(f->value(), QString());
        f->pickTime(QTime(8, 5, 30));
        QCOMPARE(f->value(), QStringLiteral("08:05"));
        // A time alone is no date-time: the total stays as it was.
        QCOMPARE(screen->totalTime(), QString());
        f->pickDate(QDate(2024, 3, 5));
        QCOMPARE(f->value(), QStringLiteral("2024-03-05 08:05"));
        QCOMPARE(f->dateButton()->text(), QStringLiteral("5 ມີນາ 2024"));
        env->translation.switchLang("en");
        QCOMPARE(f->dateButton()->text(), QStringLiteral("5 March 2024"));
        QCOMPARE(f->timeButton()->text(), QStringLiteral("08:05"));

        // The calendar offers 2000-01-01 to 2100-01-01 and closes on a choice.
        env->translation.switchLang("lo");
        Overlay* calendar = f->openCalendar();
        auto* widget = calendar->findChild<QCalendarWidget*>("calendar");
        QCOMPARE(widget->minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(widget->maximumDate(), QDate(2100, 1, 1));
        QCOMPARE(widget->locale().monthName(3), QLocale(QLocale::Lao).monthName(3));
        Q_EMIT widget->clicked(QDate(2030, 12, 31));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "calendarDialog") == nullptr; }));
        QCOMPARE(f->value(), QStringLiteral("2030-12-31 08:05"));
        f->pickDate(QDate(1999, 12, 31));  // outside the calendar: refused
        QCOMPARE(f->value(), QStringLiteral("2030-12-31 08:05"));

        // The clock is on 24 hours.
        Overlay* clock = f->openClock();
        auto* edit = clock->findChild<QTimeEdit*>("clock");
        QCOMPARE(edit->displayFormat(), QStringLiteral("HH:mm"));
        edit->setTime(QTime(17, 45));
        ui::click(clock->findChild<QAbstractButton*>("clockOk"));
        QCOMPARE(f->value(), QStringLiteral("2030-12-31 17:45"));

        // Enter accepts the time as OK does; Escape leaves the value as it was.
        clock = f->openClock();
        edit = clock->findChild<QTimeEdit*>("clock");
        edit->setTime(QTime(6, 15));
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "clockDialog") == nullptr; }));
        QCOMPARE(f->value(), QStringLiteral("2030-12-31 17:45"));
        clock = f->openClock();
        edit = clock->findChild<QTimeEdit*>("clock");
        edit->setTime(QTime(6, 15));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f->value(), QStringLiteral("2030-12-31 06:15"));
        QVERIFY(ui::waitUntil([&] { return ui::overlay(screen, "clockDialog") == nullptr; }));
    }

    void anEmptyFormIsRefusedAndNothingIsSent() {
        Exam* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        start(screen)->pickDate(QDate(2024, 3, 5));  // a date without a time is too short
        ui::click(button(screen));
        QCOMPARE(dropdown(screen, "classRoomDropdown")->errorText(),
                 QStringLiteral("Please select class room"));
        QCOMPARE(dropdown(screen, "subjectDropdown")->errorText(),
                 QStringLiteral("Please select subject"));
        QCOMPARE(start(screen)->errorText(), QStringLiteral("Please select start date and time"));
        QCOMPARE(end(screen)->errorText(), QStringLiteral("Please select end date and time"));
        QCOMPARE(ui::find<TextField>(screen, "totalTime")->errorText(),
                 QStringLiteral("The end time must be after the start time"));
        // The keys keep their double blank; only the English table cleans it.
        env->translation.switchLang("lo");
        QCOMPARE(start(screen)->errorText(), QStringLiteral("ກະລຸນາເລືອກວັນທີ ແລະ ເວລາເລີ່ມ"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/createexam"), 0);

        // Completing the start drops its message; the end, still empty, keeps its own.
        start(screen)->pickTime(QTime(8, 0));
        QCOMPARE(start(screen)->errorText(), QString());
        QVERIFY(!start(screen)->dateButton()->property("invalid").toBool());
        QVERIFY(!end(screen)->errorText().isEmpty());

        // A message under one field of a row leaves its neighbour where it was.
        end(screen)->pickDate(QDate(2024, 3, 5));
        end(screen)->pickTime(QTime(9, 0));
        start(screen)->clear();
        ui::click(button(screen));
        QVERIFY(!start(screen)->errorText().isEmpty());
        QCOMPARE(end(screen)->errorText(), QString());
        QCoreApplication::processEvents();
        QCOMPARE(end(screen)->dateButton()->mapTo(screen, QPoint()).y(),
                 start(screen)->dateButton()->mapTo(screen, QPoint()).y());
    }

    void creatingSendsTheFormAndOpensTheQuestionEditor() {
        env->random.push({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        Exam* screen = open();
        QVERIFY(screen);
        env->server.once("api/listsubjectbyclassroom",
                         ScriptedReply::json(Json::parse(kSubjects)).after(100));
        choose(screen, "classRoomDropdown", 0);
        QVERIFY(loadingShown(screen));
        QVERIFY(ui::waitUntil([&] { return screen->subjectTitles().size() == 3; }));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        const RecordedRequest subjects = env->server.last("api/listsubjectbyclassroom");
        QCOMPARE(subjects.names(), (QStringList{"tokenID", "teacher_id", "class_room_id"}));
        QCOMPARE(subjects.value("class_room_id"), QStringLiteral("8"));  // the later "5A"
        choose(screen, "subjectDropdown", 0);
        fillTimes(screen);
        QCOMPARE(screen->totalTime(), QStringLiteral("90"));

        Json created = examRooms().at(0);
        created["id"] = "42";
        created["url_answer"] = "AaBbCcDdEe";
        env->server.once("api/createexam", ScriptedReply::json(created));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/createexam"));
        const RecordedRequest r = env->server.last("api/createexam");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "start_date",
                                         "end_date", "url_answer", "time_answer"}));
        QCOMPARE(r.value("subject_id"), QStringLiteral("25"));  // the later "Maths"
        QCOMPARE(r.value("start_date"), QStringLiteral("2024-03-05 08:00"));
        QCOMPARE(r.value("end_date"), QStringLiteral("2024-03-05 09:30"));
        QCOMPARE(r.value("url_answer"), QStringLiteral("AaBbCcDdEe"));
        QCOMPARE(r.value("time_answer"), QStringLiteral("90"));
        QVERIFY(!loadingShown(screen));  // create runs without the loading dialog

        QVERIFY(ui::waitUntil([&] { return env->top<Question>() != nullptr; }));
        QVERIFY(env->server.waitFor("api/listexam", 2));
        QCOMPARE(env->server.last("api/listexam").value("subject_id"), QStringLiteral("25"));
        Question* editor = env->top<Question>();
        env->translation.switchLang("en");
        QCOMPARE(editor->headerText(),
                 QStringLiteral("Class Room: 5A, Subject: Maths, Exam Code: AaBbCcDdEe"));
        QVERIFY(env->server.waitFor("api/listquestion"));
        QCOMPARE(env->server.last("api/listquestion").value("exam_id"), QStringLiteral("42"));

        // Back on the exam rooms, the form still holds what was sent, its code included.
        env->nav()->pop();
        QCOMPARE(env->top<Exam>(), screen);
        QCOMPARE(screen->examCode(), QStringLiteral("AaBbCcDdEe"));
        QCOMPARE(screen->totalTime(), QStringLiteral("90"));
        QCOMPARE(start(screen)->value(), QStringLiteral("2024-03-05 08:00"));
        QCOMPARE(dropdown(screen, "subjectDropdown")->value(), QStringLiteral("Maths"));
        QCOMPARE(screen->editingId(), 0);
        QVERIFY(ui::overlays(screen).isEmpty());  // no alert after a create
    }

    void aTakenCodeIsReplacedSoThatTheNextPressCanSucceed() {
        env->random.push({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        Exam* screen = open();
        QVERIFY(screen);
        chooseMaths(screen);
        fillTimes(screen);
        QCOMPARE(screen->examCode(), codeFor({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        env->random.push({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
        env->server.once("api/createexam",
                         ScriptedReply::json({{"error", "That exam code is already in use."},
                                              {"code", "exam_code_taken"}},
                                             409));
        ui::click(button(screen));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong Create Exam"}; }));
        QCOMPARE(screen->examCode(), codeFor({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
        QCOMPARE(start(screen)->value(), QStringLiteral("2024-03-05 08:00"));

        Json created = examRooms().at(0);
        created["id"] = "42";
        env->server.once("api/createexam", ScriptedReply::json(created));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/createexam", 2));
        QCOMPARE(env->server.last("api/createexam").value("url_answer"),
                 codeFor({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
        QVERIFY(ui::waitUntil([&] { return env->top<Question>() != nullptr; }));
    }

    void aDoubleClickCreatesOneExamRoom() {
        Exam* screen = open();
        QVERIFY(screen);
        chooseMaths(screen);
        fillTimes(screen);
        env->server.once("api/createexam", ScriptedReply::json(examRooms().at(0)).after(100));
        QAbstractButton* b = button(screen);
        const QPointF at = QRectF(b->rect()).center();
        for (quint64 ms : {5'000'000ULL, 5'000'120ULL}) {
            QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            press.setTimestamp(ms);
            QApplication::sendEvent(b, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            release.setTimestamp(ms + 40);
            QApplication::sendEvent(b, &release);
        }
        QVERIFY(ui::waitUntil([&] { return env->top<Question>() != nullptr; }));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/createexam"), 1);
    }

    // The subject chosen for the former class room is dropped: the form asks for one of
    // the new class room's subjects instead of sending none.
    void aSubjectOfTheFormerClassRoomIsNoLongerChosen_data() {
        QTest::addColumn<QString>("subjects");
        QTest::newRow("no subjects") << QStringLiteral("[]");
        QTest::newRow("other subjects") << QStringLiteral(R"([{"id": "31", "title": "Art"}])");
    }
    void aSubjectOfTheFormerClassRoomIsNoLongerChosen() {
        QFETCH(QString, subjects);
        Exam* screen = open();
        QVERIFY(screen);
        chooseMaths(screen);
        fillTimes(screen);
        const Json list = Json::parse(subjects.toStdString());
        env->server.once("api/listsubjectbyclassroom", ScriptedReply::json(list));
        choose(screen, "classRoomDropdown", 1);
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QCOMPARE(env->server.last("api/listsubjectbyclassroom").value("class_room_id"),
                 QStringLiteral("4"));
        DropdownField* subject = dropdown(screen, "subjectDropdown");
        QCOMPARE(subject->value(), QString());
        QCOMPARE(subject->combo()->count(), int(list.size()));
        QCOMPARE(subject->combo()->currentIndex(), -1);
        env->translation.switchLang("en");
        ui::click(button(screen));
        // The message is the press refused before anything is sent.
        QCOMPARE(subject->errorText(), QStringLiteral("Please select subject"));
        QCOMPARE(dropdown(screen, "classRoomDropdown")->errorText(), QString());
        QCOMPARE(env->server.countFor("api/createexam"), 0);
    }

    void rowActionsDependOnTheEndTime_data() {
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<bool>("open");
        QTest::newRow("61 s ahead") << 61 << true;
        QTest::newRow("59 s ahead") << 59 << false;
        QTest::newRow("ended") << -3600 << false;
    }
    void rowActionsDependOnTheEndTime() {
        QFETCH(int, secondsAhead);
        QFETCH(bool, open);
        env->clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 30)).addSecs(-secondsAhead));
        Exam* screen = this->open();
        QVERIFY(screen);
        QCOMPARE(rowButton(screen, 0, 6, "Delete") != nullptr, open);
        QCOMPARE(rowButton(screen, 0, 6, "Edit") != nullptr, open);
        QCOMPARE(rowButton(screen, 0, 6, "Duplicate") != nullptr, !open);
        QVERIFY(rowButton(screen, 1, 6, "Duplicate"));
        QVERIFY(!rowButton(screen, 1, 6, "Edit"));
    }

    // The header cells are centred and bold, whatever their column's alignment.
    void headerCellsAreCentredAndBold() {
        Exam* screen = open();
        QVERIFY(screen);
        QHeaderView* header = screen->table()->horizontalHeader();
        QVERIFY(header->font().bold());
        for (int c = 0; c < screen->table()->columnCount(); ++c) {
            const int align = screen->table()
                                  ->model()
                                  ->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)
                                  .toInt();
            QCOMPARE(align & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        }
    }

    // A screen left open past a room's end: edit and delete go when it stops being open.
    void rowActionsChangeWhenTheEndPasses() {
        env->clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 27)));
        Exam* screen = open();
        QVERIFY(screen);
        QVERIFY(rowButton(screen, 0, 6, "Edit"));
        env->clock.advance(2 * 60 * 1000);  // 09:29:00, a whole minute left
        QVERIFY(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(rowButton(screen, 0, 6, "Edit"));
        QVERIFY(!rowButton(screen, 0, 6, "Duplicate"));
        env->clock.advance(1);
        QVERIFY(!rowButton(screen, 0, 6, "Delete"));
        QVERIFY(!rowButton(screen, 0, 6, "Edit"));
        QVERIFY(rowButton(screen, 0, 6, "Duplicate"));
        QVERIFY(rowButton(screen, 1, 6, "Duplicate"));
    }

    // Delete, then Undo at once on a slow server: the delete's reload answers last.
    void onlyTheLatestListIsApplied() {
        Exam* screen = open();
        QVERIFY(screen);
        env->server.once("api/deleteexam", ScriptedReply::json(examRooms().at(0)));
        env->server.once("api/listexam",
                         ScriptedReply::json(Json::array({examRooms().at(1)})).heldBack());
        env->server.once("api/restore", ScriptedReply::json(examRooms().at(0)));
        env->server.once("api/listexam", ScriptedReply::json(examRooms()));
        click(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(env->server.waitFor("api/listexam", 2));
        auto* undo = ui::find<QAbstractButton>(env->app()->notices(), "noticeAction");
        QVERIFY(undo);
        ui::click(undo);
        QVERIFY(env->server.waitFor("api/listexam", 3));
        // The restore's list has come; only the delete's is still on its way.
        QVERIFY(ui::waitUntil([&] {
            return screen->findChildren<QObject*>("pendingReply", Qt::FindDirectChildrenOnly)
                       .size() == 1;
        }));
        QVERIFY(env->server.releaseOne("api/listexam"));
        QVERIFY(ui::waitUntil([&] { return ui::allAnswered(screen); }));
        QCOMPARE(screen->table()->rowCount(), 2);
        QCOMPARE(screen->listExam(), examRooms());
    }

    void editingSendsTheStoredTimesBackAndResetsAfterwards() {
        Exam* screen = open();
        QVERIFY(screen);
        env->random.push({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
        env->server.once("api/listsubjectbyclassroom",
                         ScriptedReply::json(Json::parse(kSubjects)).after(100));
        click(rowButton(screen, 0, 6, "Edit"));
        QVERIFY(loadingShown(screen));
        QCOMPARE(screen->editingId(), 41);
        QCOMPARE(dropdown(screen, "classRoomDropdown")->value(), QStringLiteral("5A"));
        QCOMPARE(dropdown(screen, "subjectDropdown")->value(), QStringLiteral("Maths"));
        QCOMPARE(start(screen)->value(), QStringLiteral("2024-03-05 08:00:00"));
        QCOMPARE(end(screen)->value(), QStringLiteral("2024-03-05 09:30:00"));
        QCOMPARE(screen->examCode(), QStringLiteral("O0lI1aB7xQ"));
        QCOMPARE(screen->totalTime(), QStringLiteral("90"));
        env->translation.switchLang("en");
        QCOMPARE(button(screen)->text(), QStringLiteral("Edit Exam"));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));

        // A failed edit keeps the form and stays editing.
        env->server.once("api/editexam", ScriptedReply::json({{"error", "taken"}}, 409));
        ui::click(button(screen));
        QVERIFY(loadingShown(screen));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong Edit Exam.!"}; }));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QCOMPARE(screen->editingId(), 41);
        QCOMPARE(screen->examCode(), QStringLiteral("O0lI1aB7xQ"));

        // A reply without a body changes nothing either.
        env->server.once("api/editexam", ScriptedReply::empty(200));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/editexam", 2));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QCOMPARE(screen->editingId(), 41);

        env->server.once("api/editexam", ScriptedReply::json(examRooms().at(0)));
        ui::click(button(screen));
        QVERIFY(env->server.waitFor("api/editexam", 3));
        const RecordedRequest r = env->server.last("api/editexam");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "subject_id", "start_date",
                                         "end_date", "url_answer", "time_answer", "exam_id"}));
        QCOMPARE(r.value("subject_id"), QStringLiteral("25"));
        QCOMPARE(r.value("start_date"), QStringLiteral("2024-03-05 08:00:00"));
        QCOMPARE(r.value("end_date"), QStringLiteral("2024-03-05 09:30:00"));
        QCOMPARE(r.value("url_answer"), QStringLiteral("O0lI1aB7xQ"));
        QCOMPARE(r.value("time_answer"), QStringLiteral("90"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        QVERIFY(ui::waitUntil([&] { return screen->editingId() == 0; }));
        QVERIFY(env->server.waitFor("api/listexam", 2));
        Overlay* alert = ui::overlay(screen, "alertDone");
        QVERIFY(alert);
        QVERIFY(ui::visibleTexts(alert).contains("Changes saved"));
        QVERIFY(!loadingShown(screen));
        QCOMPARE(screen->examCode(), codeFor({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
        QCOMPARE(start(screen)->value(), QString());
        QCOMPARE(screen->totalTime(), QString());
        QCOMPARE(dropdown(screen, "subjectDropdown")->value(), QString());
        QCOMPARE(button(screen)->text(), QStringLiteral("Create exam room"));
        QCOMPARE(env->console, QStringList{"Wrong Edit Exam.!"});
    }

    void duplicatingSendsAFreshCodeAndLeavesAThird() {
        env->random.push({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Exam* screen = open();
        QVERIFY(screen);
        const QString shown = screen->examCode();
        env->random.push({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        env->random.push({2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
        env->server.once("api/duplicateexam", ScriptedReply::json(examRooms().at(1)).after(100));
        click(rowButton(screen, 1, 6, "Duplicate"));
        QVERIFY(loadingShown(screen));
        QVERIFY(env->server.waitFor("api/duplicateexam"));
        const RecordedRequest r = env->server.last("api/duplicateexam");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "exam_id", "url_answer"}));
        QCOMPARE(r.value("exam_id"), QStringLiteral("40"));
        QCOMPARE(r.value("url_answer"), QStringLiteral("aaaaaaaaaa"));
        QVERIFY(r.value("url_answer") != shown);
        QVERIFY(ui::waitUntil([&] { return screen->examCode() == QStringLiteral("BBBBBBBBBB"); }));
        QVERIFY(env->server.waitFor("api/listexam", 2));
        QVERIFY(!loadingShown(screen));
        QVERIFY(ui::visibleTexts(ui::overlay(screen, "alertDone")).contains("ສຳເນົາສຳເລັດແລ້ວ"));

        // A failed duplicate closes the loading dialog and reports on the console.
        for (Overlay* o : ui::overlays(screen)) o->dismiss();
        env->clock.advance(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        env->server.once("api/duplicateexam", ScriptedReply::networkFailure());
        click(rowButton(screen, 1, 6, "Duplicate"));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{"Wrong duplicate Exam"}; }));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QVERIFY(ui::overlays(screen).isEmpty());
    }

    // The rows move when a duplicate's answer rebuilds them: the second click of a double
    // click must not land on another row's delete.
    void theSecondClickOfADoubleClickOnARowIsNotTaken() {
        Exam* screen = open();
        QVERIFY(screen);
        env->server.on("api/duplicateexam", ScriptedReply::json(examRooms().at(1)));
        env->server.on("api/deleteexam", ScriptedReply::json(examRooms().at(0)));
        click(rowButton(screen, 1, 6, "Duplicate"));
        click(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(env->server.waitFor("api/duplicateexam"));
        QVERIFY(env->settle());
        QCOMPARE(env->server.countFor("api/deleteexam"), 0);
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        for (Overlay* o : ui::overlays(screen)) o->dismiss();
        env->clock.advance(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        click(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(env->server.waitFor("api/deleteexam"));
    }

    void deletingSendsTheIdAndReloads() {
        Exam* screen = open();
        QVERIFY(screen);
        env->server.once("api/deleteexam", ScriptedReply::json(examRooms().at(0)));
        env->server.once("api/listexam", ScriptedReply::json(Json::array({examRooms().at(1)})));
        click(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(env->server.waitFor("api/deleteexam"));
        const RecordedRequest r = env->server.last("api/deleteexam");
        QCOMPARE(r.names(), (QStringList{"tokenID", "teacher_id", "exam_id"}));
        QCOMPARE(r.value("exam_id"), QStringLiteral("41"));
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 1; }));
        QVERIFY(!loadingShown(screen));
        QVERIFY(ui::visibleTexts(ui::overlay(screen, "alertDone")).contains("ລຶບສຳເລັດແລ້ວ"));
    }

    void copyingPutsTheCodeOnTheClipboard() {
        Exam* screen = open();
        QVERIFY(screen);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        env->translation.switchLang("en");
        click(rowButton(screen, 1, 4, "Copy code"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Zz9Kq2mW0o"));
        Overlay* alert = ui::overlay(screen, "alertDone");
        QVERIFY(alert);
        QVERIFY(ui::visibleTexts(alert).contains("Exam code copied"));
        auto* code = alert->findChild<QLabel*>("copiedCode");
        QCOMPARE(code->text(), QStringLiteral("Zz9Kq2mW0o"));
        QCOMPARE(code->font().family(), QStringLiteral("Inconsolata"));
        ui::tapOutside(alert);
        QVERIFY(ui::waitUntil([&] { return ui::overlays(screen).isEmpty(); }));
    }

    void theQuizIconOpensTheRowsQuestions() {
        Exam* screen = open();
        QVERIFY(screen);
        env->server.on("api/listquestion", ScriptedReply::json(Json::array()));
        ui::clickCell(screen->table(), 1, 5);
        Question* editor = env->top<Question>();
        QVERIFY(editor);
        QVERIFY(env->server.waitFor("api/listquestion"));
        const RecordedRequest r = env->server.last("api/listquestion");
        QCOMPARE(r.value("subject_id"), QStringLiteral("22"));
        QCOMPARE(r.value("exam_id"), QStringLiteral("40"));
        env->translation.switchLang("en");
        QCOMPARE(editor->headerText(),
                 QStringLiteral("Class Room: 6B, Subject: Physics, Exam Code: Zz9Kq2mW0o"));
    }

    void theToggleHidesTheFormOnly() {
        Exam* screen = open();
        QVERIFY(screen);
        auto* toggle = ui::find<QToolButton>(screen, "formToggle");
        auto* form = ui::find<QWidget>(screen, "examForm");
        env->translation.switchLang("en");
        QCOMPARE(toggle->text(), QStringLiteral("Hide Form"));
        screen->selecteditExam(examRooms().at(0));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        ui::click(toggle);
        QVERIFY(!form->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("Create Exam Room"));
        QCOMPARE(screen->editingId(), 41);  // hiding is not leaving the edit
        ui::click(toggle);
        QVERIFY(form->isVisible());
        QCOMPARE(screen->examCode(), QStringLiteral("O0lI1aB7xQ"));

        // An empty list forces the form open.
        ui::click(toggle);
        env->server.once("api/listexam", ScriptedReply::json(Json::array()));
        screen->listDataExam();
        QVERIFY(ui::waitUntil([&] { return screen->table()->rowCount() == 0; }));
        QVERIFY(form->isVisible());
        QVERIFY(screen->table()->isVisible());
    }

    void failuresWriteTheConsoleAndKeepTheScreen_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("console");
        QTest::newRow("exam rooms refused")
            << "api/listexam" << ScriptedReply::json({{"error", "no"}}, 500) << "Wrong List Exam";
        QTest::newRow("exam rooms not a list")
            << "api/listexam" << ScriptedReply::json({{"id", "1"}}) << "Wrong List Exam";
        QTest::newRow("subjects refused")
            << "api/listsubjectbyclassroom" << ScriptedReply::networkFailure()
            << "Wrong List subject";
        QTest::newRow("subject title a number")
            << "api/listsubjectbyclassroom"
            << ScriptedReply::json(Json::parse(R"([{"id": "1", "title": 5}])"))
            << "Wrong List subject";
        QTest::newRow("create refused")
            << "api/createexam" << ScriptedReply::json({{"error", "taken"}}, 409)
            << "Wrong Create Exam";
        QTest::newRow("create not a record")
            << "api/createexam" << ScriptedReply::json(Json::array({1})) << "Wrong Create Exam";
        QTest::newRow("delete refused")
            << "api/deleteexam" << ScriptedReply::networkFailure() << "Wrong Delete Exam";
    }
    void failuresWriteTheConsoleAndKeepTheScreen() {
        QFETCH(QString, action);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, console);
        Exam* screen = open();
        QVERIFY(screen);
        chooseMaths(screen);
        fillTimes(screen);
        const QString code = screen->examCode();
        const int loads = env->server.countFor("api/listexam");
        env->server.on(action, reply);
        if (action == "api/listexam") screen->listDataExam();
        if (action == "api/listsubjectbyclassroom") choose(screen, "classRoomDropdown", 1);
        if (action == "api/createexam") ui::click(button(screen));
        if (action == "api/deleteexam") click(rowButton(screen, 0, 6, "Delete"));
        QVERIFY(ui::waitUntil([&] { return env->console == QStringList{console}; }));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        QVERIFY(env->settle());
        QCOMPARE(screen->table()->rowCount(), 2);
        QCOMPARE(env->server.countFor("api/listexam"), loads + (action == "api/listexam"));
        QCOMPARE(screen->examCode(), code);
        QCOMPARE(start(screen)->value(), QStringLiteral("2024-03-05 08:00"));
        QVERIFY(ui::overlays(screen).isEmpty());
        QCOMPARE(env->top<Exam>(), screen);
    }

    // Through the accessibility interface: the code cell reads the code, every row action
    // is named in the language shown, and the keyboard reaches each.
    void theRoomTableIsReadAndUsedWithoutTheMouse() {
        Exam* screen = open();
        QVERIFY(screen);
        env->translation.switchLang("en");
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(screen->table());
        QVERIFY(t && t->tableInterface());
        QAccessibleInterface* code = t->tableInterface()->cellAt(1, 4);
        QCOMPARE(code->text(QAccessible::Name), QStringLiteral("Zz9Kq2mW0o"));
        QCOMPARE(code->text(QAccessible::Description),
                 QStringLiteral("1: Copy code, 2: Show to class"));
        QCOMPARE(t->tableInterface()->cellAt(0, 6)->text(QAccessible::Name),
                 QStringLiteral("Delete, Edit, Results"));
        QCOMPARE(t->tableInterface()->cellAt(1, 6)->text(QAccessible::Name),
                 QStringLiteral("Duplicate, Results"));
        env->translation.switchLang("lo");
        QCOMPARE(t->tableInterface()->cellAt(0, 6)->text(QAccessible::Name),
                 QStringLiteral("ລຶບ, ແກ້ໄຂ, ຜົນການສອບເສັງ"));
        QCOMPARE(code->text(QAccessible::Description),
                 QStringLiteral("1: ສຳເນົາລະຫັດ, 2: ສະແດງໃຫ້ຫ້ອງຮຽນເບິ່ງ"));

        DataTable* table = screen->table();
        QCOMPARE(table->focusPolicy(), Qt::StrongFocus);
        auto key = [&](int row, int column, Qt::Key k) {
            table->setFocus();
            table->setCurrentIndex(table->model()->index(row, column));
            QTest::keyClick(table, k);
        };
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        key(1, 4, Qt::Key_1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Zz9Kq2mW0o"));
        for (Overlay* o : ui::overlays(screen)) o->dismiss();
        key(0, 6, Qt::Key_2);  // edit
        QCOMPARE(screen->editingId(), qint64(41));
        QVERIFY(ui::waitUntil([&] { return !loadingShown(screen); }));
        key(1, 6, Qt::Key_2);  // results of the ended room
        QVERIFY(env->server.waitFor("api/examresults"));
        QCOMPARE(env->server.last("api/examresults").value("exam_id"), QStringLiteral("40"));
    }

    // Open or ended, every row opens its exam room's results: the live view asks for the
    // progress of an open one, the results of an ended one.
    void everyRowOpensItsResults() {
        env->server.on("api/examprogress", ScriptedReply::empty(404));
        env->server.on("api/examresults", ScriptedReply::empty(404));
        Exam* screen = open();
        QVERIFY(screen);
        click(rowButton(screen, 0, 6, "Results"));
        QVERIFY(env->server.waitFor("api/examprogress"));
        QCOMPARE(env->server.last("api/examprogress").value("exam_id"), QStringLiteral("41"));
        QCOMPARE(env->nav()->top()->objectName(), QStringLiteral("examResults"));
        env->nav()->pop();
        QCOMPARE(env->nav()->top(), screen);
        click(rowButton(screen, 1, 6, "Results"));
        QVERIFY(env->server.waitFor("api/examresults"));
        QCOMPARE(env->server.last("api/examresults").value("exam_id"), QStringLiteral("40"));
        QCOMPARE(env->server.countFor("api/examprogress"), 1);
    }
};

SORVANE_TEST_MAIN(TestExam)
#include "test_exam.moc"
