// Renders each built screen to PNG in Lao and English, so that anyone can look at
// what a user sees: sorvane-screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/my_app.h"
#include "classroom/class_room.h"
#include "common/dialogs.h"
#include "common/form.h"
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
