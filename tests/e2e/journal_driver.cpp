// The client as a child process that a test can kill: the application with its journal in
// a given folder, against a given server. With an exam and a student it opens the answering
// screen as the student's entry would, and takes commands on stdin, one a line:
//   choose Q C    picks choice C of the question at position Q; answers "chosen"
//   wait-saved    answers "saved" once no answer is unsaved
// It says "ready" once the questions are shown. Without an exam it only starts (and so
// sends what the journal holds) and says "started".
//
// With "qa", a teacher's token and id it opens the activity screen at the first class
// room, subject and the question-and-answer activity, and says "ready"; then:
//   pick          draws a student (the first listed); answers "picked"
//   score S       types answer score S for the drawn student; answers "scored"
//   wait-saved    as above, for the teacher's saves
//
//   journal_driver SERVER DATA_FOLDER [TOKEN EXAM_JSON STUDENT_JSON]
//   journal_driver SERVER DATA_FOLDER qa TOKEN TEACHER_ID
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "activity/activity.h"
#include "app/my_app.h"
#include "common/api.h"
#include "common/form.h"
#include "common/keyed_sender.h"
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

// The pick's five seconds are the screen's show, not what is tested here.
class QuickClock : public Clock {
public:
    void after(int, QObject* context, std::function<void()> fn) override {
        Clock::after(0, context, std::move(fn));
    }
};

// The first listed student, every time.
class FirstRandom : public RandomSource {
public:
    int bounded(int) override { return 0; }
};

// Calls `command` with the words of each line the test writes to standard input; stops
// listening when the input ends.
void onCommands(QSocketNotifier& input, std::function<void(const QStringList&)> command) {
    QObject::connect(
        &input, &QSocketNotifier::activated, &input, [&input, command = std::move(command)] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            buffer[n] = '\0';
            for (const QString& line : QString::fromUtf8(buffer).split('\n', Qt::SkipEmptyParts))
                command(line.split(' ', Qt::SkipEmptyParts));
        });
}

// Chooses item `index` of a drop-down as the user's click does.
void chooseItem(Activity* screen, const char* name, int index) {
    auto* field = screen->findChild<DropdownField*>(QString::fromLatin1(name));
    field->combo()->setCurrentIndex(index);
    Q_EMIT field->combo()->activated(index);
}

int runQa(const QString& token, qint64 teacher) {
    QuickClock clock;
    FirstRandom random;
    services().clock = &clock;
    services().random = &random;
    services().prefs->setApiToken(token);
    services().prefs->setUserId(teacher);
    MyApp window;
    window.show();
    QPointer<Activity> screen = new Activity;
    services().navigator->push(screen);
    when([&] { return screen && !screen->classRoomNames().isEmpty(); },
         [&] { chooseItem(screen, "classRoomDropdown", 0); });
    when([&] { return screen && !screen->subjectTitles().isEmpty(); },
         [&] { chooseItem(screen, "subjectDropdown", 0); });
    // The server lists the question-and-answer activity (id 1) first.
    when([&] { return screen && !screen->activityNames().isEmpty(); },
         [&] { chooseItem(screen, "activityDropdown", 0); });
    when([&] { return screen && screen->questionAndAnswer() && !screen->studentRecords().empty(); },
         [] { say("ready"); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    onCommands(input, [&screen](const QStringList& words) {
        if (!screen) return;
        if (words.value(0) == QStringLiteral("pick")) {
            const std::size_t before = screen->pickedStudents().size();
            screen->randomStudent();
            when([&screen, before] { return screen->pickedStudents().size() > before; },
                 [] { say("picked"); });
        } else if (words.size() == 2 && words.at(0) == QStringLiteral("score")) {
            screen->InputQAScore(words.at(1), screen->pickedStudents().at(0));
            say("scored");
        } else if (words.value(0) == QStringLiteral("wait-saved")) {
            when([] { return services().scoreSaves->pendingCount() == 0; }, [] { say("saved"); });
        }
    });
    const int status = QApplication::exec();
    api::endNetwork();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 && args.size() != 6) {
        std::fprintf(stderr,
                     "usage: journal_driver SERVER DATA [TOKEN EXAM STUDENT | qa TOKEN TEACHER]\n");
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
    if (args.size() == 6 && args.at(3) == QStringLiteral("qa"))
        return runQa(args.at(4), args.at(5).toLongLong());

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
    onCommands(input, [&screen](const QStringList& words) {
        if (!screen) return;
        if (words.size() == 3 && words.at(0) == QStringLiteral("choose")) {
            screen->choose(words.at(1).toInt(), words.at(2).toInt());
            say("chosen");
        } else if (words.value(0) == QStringLiteral("wait-saved")) {
            when([&screen] { return !screen || screen->saver().unsavedCount() == 0; },
                 [] { say("saved"); });
        }
    });
    const int status = QApplication::exec();
    api::endNetwork();
    return status;
}
