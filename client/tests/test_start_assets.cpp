#include <QtTest>

#include <QFile>
#include <QPushButton>

#include "common/lang_row.h"
#include "report/xlsx_report.h"
#include "test_env.h"

namespace {

// Whether a file whose path contains `part` is mapped into this process.
bool mapped(const char* part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(part);
}

bool imagePluginLoaded() { return mapped("/imageformats/"); }

}  // namespace

// What the login screen draws at start must not need Qt's image format
// plugins: reading one picture made Qt load all of them.
class TestStartAssets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void languageFlagsAreDrawnWithoutImagePlugins() {
        if (!QFile::exists(QStringLiteral("/proc/self/maps"))) QSKIP("needs /proc");
        QVERIFY(!imagePluginLoaded());
        LangRow row;
        row.resize(400, 60);
        row.grab();
        auto* lao = row.findChild<QPushButton*>(QStringLiteral("langLao"));
        auto* english = row.findChild<QPushButton*>(QStringLiteral("langEnglish"));
        QVERIFY(lao && english);
        const QImage laoFlag = lao->icon().pixmap(30, 30).toImage();
        const QImage unionFlag = english->icon().pixmap(30, 30).toImage();
        QCOMPARE(laoFlag.size(), QSize(30, 30));
        // The Lao flag: a white disc on blue between red bands; the corners are cut.
        QCOMPARE(QColor(laoFlag.pixel(15, 15)), QColor(Qt::white));
        QCOMPARE(QColor(laoFlag.pixel(15, 2)), QColor(0xce, 0x11, 0x26));
        QCOMPARE(qAlpha(laoFlag.pixel(0, 0)), 0);
        // The Union flag: the red cross at the centre.
        QCOMPARE(QColor(unionFlag.pixel(15, 15)), QColor(0xc8, 0x10, 0x2e));
        QVERIFY(!imagePluginLoaded());
    }

    // The spreadsheet library is opened by the first save, not at start.
    void theSpreadsheetLibraryWaitsForTheFirstSave() {
        if (!QFile::exists(QStringLiteral("/proc/self/maps"))) QSKIP("needs /proc");
        QVERIFY(!mapped("libxlsxwriter"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ReportSheet sheet;
        sheet.title = QStringLiteral("Scores");
        sheet.columns = {QStringLiteral("No."), QStringLiteral("Name")};
        sheet.rows = {{ReportValue::of(1), ReportValue::ofText(QStringLiteral("Noy"))}};
        XlsxReport writer(sheet);
        const QString path = dir.filePath(QStringLiteral("scores.xlsx"));
        QVERIFY2(writer.save(path), qPrintable(writer.error()));
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(mapped("libxlsxwriter"));
    }
};

SORVANE_TEST_MAIN(TestStartAssets)
#include "test_start_assets.moc"
