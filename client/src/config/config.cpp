#include "config/config.h"

#include <QSysInfo>

namespace config {
namespace {

QString& serverAddress() {
    static QString address = QStringLiteral(SORVANE_SERVER_URL);
    return address;
}

std::optional<QString> systemPlatform() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel.isEmpty() || kernel == QLatin1String("unknown")) return std::nullopt;
    // QSysInfo names Windows "winnt"; the rest of the client knows it as "windows".
    if (kernel == QLatin1String("winnt")) return QStringLiteral("windows");
    return kernel.toLower();
}

std::function<std::optional<QString>()>& platformProvider() {
    static std::function<std::optional<QString>()> provider = systemPlatform;
    return provider;
}

ColumnWidth F() { return ColumnWidth::flex(); }
ColumnWidth px(int n) { return ColumnWidth::fixed(n); }

}  // namespace

QString ip() {
    QString address = serverAddress();
    while (address.endsWith('/')) address.chop(1);
    return address;
}
QString urlapi() { return ip() + QStringLiteral("/index.php?r="); }
QString urlfile() { return ip() + QStringLiteral("/files"); }

std::optional<QString> CheckPlatform() {
    auto name = platformProvider()();
    if (name) *name = name->toLower();
    return name;
}

bool isWindows() { return CheckPlatform() == QStringLiteral("windows"); }

ColumnWidths classRoomColumnWidths() { return {{0, F()}, {1, px(100)}, {2, px(100)}}; }

ColumnWidths studentColumnWidths() { return {{0, px(100)}, {1, F()}, {2, px(100)}}; }

ColumnWidths examColumnWidths() {
    if (!isWindows()) return {};
    return {{0, F()}, {1, F()}, {2, px(90)}, {3, px(120)}, {4, px(140)}, {5, px(70)}, {6, px(130)}};
}

ColumnWidths questionColumnWidths() {
    if (!isWindows()) return {};
    return {{0, px(70)}, {1, F()}, {2, px(100)}, {3, px(100)}};
}

ColumnWidths subJectColumnWidths() {
    if (!isWindows()) return {};
    return {{0, F()}, {2, px(140)}, {3, px(140)}, {4, px(140)}, {5, px(100)}, {6, px(100)}};
}

ColumnWidths abSentColumnWidths() {
    if (!isWindows()) return {{2, px(150)}};
    return {{0, px(70)}, {1, px(90)}, {2, F()}, {3, px(110)}};
}

ColumnWidths activityColumnWidths() {
    if (!isWindows()) return {{1, px(150)}};
    return {{0, px(100)}, {1, F()}, {2, px(160)}};
}

// "Sent", "Score", "Full name", history button.
ColumnWidths activityScoreColumnWidths() {
    return {{0, px(70)}, {1, px(70)}, {2, F()}, {3, px(160)}};
}

ColumnWidths reportColumnWidths() {
    if (!isWindows()) return {{1, px(150)}};
    return {{0, px(70)}, {1, F()}, {2, px(110)}, {3, px(110)}, {4, px(110)}, {5, px(110)}};
}

// "No.", "Student Code", "Full name", "Checked in", the answered bar, "Last answer".
ColumnWidths examProgressColumnWidths() {
    if (!isWindows()) return {{2, px(150)}, {4, px(150)}};
    return {{0, px(70)}, {1, px(110)}, {2, F()}, {3, px(100)}, {4, px(200)}, {5, px(110)}};
}

// "No.", "Student Code", "Full name", "Checked in", "Answered", "Correct answers", "Score".
ColumnWidths examScoreColumnWidths() {
    if (!isWindows()) return {{2, px(150)}};
    return {{0, px(70)},  {1, px(110)}, {2, F()},   {3, px(100)},
            {4, px(100)}, {5, px(110)}, {6, px(90)}};
}

int absentCrossAxisCount() { return isWindows() ? 5 : 2; }
int activityCrossAxisCount() { return isWindows() ? 5 : 2; }

void setServerAddress(const QString& address) { serverAddress() = address; }

void setPlatformProvider(std::function<std::optional<QString>()> provider) {
    platformProvider() = provider ? std::move(provider) : systemPlatform;
}

void resetForTesting() {
    serverAddress() = QStringLiteral(SORVANE_SERVER_URL);
    platformProvider() = systemPlatform;
}

}  // namespace config
