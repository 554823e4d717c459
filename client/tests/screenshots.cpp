// Renders each built screen to PNG in Lao and English, so that anyone can look at
// what a user sees: sorvane-screenshots OUTPUT_DIR
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>

#include "absent/absent.h"
#include "absent/absent_history.h"
#include "activity/activity.h"
#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "common/notices.h"
#include "config/config.h"
#include "exam/date_time_field.h"
#include "exam/exam.h"
#include "exam/exam_answer.h"
#include "exam/exam_student.h"
#include "exam/question.h"
#include "exam/remote_image.h"
#include "home/home.h"
#include "login/login.h"
#include "menu/menu.h"
#include "register/register.h"
#include "report/exam_results.h"
#include "report/pdf_report.h"
#include "report/report.h"
#include "student/student.h"
#include "subject/subject.h"
#include "test_env.h"

namespace {

int failures = 0;
TestEnv* current = nullptr;  // the world of the language being shot

// A grab that is one flat colour means nothing was drawn.
bool looksDrawn(const QImage& image) {
    const QRgb first = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

// Notices of the requests a sample leaves unanswered are cleared first, unless the shot is
// of a notice.
void shoot(QWidget* window, const QString& dir, const QString& name, bool withNotices = false) {
    // Answers handled and panels slid in (a finished slide deletes itself).
    const bool still = (!current || current->settle()) && ui::waitUntil([&] {
                           return window->findChildren<QPropertyAnimation*>().isEmpty();
                       });
    if (auto* app = qobject_cast<MyApp*>(window); app && !withNotices) app->notices()->clear();
    if (!still) {
        std::fprintf(stderr, "screenshot %s: the screen did not come to rest\n", qPrintable(name));
        ++failures;
        return;
    }
    const QImage image = window->grab().toImage();
    const QString path = dir + '/' + name + ".png";
    if (!looksDrawn(image) || !image.save(path)) {
        std::fprintf(stderr, "screenshot %s failed\n", qPrintable(name));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Sample records as the server sends them: numbers as numbers, ids of subjects as text.
const char* const kClassRooms = R"([
  {"id": 3, "class_room_name": "ມ.5/1", "count_student": 32},
  {"id": 4, "class_room_name": "5A", "count_student": 28},
  {"id": 5, "class_room_name": "ມ.6/2 ຫ້ອງຄະນິດສາດ ແລະ ວິທະຍາສາດ", "count_student": "0"}
])";
const char* const kStudents = R"([
  {"id": 11, "student_code": "ST001", "first_name": "ສົມພອນ", "last_name": "ແກ້ວມະນີ"},
  {"id": 12, "student_code": "ST002", "first_name": "Noy", "last_name": "Phommachanh"},
  {"id": 13, "student_code": 1003, "first_name": "ບຸນມີ", "last_name": "ສີສຸວັນ"}
])";
const char* const kSubjects = R"([
  {"id": "21", "title": "ຄະນິດສາດ", "score_class_room": "20", "score_activity": "30", "score_exam": "50",
   "classRoom": {"id": 3, "class_room_name": "ມ.5/1", "count_student": 32}},
  {"id": "22", "title": "English", "score_class_room": "10", "score_activity": "40", "score_exam": "50",
   "classRoom": {"id": 4, "class_room_name": "5A", "count_student": 28}}
])";

void classAdministration(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.server.on("api/listclassroom", ScriptedReply::json(Json::parse(kClassRooms)));
    env.server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
    env.server.on("api/listsubject", ScriptedReply::json(Json::parse(kSubjects)));

    auto* classRoom = new ClassRoom;
    env.nav()->push(classRoom);
    ui::waitUntil([&] { return classRoom->listClassRoom().has_value(); });
    shoot(app, dir, "classroom-" + lang);

    auto* student = new Student(Json::parse(kClassRooms).at(1));
    env.nav()->push(student);
    ui::waitUntil([&] { return student->listStudent().has_value(); });
    shoot(app, dir, "student-" + lang);
    student->seeFormatImport();
    shoot(app, dir, "student-format-" + lang);
    for (Overlay* o : ui::overlays(student)) o->dismiss();
    student->importError(tx("Your file format is incorrect\nPlease check your file and reimport") +
                         QLatin1Char('\n') +
                         tx("Row %1: the %2 is empty.").arg(7).arg(tx("last name")));
    shoot(app, dir, "student-import-error-" + lang);
    for (Overlay* o : ui::overlays(student)) o->dismiss();
    // The longest refusal line.
    student->importError(tx("Your file format is incorrect\nPlease check your file and reimport") +
                         QLatin1Char('\n') +
                         tx("Row %1: the %2 is a formula saved without its result; open the file "
                            "in a spreadsheet program and save it again.")
                             .arg(12)
                             .arg(tx("student code")));
    shoot(app, dir, "student-import-formula-error-" + lang);
    for (Overlay* o : ui::overlays(student)) o->dismiss();
    student->importError(
        tx("The server had a problem with the import\nPlease look at the "
           "student list, then try again"));
    shoot(app, dir, "student-import-server-error-" + lang);
    env.nav()->pop();
    env.nav()->pop();

    auto* subject = new Subject;
    env.nav()->push(subject);
    ui::waitUntil(
        [&] { return subject->listSubject().has_value() && !subject->classRoomNames().isEmpty(); });
    QTest::mouseClick(ui::find<QAbstractButton>(subject, "addButton"), Qt::LeftButton);
    shoot(app, dir, "subject-validation-" + lang);
    env.nav()->pop();
}

