// Renders each built screen to PNG in Lao and English, so that anyone can look at
// what a user sees: sorvane-screenshots OUTPUT_DIR
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/data_table.h"
#include "common/dialogs.h"
#include "common/form.h"
#include "exam/date_time_field.h"
#include "exam/exam.h"
#include "exam/question.h"
#include "exam/remote_image.h"
#include "home/home.h"
#include "login/login.h"
#include "menu/menu.h"
#include "register/register.h"
#include "student/student.h"
#include "subject/subject.h"
#include "test_env.h"

namespace {

int failures = 0;

// A grab that is one flat colour means nothing was drawn.
bool looksDrawn(const QImage& image) {
    const QRgb first = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

void shoot(QWidget* window, const QString& dir, const QString& name) {
    QTest::qWait(80);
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
                         QStringLiteral("\nRow 7: the last name is empty."));
    shoot(app, dir, "student-import-error-" + lang);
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
    ui::find<QAbstractButton>(exam, "copyCode")->click();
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

void run(const QString& dir, const QString& lang) {
    TestEnv env;
    env.server.on("api/apitoken", ScriptedReply::text("tok"));
    env.server.on("api/login", ScriptedReply::json(Json{{"id", 1}, {"username", "noy"}}));
    MyApp* app = env.startApp();
    app->resize(1100, 760);
    ui::waitUntil([&] { return env.top<Login>() && !env.top<Login>()->tokenLoading(); });
    env.translation.switchLang(lang);
    shoot(app, dir, "login-" + lang);
    QTest::mouseClick(ui::find<QAbstractButton>(env.top<Login>(), "loginButton"), Qt::LeftButton);
    shoot(app, dir, "login-validation-" + lang);

    QTest::mouseClick(ui::find<QAbstractButton>(env.top<Login>(), "signUpLink"), Qt::LeftButton);
    shoot(app, dir, "register-" + lang);
    env.nav()->pop();

    env.loggedIn();
    env.nav()->replaceAll(new Home);
    QTest::qWait(30);
    env.translation.switchLang(lang);  // a new dashboard always starts in Lao
    shoot(app, dir, "home-" + lang);
    Menu::open(env.nav()->top());
    QTest::qWait(300);
    shoot(app, dir, "menu-" + lang);

    classAdministration(env, app, dir, lang);
    exams(env, app, dir, lang);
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
