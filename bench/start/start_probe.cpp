// Preloaded into a Qt program (LD_PRELOAD): at the first paint of the widget named
// by SORVANE_PROBE_UNTIL (any widget when unset) it prints the wall-clock time, the
// CPU time and the peak memory of the process so far, and ends it at once, so what
// is measured is the start-up up to the first picture of the screen that stays.
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double secondsOf(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

void reportAndExit() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::fprintf(stderr, "probe: painted_at_ns=%lld cpu_ms=%.2f maxrss_kb=%ld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                 (secondsOf(use.ru_utime) + secondsOf(use.ru_stime)) * 1000.0, use.ru_maxrss);
    std::fflush(stderr);
    _exit(0);
}

bool isOrIsInside(const QObject* o, const QString& name) {
    for (; o; o = o->parent())
        if (o->objectName() == name) return true;
    return false;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString until) : m_until(std::move(until)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            (m_until.isEmpty() || isOrIsInside(watched, m_until))) {
            m_seen = true;
            // The rest of this paint and its flush to the window come first.
            QMetaObject::invokeMethod(qApp, reportAndExit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_until;
    bool m_seen = false;
};

void install() {
    const char* until = std::getenv("SORVANE_PROBE_UNTIL");
    auto* probe = new FirstPaint(QString::fromUtf8(until ? until : ""));
    probe->moveToThread(qApp->thread());
    qApp->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