// Scores as the three sum actions send them: integers, or strings of digits.
Json reportStudents() {
    const char* const names[][2] = {{"ສົມພອນ", "ແກ້ວມະນີ"},    {"Noy", "Phommachanh"},
                                    {"ບຸນມີ", "ສີສຸວັນ"},        {"ພອນສະຫວັນ", "ວົງສະຫວັດ"},
                                    {"Khamla", "Sengdara"}, {"ມະນີວອນ", "ພົມມະຈັນ"}};
    Json students = Json::array();
    for (int i = 0; i < 6; ++i)
        students.push_back({{"id", 31 + i},
                            {"student_code", "ST10" + std::to_string(i)},
                            {"first_name", names[i][0]},
                            {"last_name", names[i][1]}});
    return students;
}

void reports(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.server.on("api/listclassroom", ScriptedReply::json(Json::parse(kClassRooms)));
    env.server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
    env.server.on("api/liststudent", ScriptedReply::json(reportStudents()));
    Json classRoom, activity, exam;
    for (int i = 0; i < 6; ++i) {
        const std::string id = std::to_string(31 + i);
        classRoom[id] = 14 + i % 3;
        activity[id] = std::to_string(20 + (i * 7) % 11);
        exam[id] = 38 + (i * 5) % 17;
    }
    env.server.on("api/sumscoreclassroom", ScriptedReply::json(classRoom));
    env.server.on("api/sumscoreactivity", ScriptedReply::json(activity));
    env.server.once("api/sumscoreexam", ScriptedReply::json(Json{{"error", "busy"}}, 503));
    env.server.on("api/sumscoreexam", ScriptedReply::json(exam));
    env.server.hold("api/sumscoreactivity");

    auto* report = new Report;
    env.nav()->push(report);
    ui::waitUntil([&] { return !report->classRoomNames().isEmpty(); });
    shoot(app, dir, "report-empty-" + lang);
    auto choose = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    };
    choose(ui::find<DropdownField>(report, "classRoomDropdown")->combo(), 0);
    ui::waitUntil(
        [&] { return !report->subjectTitles().isEmpty() && ui::overlays(report).isEmpty(); });
    choose(ui::find<DropdownField>(report, "subjectDropdown")->combo(), 0);
    ui::waitUntil([&] {
        return report->sumState(Report::ExamSum) == Report::SumState::Failed &&
               report->sumState(Report::ClassRoomSum) == Report::SumState::Arrived;
    });
    shoot(app, dir, "report-arriving-" + lang);

    env.server.release("api/sumscoreactivity");
    report->retrySum(Report::ExamSum);
    ui::waitUntil([&] { return report->complete(); });
    shoot(app, dir, "report-" + lang);

    // The first page of the PDF, as a viewer shows it.
    const QString pdf = dir + "/report-" + lang + ".pdf";
    PdfReport writer(report->reportSheet());
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (!writer.save(pdf) || pdftoppm.isEmpty() ||
        QProcess::execute(pdftoppm, {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf,
                                     dir + "/report-pdf-" + lang}) != 0) {
        std::fprintf(stderr, "screenshot report-pdf-%s failed\n", qPrintable(lang));
        ++failures;
    } else {
        std::printf("%s\n", qPrintable(dir + "/report-pdf-" + lang + ".png"));
    }
    env.nav()->pop();
}

void choose(DropdownField* dropdown, int index) {
    dropdown->combo()->setCurrentIndex(index);
    Q_EMIT dropdown->combo()->activated(index);
}

bool noLoading(QWidget* screen) { return !ui::overlay(screen, "loadingDialog"); }

