// The client as a child process that a test can kill: the application with its journal in
// a given folder, against a given server. With an exam and a student it opens the answering
// screen as the student's entry would, and takes commands on stdin, one a line:
//   choose Q C    picks choice C of the question at position Q; answers "chosen"
//   wait-saved    answers "saved" once no answer is unsaved
// It says "ready" once the questions are shown. Without an exam it only starts (and so
// sends what the journal holds) and says "started".
//
//   journal_driver SERVER DATA_FOLDER [TOKEN EXAM_JSON STUDENT_JSON]
#include <unistd.h>
#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/my_app.h"
#include "common/api.h"
#include "common/navigator.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/translation.h"
#include "config/config.h"
#include "exam/exam_answer.h"
#include "login/login.h"

namespace {

void say(const char* line) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

// Runs `then` once `condition` holds, looking again on every pass of the event loop.
void when(std::function<bool()> condition, std::function<void()> then) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, then] {
        if (!condition()) return;
        timer->deleteLater();
        then();
    });
    timer->start(0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 && args.size() != 6) {
        std::fprintf(stderr, "usage: journal_driver SERVER DATA [TOKEN EXAM STUDENT]\n");
        return 2;
    }
    config::setServerAddress(args.at(1));
    Prefs prefs(args.at(2) + QStringLiteral("/prefs.ini"));
    Translation translation;
    translation.switchLang(QStringLiteral("lo"));
    Clock clock;
    Services& s = services();
    s.prefs = &prefs;
    s.translation = &translation;
    s.clock = &clock;
    s.dataFolder = args.at(2);

    MyApp window;
    window.show();
    if (args.size() == 3) {
        say("started");
        return QApplication::exec();
    }
    // The student's way in: from the login screen, once it has its own token, with the
    // token the exam check left.
    QPointer<ExamAnswer> screen;
    const Json exam = Json::parse(args.at(4).toStdString());
    const Json student = Json::parse(args.at(5).toStdString());
    const QString token = args.at(3);
    when(
        [] {
            auto* login = qobject_cast<Login*>(services().navigator->top());
            return login && !login->tokenLoading();
        },
        [&] {
            services().prefs->setApiToken(token);
            screen = new ExamAnswer(exam, student, ServerClock::lastKnown());
            services().navigator->push(screen);
            when(
                [&] {
                    return screen &&
                           screen->findChild<QWidget*>(QStringLiteral("question_1")) != nullptr;
                },
                [] { say("ready"); });
        });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&screen, &input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        buffer[n] = '\0';
        for (const QString& line : QString::fromUtf8(buffer).split('\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.split(' ', Qt::SkipEmptyParts);
            if (!screen) return;
            if (words.size() == 3 && words.at(0) == QStringLiteral("choose")) {
                screen->choose(words.at(1).toInt(), words.at(2).toInt());
                say("chosen");
            } else if (words.value(0) == QStringLiteral("wait-saved")) {
                when([&screen] { return !screen || screen->saver().unsavedCount() == 0; },
                     [] { say("saved"); });
            }
        }
    });
    const int status = QApplication::exec();
    api::endNetwork();
    return status;
}
