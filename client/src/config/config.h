#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// Settings fixed at build time and shared by several screens.
namespace config {

// A column width: a fixed number of logical pixels, or a share of what the fixed
// columns leave (flexible).
struct ColumnWidth {
    bool flexible = true;
    int pixels = 0;
    static ColumnWidth fixed(int px) { return {false, px}; }
    static ColumnWidth flex() { return {true, 0}; }
    bool operator==(const ColumnWidth&) const = default;
};

// Column index -> width; a column the map does not name is flexible.
class ColumnWidths {
public:
    ColumnWidths() = default;
    ColumnWidths(std::initializer_list<std::pair<const int, ColumnWidth>> init) : m_map(init) {}
    ColumnWidth at(int column) const { return m_map.value(column, ColumnWidth::flex()); }
    const QMap<int, ColumnWidth>& named() const { return m_map; }

private:
    QMap<int, ColumnWidth> m_map;
};

QString ip();
QString urlapi();
QString urlfile();

// The operating system's name in lower case ("windows", "linux", ...), or nothing.
std::optional<QString> CheckPlatform();
bool isWindows();

// Every table's column widths, in the order of its columns. The class room, student and
// activity score tables are the same on every system.
ColumnWidths classRoomColumnWidths();
ColumnWidths studentColumnWidths();
ColumnWidths examColumnWidths();
ColumnWidths questionColumnWidths();
ColumnWidths subJectColumnWidths();
ColumnWidths abSentColumnWidths();
ColumnWidths activityColumnWidths();
ColumnWidths activityScoreColumnWidths();
ColumnWidths reportColumnWidths();
// The exam results screen: the live table while the exam runs, the score table after it.
ColumnWidths examProgressColumnWidths();
ColumnWidths examScoreColumnWidths();
int absentCrossAxisCount();
int activityCrossAxisCount();

// Seams: tests point the client at their own server and pretend to be another system.
void setServerAddress(const QString& ip);
void setPlatformProvider(std::function<std::optional<QString>()> provider);
void resetForTesting();

}  // namespace config