void attendance(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.server.on("api/listclassroom", ScriptedReply::json(Json::parse(kClassRooms)));
    env.server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
    env.server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
    env.server.once("api/absentcheckgeneratedate", ScriptedReply::json(Json::array()));
    env.server.on("api/absentcheckgeneratedate", ScriptedReply::json(Json::parse(R"([
      {"id": 1, "student_id": 11, "date": "2026-12-24", "absent": 1, "reason": 0},
      {"id": 2, "student_id": 12, "date": "2026-12-24", "absent": 0, "reason": 1},
      {"id": 3, "student_id": 13, "date": "2026-12-24", "absent": 0, "reason": 0}])")));
    env.server.on("api/editabsent", ScriptedReply::json(Json{{"error", "no row"}}, 404));
    Json history = Json::array();
    for (int day = 1; day <= 7; ++day)
        history.push_back(Json{{"id", day},
                               {"student_id", 12},
                               {"date", json::toStd(QStringLiteral("2026-12-%1").arg(day + 14))},
                               {"absent", day % 3 ? 1 : 0},
                               {"reason", day == 3 ? 1 : 0}});
    env.server.on("api/listhistoryabsent", ScriptedReply::json(history));

    auto* absent = new Absent;
    env.nav()->push(absent);
    ui::waitUntil([&] { return !absent->classRoomNames().isEmpty(); });
    shoot(app, dir, "absent-choose-" + lang);
    choose(absent->classRoomDropdown(), 0);
    ui::waitUntil([&] { return !absent->subjectTitles().isEmpty() && noLoading(absent); });
    choose(absent->subjectDropdown(), 0);
    ui::waitUntil([&] { return absent->table()->isVisible() && noLoading(absent); });
    env.settle();
    shoot(app, dir, "absent-generate-" + lang);
    absent->checkGenerateDate(absent->listStudent());
    ui::waitUntil([&] { return absent->generated(); });
    shoot(app, dir, "absent-" + lang);
    absent->markAbsent(absent->listStudent().at(0), false);
    ui::waitUntil([&] { return absent->notice()->isVisible(); });
    env.settle();
    shoot(app, dir, "absent-refused-" + lang);
    absent->openHistory(absent->listStudent().at(1));
    env.settle();
    shoot(app, dir, "absent-history-" + lang);
    for (Overlay* o : ui::overlays(absent)) o->dismiss();
    // The grid that a Windows teacher sees: five tiles to a row.
    config::setPlatformProvider([] { return std::optional<QString>("windows"); });
    absent->openHistory(absent->listStudent().at(1));
    env.settle();
    shoot(app, dir, "absent-history-windows-" + lang);
    config::setPlatformProvider({});
    env.nav()->pop();
}

void activities(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(R"([
      {"id": "21", "title": "ຄະນິດສາດ"}, {"id": "22", "title": "English"}])")));
    env.server.on("api/listactivity", ScriptedReply::json(Json::parse(R"([
      {"id": 1, "name": "ຖາມ-ຕອບ"}, {"id": 2, "name": "ວຽກບ້ານ"},
      {"id": 3, "name": "ວຽກໃນຫ້ອງຮຽນ"}, {"id": 4, "name": "ໂຄງການ"}])")));
    env.server.on("api/activitycheckgeneratescore", ScriptedReply::json(Json::parse(R"([
      {"id": 1, "student_id": 11, "activity_id": 2, "date": "2026-12-24", "send": 1, "score": 8},
      {"id": 2, "student_id": 12, "activity_id": 2, "date": "2026-12-24", "send": 0, "score": 0},
      {"id": 3, "student_id": 13, "activity_id": 2, "date": "2026-12-24", "send": 1, "score": 10}])")));
    env.server.on("api/listhistoryactivity", ScriptedReply::json(Json::parse(R"([
      {"date": "2026-12-21 08:00:00", "send": 1, "score": 7},
      {"date": "2026-12-22 08:00:00", "send": 0, "score": 0},
      {"date": "2026-12-23 08:00:00", "send": 1, "score": 9},
      {"date": "2026-12-24 08:00:00", "send": 1, "score": 8}])")));
    env.server.on(
        "api/inputqascore",
        ScriptedReply::json(Json::parse(
            R"({"id": 41, "student_id": 12, "subject_id": "21", "activity_id": 1, "score": "4"})")));

    auto* activity = new Activity;
    env.nav()->push(activity);
    ui::waitUntil([&] { return !activity->classRoomNames().isEmpty(); });
    shoot(app, dir, "activity-empty-" + lang);
    choose(ui::find<DropdownField>(activity, "classRoomDropdown"), 0);
    ui::waitUntil(
        [&] { return !activity->subjectTitles().isEmpty() && ui::overlays(activity).isEmpty(); });
    choose(ui::find<DropdownField>(activity, "subjectDropdown"), 0);
    ui::waitUntil(
        [&] { return !activity->activityNames().isEmpty() && ui::overlays(activity).isEmpty(); });
    choose(ui::find<DropdownField>(activity, "activityDropdown"), 1);
    ui::waitUntil([&] { return activity->generated() && ui::overlays(activity).isEmpty(); });
    shoot(app, dir, "activity-score-" + lang);
    // A score whose save failed: marked on its row until it is sent again.
    env.server.once("api/editinpuscore", ScriptedReply::json(Json{{"error", "x"}}, 500));
    activity->editInputScore(QStringLiteral("9"), activity->studentRecords().at(2));
    ui::waitUntil([&] { return activity->scoreUnsaved(activity->studentRecords().at(2)); });
    shoot(app, dir, "activity-not-saved-" + lang);
    activity->openHistory(activity->studentRecords().at(0));
    ui::waitUntil([&] {
        auto* view = activity->findChild<ActivityHistory*>();
        return view && !view->loading();
    });
    shoot(app, dir, "activity-history-" + lang);
    for (Overlay* o : ui::overlays(activity)) o->dismiss();

    choose(ui::find<DropdownField>(activity, "activityDropdown"), 0);
    ui::waitUntil(
        [&] { return !activity->studentRecords().empty() && ui::overlays(activity).isEmpty(); });
    env.clock.set(QDateTime(QDate(2026, 12, 24), QTime(13, 5, 9)));
    env.random.push({1, 0});
    activity->randomStudent();
    env.clock.advance(5000);
    activity->randomStudent();
    env.clock.advance(5000);
    activity->randomStudent();
    activity->InputQAScore(QStringLiteral("4"), activity->pickedStudents().at(0));
    ui::waitUntil([&] { return !activity->qaScores().empty(); });
    // The clock line follows the (fake) time at its next tick.
    ui::waitUntil(
        [&] { return ui::find<QLabel>(activity, "qaClock")->text() == activity->clockText(); });
    shoot(app, dir, "activity-qa-" + lang);
    env.clock.advance(5000);
    env.clock.set(QDateTime());
    env.nav()->pop();
}

const char* const kExamCheck = R"({"exam": {"id": "31", "subject_id": "21",
    "subject": {"id": "21", "title": "ຄະນິດສາດ", "classRoom": {"id": 3, "class_room_name": "ມ.5/1"}},
    "start_time": "2025-03-05 08:00:00", "end_time": "2025-03-05 09:30:00", "url_answer": "Xk29QpLm7a",
    "time_answer": "90"},
  "student": {"id": 11, "student_code": "ST001", "first_name": "ສົມພອນ", "last_name": "ແກ້ວມະນີ"}})";
