#include <QtTest>

#include "config/config.h"
#include "test_env.h"
#include "test_paths.h"

using config::ColumnWidth;
using config::ColumnWidths;

namespace {
// Widths of columns 0..n-1 as the table will apply them; -1 stands for flexible.
QList<int> resolved(const ColumnWidths& widths, int columns) {
    QList<int> out;
    for (int i = 0; i < columns; ++i) {
        const ColumnWidth w = widths.at(i);
        out.append(w.flexible ? -1 : w.pixels);
    }
    return out;
}
}  // namespace

class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { config::resetForTesting(); }

    void addressesAreBuiltFromIp() {
        config::setServerAddress(QStringLiteral("http://10.0.0.5:9000/"));
        QCOMPARE(config::ip(), QStringLiteral("http://10.0.0.5:9000"));
        QCOMPARE(config::urlapi(), QStringLiteral("http://10.0.0.5:9000/index.php?r="));
        QCOMPARE(config::urlfile(), QStringLiteral("http://10.0.0.5:9000/files"));
    }

    void compiledAddressIsTheDefault() {
        QCOMPARE(config::ip(), QStringLiteral(SORVANE_SERVER_URL_FOR_TESTS));
    }

    void columnWidths_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> F7{-1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("exam windows") << "windows"
                                      << "exam" << QList<int>{-1, -1, 90, 120, 140, 70, 130};
        QTest::newRow("exam elsewhere") << "linux"
                                        << "exam" << F7;
        QTest::newRow("question windows") << "windows"
                                          << "question" << QList<int>{70, -1, 100, 100};
        QTest::newRow("question elsewhere") << "android"
                                            << "question" << QList<int>{-1, -1, -1, -1};
        // Column 1 is not named on Windows, so it is flexible.
        QTest::newRow("subject windows")
            << "windows"
            << "subject" << QList<int>{-1, -1, 140, 140, 140, 100, 100};
        QTest::newRow("subject elsewhere") << "linux"
                                           << "subject" << F7;
        QTest::newRow("absent windows") << "windows"
                                        << "absent" << QList<int>{70, 90, -1, 110};
        QTest::newRow("absent elsewhere") << "linux"
                                          << "absent" << QList<int>{-1, -1, 150, -1};
        QTest::newRow("activity windows") << "windows"
                                          << "activity" << QList<int>{100, -1, 160};
        QTest::newRow("activity elsewhere") << "macos"
                                            << "activity" << QList<int>{-1, 150, -1};
        QTest::newRow("report windows") << "windows"
                                        << "report" << QList<int>{70, -1, 110, 110, 110, 110};
        QTest::newRow("report elsewhere") << "linux"
                                          << "report" << QList<int>{-1, 150, -1, -1, -1, -1};
        // These three are the same on every system.
        for (const char* platform : {"windows", "linux"}) {
            QTest::addRow("class room %s", platform)
                << platform << "classroom" << QList<int>{-1, 100, 100};
            QTest::addRow("student %s", platform)
                << platform << "student" << QList<int>{100, -1, 100};
            QTest::addRow("activity score %s", platform)
                << platform << "activityscore" << QList<int>{70, 70, -1, 160};
        }
        QTest::newRow("absent, platform unreadable") << ""
                                                     << "absent" << QList<int>{-1, -1, 150, -1};
    }

    void columnWidths() {
        QFETCH(QString, platform);
        QFETCH(QString, table);
        QFETCH(QList<int>, expected);
        config::setPlatformProvider([platform]() -> std::optional<QString> {
            if (platform.isEmpty()) return std::nullopt;
            return platform;
        });
        const QHash<QString, std::function<ColumnWidths()>> tables{
            {"exam", config::examColumnWidths},
            {"question", config::questionColumnWidths},
            {"subject", config::subJectColumnWidths},
            {"absent", config::abSentColumnWidths},
            {"activity", config::activityColumnWidths},
            {"report", config::reportColumnWidths},
            {"classroom", config::classRoomColumnWidths},
            {"student", config::studentColumnWidths},
            {"activityscore", config::activityScoreColumnWidths}};
        QCOMPARE(resolved(tables.value(table)(), static_cast<int>(expected.size())), expected);
    }

    void gridCounts() {
        config::setPlatformProvider(
            [] { return std::optional<QString>(QStringLiteral("Windows")); });
        QCOMPARE(config::CheckPlatform(), std::optional<QString>(QStringLiteral("windows")));
        QCOMPARE(config::absentCrossAxisCount(), 5);
        QCOMPARE(config::activityCrossAxisCount(), 5);
        config::setPlatformProvider([] { return std::optional<QString>(); });
        QCOMPARE(config::CheckPlatform(), std::nullopt);
        QCOMPARE(config::absentCrossAxisCount(), 2);
        QCOMPARE(config::activityCrossAxisCount(), 2);
    }
};

SORVANE_TEST_MAIN(TestConfig)
#include "test_config.moc"
