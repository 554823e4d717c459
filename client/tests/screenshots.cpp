// Renders each built screen to PNG in Lao and English, so that anyone can look at
// what a user sees: sorvane-screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/my_app.h"
#include "common/form.h"
#include "home/home.h"
#include "login/login.h"
#include "menu/menu.h"
#include "register/register.h"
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