const char* const kStudentQuestions = R"([
  {"id": "101", "question": "2 + 2 = ?", "answers": [{"id": "1", "answer": "3"}, {"id": "2", "answer": "4"},
                                                  {"id": "3", "answer": "5"}, {"id": "4", "answer": "22"}]},
  {"id": "102", "question": "ນະຄອນຫຼວງຂອງລາວແມ່ນເມືອງໃດ?", "answers": [{"id": "5", "answer": "ວຽງຈັນ"},
    {"id": "6", "answer": "ປາກເຊ"}, {"id": "7", "answer": "ຫຼວງພະບາງ"}, {"id": "8", "answer": "ສະຫວັນນະເຂດ"}]},
  {"id": "103", "question": "logo.png", "answers": [{"id": "9", "answer": "Sorvane"}, {"id": "10", "answer": "Sorvane.PNG.txt"},
    {"id": "11", "answer": "logo.png"}, {"id": "12", "answer": "None of these"}]},
  {"id": "104", "question": "10 / 2 = ?", "answers": [{"id": "13", "answer": "2"}, {"id": "14", "answer": "5"},
                                                   {"id": "15", "answer": "8"}, {"id": "16", "answer": "20"}]}
])";

void studentExam(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    const QDateTime start(QDate(2025, 3, 5), QTime(8, 0), Qt::LocalTime);
    env.clock.set(start.addSecs(-30));
    env.server.on("api/checkexam", ScriptedReply::json(Json::parse(kExamCheck)));
    auto* entry = new ExamStudent;
    env.nav()->push(entry);
    shoot(app, dir, "exam-student-" + lang);
    ui::type(ui::find<TextField>(entry, "studentCode"), "ST001");
    ui::type(ui::find<TextField>(entry, "examCode"), "Xk29QpLm7a");
    QTest::mouseClick(ui::find<QAbstractButton>(entry, "examRoomButton"), Qt::LeftButton);
    ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") != nullptr; });
    shoot(app, dir, "exam-student-confirm-" + lang);
    // The dialog's 12-hour clock in the morning and in the afternoon.
    for (const int hour : {9, 14}) {
        for (Overlay* o : ui::overlays(entry)) o->dismiss();
        ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") == nullptr; });
        const QDateTime at(QDate(2025, 3, 5), QTime(hour, 0), Qt::LocalTime);
        Json check = Json::parse(kExamCheck);
        check["exam"]["start_time"] = at.toString("yyyy-MM-dd HH:mm:ss").toStdString();
        check["exam"]["end_time"] =
            at.addSecs(90 * 60).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        env.server.on("api/checkexam", ScriptedReply::json(check));
        env.clock.set(at.addSecs(-30));
        QTest::mouseClick(ui::find<QAbstractButton>(entry, "examRoomButton"), Qt::LeftButton);
        ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") != nullptr; });
        shoot(
            app, dir,
            QStringLiteral("exam-student-confirm-%1h-").arg(hour, 2, 10, QLatin1Char('0')) + lang);
    }
    env.server.on("api/checkexam", ScriptedReply::json(Json::parse(kExamCheck)));
    for (Overlay* o : ui::overlays(entry)) o->dismiss();
    ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") == nullptr; });
    env.clock.set(start.addSecs(-3600));
    QTest::mouseClick(ui::find<QAbstractButton>(entry, "examRoomButton"), Qt::LeftButton);
    ui::waitUntil([&] { return ui::overlay(entry, "confirmDialog") != nullptr; });
    shoot(app, dir, "exam-student-not-yet-" + lang);
    for (Overlay* o : ui::overlays(entry)) o->dismiss();
    env.server.on("api/checkexam", ScriptedReply::json(Json{{"error", "no"}}, 404));
    QTest::mouseClick(ui::find<QAbstractButton>(entry, "examRoomButton"), Qt::LeftButton);
    ui::waitUntil([&] { return entry->codeError() && !entry->checking(); });
    shoot(app, dir, "exam-student-wrong-code-" + lang);

    // The answering screen, 40 minutes into the exam: one earlier answer, one fresh
    // choice that the server keeps failing, one folded question.
    env.clock.set(start.addSecs(40 * 60));
    QFile logo(QStringLiteral(":/assets/images/logo.png"));
    logo.open(QIODevice::ReadOnly);
    ScriptedReply picture = ScriptedReply::text(logo.readAll());
    picture.contentType = "image/png";
    env.server.on("/files/logo.png", picture);
    env.server.on("api/studentexam", ScriptedReply::json(Json::parse(kStudentQuestions)));
    env.server.on("api/liststudentanswer", ScriptedReply::json(Json{{"101", "2"}}));
    env.server.on("api/answerquestion", ScriptedReply::json(Json{{"error", "busy"}}, 503));
    const Json check = Json::parse(kExamCheck);
    auto* answering = new ExamAnswer(check["exam"], check["student"]);
    env.nav()->push(answering);
    ui::waitUntil([&] { return answering->answers().size() == 1; });
    answering->choose(1, 0);
    answering->setFolded(3, true);
    env.settle();
    shoot(app, dir, "exam-answer-" + lang);
    answering->choose(2, 2);
    answering->setFolded(3, false);
    answering->choose(3, 1);
    env.settle();
    QTest::mouseClick(ui::find<QAbstractButton>(answering, "answerDoneButton"), Qt::LeftButton);
    shoot(app, dir, "exam-answer-done-" + lang);
    for (Overlay* o : ui::overlays(answering)) o->dismiss();
    env.clock.set(QDateTime(QDate(2025, 3, 5), QTime(9, 29, 30), Qt::LocalTime));
    answering->tick();
    shoot(app, dir, "exam-answer-time-over-" + lang);
    env.nav()->pop();
    env.nav()->pop();
}

