// How long a screen takes from the arrival of a list answer to a drawn table: the body
// is decoded as the envelope decodes it, handed to the screen's list handler, laid out
// and painted into the window, for 50, 500 and 5,000 records.
//
//   sorvane-bench-tables [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>
#include <functional>

#include "classroom/class_room.h"
#include "common/console.h"
#include "common/data_table.h"
#include "common/prefs.h"
#include "common/services.h"
#include "common/theme.h"
#include "common/translation.h"
#include "config/config.h"
#include "student/student.h"
#include "subject/subject.h"

// Befriended by the three screens, whose list handlers are their own.
struct TablesBench {
    template <class Screen>
    static void listed(Screen* screen, const Json& list) {
        screen->listed(list);
    }
};

namespace {

QByteArray classRooms(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(
            {{"id", i + 1},
             {"class_room_name", "ມ." + std::to_string(i % 7 + 1) + "/" + std::to_string(i)},
             {"count_student", i % 45}});
    return QByteArray::fromStdString(list.dump());
}

QByteArray students(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", i + 1},
                        {"student_code", "ST" + std::to_string(10000 + i)},
                        {"first_name", "ສົມພອນ"},
                        {"last_name", "ແກ້ວມະນີ " + std::to_string(i)}});
    return QByteArray::fromStdString(list.dump());
}

QByteArray subjects(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", std::to_string(i + 1)},
                        {"title", "ຄະນິດສາດ " + std::to_string(i)},
                        {"score_class_room", "20"},
                        {"score_activity", "30"},
                        {"score_exam", "50"},
                        {"classRoom",
                         {{"id", i % 40 + 1},
                          {"class_room_name", "ມ.5/" + std::to_string(i % 40)},
                          {"count_student", 32}}}});
    return QByteArray::fromStdString(list.dump());
}

template <class Screen>
void drawTable(benchmark::State& state, const std::function<Screen*()>& make,
               QByteArray (*body)(int)) {
    const int n = static_cast<int>(state.range(0));
    const QByteArray raw = body(n);
    QWidget window;
    window.resize(1100, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    Screen* screen = make();
    layout->addWidget(screen);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        TablesBench::listed(screen, Json::parse(raw.constData(), raw.constData() + raw.size()));
        // Layout requests are posted events; deliver them, then paint at once.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        window.repaint();
    }
    if (screen->table()->rowCount() != n || !screen->table()->isVisible())
        state.SkipWithError("the table was not filled");
    state.SetComplexityN(n);
}

void BM_ClassRoomTable(benchmark::State& state) {
    drawTable<ClassRoom>(
        state, [] { return new ClassRoom; }, classRooms);
}
void BM_StudentTable(benchmark::State& state) {
    drawTable<Student>(
        state,
        [] {
            return new Student(Json{{"id", 1}, {"class_room_name", "5A"}});
        },
        students);
}
void BM_SubjectTable(benchmark::State& state) {
    drawTable<Subject>(
        state, [] { return new Subject; }, subjects);
}

}  // namespace

BENCHMARK(BM_ClassRoomTable)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_StudentTable)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SubjectTable)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setApiToken(QStringLiteral("bench"));
    prefs.setUserId(1);
    Translation translation;
    translation.switchLang(QStringLiteral("lo"));
    services().prefs = &prefs;
    services().translation = &translation;
    // The screens' own first requests go nowhere; their failures are not measured.
    config::setServerAddress(QStringLiteral("http://127.0.0.1:9"));
    console::setSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    services() = Services{};
    return 0;
}