const char* const kExamRooms = R"([
  {"id": "41", "subject_id": "21", "start_time": "2024-03-05 08:00:00", "end_time": "2024-03-05 09:30:00",
   "url_answer": "O0lI1aB7xQ", "time_answer": "90",
   "subject": {"id": "21", "title": "ຄະນິດສາດ", "classRoom": {"id": 3, "class_room_name": "ມ.5/1"}}},
  {"id": "40", "subject_id": "22", "start_time": "2024-03-01 13:00:00", "end_time": "2024-03-01 14:00:00",
   "url_answer": "Zz9Kq2mW0o", "time_answer": "60",
   "subject": {"id": "22", "title": "English", "classRoom": {"id": 4, "class_room_name": "5A"}}}
])";
const char* const kQuestions = R"([
  {"id": "63", "question": "ຜົນບວກຂອງ 12 + 30 ແມ່ນເທົ່າໃດ?", "answers": [
    {"id": "1", "answer": "32", "answer_true": "0"}, {"id": "2", "answer": "42", "answer_true": "1"},
    {"id": "3", "answer": "52", "answer_true": "0"}, {"id": "4", "answer": "24", "answer_true": "0"}]},
  {"id": "62", "question": "triangle.png", "answers": [
    {"id": "5", "answer": "ສາມແຈ", "answer_true": "1"}, {"id": "6", "answer": "square.png", "answer_true": "0"},
    {"id": "7", "answer": "ວົງມົນ", "answer_true": "0"}, {"id": "8", "answer": "gone.png", "answer_true": "0"}]},
  {"id": "61", "question": "Which word is a verb?", "answers": [
    {"id": "9", "answer": "run", "answer_true": "1"}, {"id": "10", "answer": "table", "answer_true": "0"},
    {"id": "11", "answer": "blue", "answer_true": "0"}, {"id": "12", "answer": "slowly", "answer_true": "0"}]}
])";

// A small drawn picture, as a teacher's upload would be.
QByteArray picture(bool triangle) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(0xff, 0xf8, 0xe1));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x0d, 0x47, 0xa1), 6));
    p.setBrush(QColor(0xbb, 0xde, 0xfb));
    if (triangle)
        p.drawPolygon(QPolygon({QPoint(160, 20), QPoint(280, 160), QPoint(40, 160)}));
    else
        p.drawRect(100, 30, 120, 120);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void exams(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.clock.set(QDateTime(QDate(2024, 3, 5), QTime(7, 30)));
    env.random.push({0, 1, 2, 3, 52, 61, 17, 30, 44, 9});
    env.server.on("api/listexam", ScriptedReply::json(Json::parse(kExamRooms)));
    env.server.on("api/listsubjectbyclassroom", ScriptedReply::json(Json::parse(kSubjects)));
    env.server.on("api/listquestion", ScriptedReply::json(Json::parse(kQuestions)));
    ScriptedReply png = ScriptedReply::text(picture(true));
    png.contentType = "image/png";
    env.server.on("/files/triangle.png", png);
    png.body = picture(false);
    env.server.on("/files/square.png", png);

    auto* exam = new Exam;
    env.nav()->push(exam);
    ui::waitUntil(
        [&] { return exam->table()->rowCount() == 2 && !exam->classRoomNames().isEmpty(); });
    shoot(app, dir, "exam-" + lang);
    QTest::mouseClick(ui::find<QAbstractButton>(exam, "examButton"), Qt::LeftButton);
    shoot(app, dir, "exam-validation-" + lang);
    env.nav()->pop();
    exam = new Exam;
    env.nav()->push(exam);
    ui::waitUntil(
        [&] { return exam->table()->rowCount() == 2 && !exam->classRoomNames().isEmpty(); });
    exam->selecteditExam(Json::parse(kExamRooms).at(0));
    ui::waitUntil([&] { return ui::overlays(exam).isEmpty(); });
    shoot(app, dir, "exam-edit-" + lang);
    ui::clickCell(exam->table(), 0, 4, 0);  // the code's copy icon
    shoot(app, dir, "exam-copied-" + lang);
    for (Overlay* o : ui::overlays(exam)) o->dismiss();
    ui::find<DateTimeField>(exam, "startField")->openCalendar();
    shoot(app, dir, "exam-calendar-" + lang);
    for (Overlay* o : ui::overlays(exam)) o->dismiss();
    ui::find<DateTimeField>(exam, "endField")->openClock();
    shoot(app, dir, "exam-clock-" + lang);
    for (Overlay* o : ui::overlays(exam)) o->dismiss();

    app->resize(1100, 1500);  // the whole editor, down to its table
    auto* question = new Question(Json::parse(kExamRooms).at(0), "ຄະນິດສາດ", "ມ.5/1");
    env.nav()->push(question);
    ui::waitUntil([&] { return question->table()->rowCount() == 3; });
    question->selecteditExam(Json::parse(kQuestions).at(1));
    ui::waitUntil([&] {
        return question->images()->state("triangle.png") == ImageCache::State::Ready &&
               question->images()->state("gone.png") == ImageCache::State::Failed;
    });
    shoot(app, dir, "question-" + lang);
    question->Answer(Json::parse(kQuestions).at(1));
    shoot(app, dir, "question-answers-" + lang);
    for (Overlay* o : ui::overlays(question)) o->dismiss();
    question->resetAllFieldToNull();
    QTest::mouseClick(ui::find<QAbstractButton>(question, "questionButton"), Qt::LeftButton);
    shoot(app, dir, "question-validation-" + lang);
    question->uploadError(tx("Your file is not image file\nThen extension png, jpg"));
    shoot(app, dir, "question-upload-error-" + lang);
    env.nav()->pop();
    env.nav()->pop();
    app->resize(1100, 760);
}

// What the teacher is told: a refusal, the Undo after a delete, an ended session; and the
// class room table in a narrow window.
void feedback(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    env.loggedIn();
    env.server.on("api/listclassroom", ScriptedReply::json(Json::parse(kClassRooms)));
    env.server.on("api/liststudent", ScriptedReply::json(Json::parse(kStudents)));
    env.server.on("api/deleteclassroom", ScriptedReply::json(Json::parse(kClassRooms).at(1)));
    env.server.on("api/addstudent",
                  ScriptedReply::json(Json{{"error",
                                            "Another student of this class room already "
                                            "has the student code ST001."},
                                           {"code", "student_code_taken"}},
                                      409));
    env.nav()->replaceAll(new ClassRoom);
    auto* classRoom = env.top<ClassRoom>();
    ui::waitUntil([&] { return classRoom->listClassRoom().has_value(); });
    app->notices()->clear();
    app->resize(700, 760);
    shoot(app, dir, "classroom-700-" + lang);
    env.server.on("api/listsubject", ScriptedReply::json(Json::parse(kSubjects)));
    auto* subject = new Subject;
    env.nav()->push(subject);
    ui::waitUntil([&] { return subject->listSubject().has_value(); });
    shoot(app, dir, "subject-700-" + lang);
    env.nav()->pop();
    app->resize(1100, 760);
    ui::clickCell(classRoom->table(), 1, 2, 0);
    ui::waitUntil([&] { return !app->notices()->currentText().isEmpty(); });
    shoot(app, dir, "notice-undo-" + lang, true);
    app->notices()->clear();

    auto* student = new Student(Json::parse(kClassRooms).at(0));
    env.nav()->push(student);
    ui::waitUntil([&] { return student->listStudent().has_value(); });
    ui::find<TextField>(student, "studentCode")->setText("ST001");
    ui::find<TextField>(student, "firstName")->setText("ສົມພອນ");
    ui::find<TextField>(student, "lastName")->setText("ແກ້ວມະນີ");
    QTest::mouseClick(ui::find<QAbstractButton>(student, "addButton"), Qt::LeftButton);
    ui::waitUntil([&] { return !app->notices()->currentText().isEmpty(); });
    shoot(app, dir, "notice-refusal-" + lang, true);
    app->notices()->clear();

    env.server.on("api/listclassroom", ScriptedReply::json(Json{{"error", "ended"}}, 401));
    env.nav()->replaceAll(new ClassRoom);
    ui::waitUntil([&] { return env.top<Login>() && !env.top<Login>()->tokenLoading(); });
    env.translation.switchLang(lang);
    shoot(app, dir, "session-ended-" + lang, true);
    app->notices()->clear();
}

// The live view during an exam, then the scores, the histogram and the question bars.
void examResultsScreens(TestEnv& env, MyApp* app, const QString& dir, const QString& lang) {
    const Json room = Json::parse(R"({"id": "41", "subject_id": "21",
      "subject": {"title": "ຄະນິດສາດ", "classRoom": {"class_room_name": "ມ.5/1"}},
      "start_time": "2024-03-05 08:00:00", "end_time": "2024-03-05 09:30:00",
      "url_answer": "AbCdEf1234", "time_answer": "90"})");
    const char* names[][2] = {{"ST001", "ສົມພອນ"}, {"ST002", "Noy"}, {"ST003", "ບຸນມີ"},
                              {"ST004", "ແກ້ວ"},   {"ST005", "ມະນີ"}, {"ST006", "Phet"},
                              {"ST007", "ສີດາ"},   {"ST008", "ຄຳ"}};
    Json progress = {{"exam_id", "41"},
                     {"server_time", "2024-03-05 08:40:00"},
                     {"question_count", 20},
                     {"students", Json::array()}};
    Json results = {{"exam_id", "41"},           {"server_time", "2024-03-05 10:00:00"},
                    {"question_count", 20},      {"score_max", 50},
                    {"students", Json::array()}, {"questions", Json::array()}};
    for (int i = 0; i < 8; ++i) {
        const bool came = i != 7;
        const int answers = came ? std::min(20, (i * 7) % 23) : 0;
        Json s = {{"id", 20 - i},
                  {"student_code", names[i][0]},
                  {"first_name", names[i][1]},
                  {"last_name", "ແກ້ວມະນີ"},
                  {"checked_in", came ? 1 : 0},
                  {"checked_in_at", came ? Json("2024-03-05 08:01:00") : Json()},
                  {"answers", answers},
                  {"last_answer_at",
                   answers ? Json("2024-03-05 08:3" + std::to_string(i) + ":12") : Json()}};
        progress["students"].push_back(s);
        s["answers"] = came ? 20 : 0;
        s["correct"] = came ? 8 + (i * 5) % 12 : 0;
        s["score"] = s["correct"].get<int>() * 50 / 20;
        results["students"].push_back(s);
    }
    const char* questions[] = {"ນະຄອນຫຼວງຂອງ ສປປ ລາວ ແມ່ນເມືອງໃດ?", "12 × 12 = ?", "ແມ່ນ້ຳທີ່ຍາວທີ່ສຸດໃນລາວ?",
                               "triangle.png"};
    for (int q = 0; q < 4; ++q) {
        Json choices = Json::array();
        const char* answers[] = {"ວຽງຈັນ", "ຫຼວງພະບາງ", "ປາກເຊ", "ສະຫວັນນະເຂດ"};
        for (int c = 0; c < 4; ++c) {
            choices.push_back({{"answer", answers[c]},
                               {"answer_true", c == q % 4 ? 1 : 0},
                               {"count", c == q % 4 ? 4 - q : (c + q) % 3}});
        }
        int total = 0, right = 0;
        for (const Json& c : choices) {
            total += c["count"].get<int>();
            if (c["answer_true"] == 1) right += c["count"].get<int>();
        }
        results["questions"].push_back({{"id", std::to_string(70 + q)},
                                        {"question", questions[q]},
                                        {"answers", total},
                                        {"correct", right},
                                        {"choices", choices}});
    }
    env.server.on("api/examprogress", ScriptedReply::json(progress));
    env.server.on("api/examresults", ScriptedReply::json(results));

    env.clock.set(QDateTime(QDate(2024, 3, 5), QTime(8, 40)));
    auto* live = new ExamResults(room, "ຄະນິດສາດ", "ມ.5/1");
    env.nav()->push(live);
    ui::waitUntil([&] { return live->progress().has_value(); });
    shoot(app, dir, "exam-results-live-" + lang);
    env.nav()->pop();

    env.clock.set(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    auto* after = new ExamResults(room, "ຄະນິດສາດ", "ມ.5/1");
    env.nav()->push(after);
    ui::waitUntil([&] { return after->results().has_value(); });
    after->sortBy(ExamResults::SortBy::Score);
    shoot(app, dir, "exam-results-" + lang);
    for (QScrollArea* area : after->findChildren<QScrollArea*>()) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    shoot(app, dir, "exam-results-charts-" + lang);
    env.nav()->pop();
}

void run(const QString& dir, const QString& lang) {
    TestEnv env;
    current = &env;
    env.server.on("api/apitoken", ScriptedReply::text("tok"));
    env.server.on("api/login", ScriptedReply::json(Json{{"id", 1}, {"username", "noy"}}));
    MyApp* app = env.startApp();
    app->resize(1100, 760);
    ui::waitUntil([&] { return env.top<Login>() && !env.top<Login>()->tokenLoading(); });
    env.translation.switchLang(lang);
    shoot(app, dir, "login-" + lang);
    QTest::mouseClick(ui::find<QAbstractButton>(env.top<Login>(), "loginButton"), Qt::LeftButton);
    shoot(app, dir, "login-validation-" + lang);
    ui::type(ui::find<TextField>(env.top<Login>(), "username"), "noy");
    ui::type(ui::find<TextField>(env.top<Login>(), "password"), "secret");
    env.server.once("api/login", ScriptedReply::json(Json{{"error", "Too many failed logins."},
                                                          {"code", "too_many_attempts"}},
                                                     429)
                                     .withHeader("Retry-After", "42"));
    QTest::mouseClick(ui::find<QAbstractButton>(env.top<Login>(), "loginButton"), Qt::LeftButton);
    ui::waitUntil(
        [&] { return env.top<Login>()->loginFailed() && !env.top<Login>()->loggingIn(); });
    shoot(app, dir, "login-too-many-" + lang);

    QTest::mouseClick(ui::find<QAbstractButton>(env.top<Login>(), "signUpLink"), Qt::LeftButton);
    shoot(app, dir, "register-" + lang);
    env.nav()->pop();

    env.loggedIn();
    env.nav()->replaceAll(new Home);
    env.settle();
    env.translation.switchLang(lang);  // a new dashboard always starts in Lao
    shoot(app, dir, "home-" + lang);
    Menu::open(env.nav()->top());
    env.settle();
    shoot(app, dir, "menu-" + lang);

    classAdministration(env, app, dir, lang);
    reports(env, app, dir, lang);
    attendance(env, app, dir, lang);
    activities(env, app, dir, lang);
    studentExam(env, app, dir, lang);
    exams(env, app, dir, lang);
    examResultsScreens(env, app, dir, lang);
    feedback(env, app, dir, lang);
    current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    sorvaneTestSetup();
    QApplication app(argc, argv);
    sorvaneTestTheme(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(dir);
    for (const QString& lang : {QStringLiteral("lo"), QStringLiteral("en")}) run(dir, lang);
    return failures == 0 ? 0 : 1;
}
