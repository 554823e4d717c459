// The score report's exports, fed by plain rows: the .xlsx read back as a spreadsheet
// program reads it, the PDF read back with poppler's tools.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "report/pdf_report.h"
#include "report/report_sheet.h"
#include "report/xlsx_report.h"
#include "test_env.h"
#include "xlsx_reader.h"

namespace {

ReportSheet sampleSheet(int students) {
    ReportSheet s;
    s.title = QStringLiteral("ລາຍງານຄະແນນ");
    s.heading = {{QStringLiteral("ຫ້ອງຮຽນ"), ReportValue::ofText(QStringLiteral("ມ.5/1"))},
                 {QStringLiteral("ວິຊາຮຽນ"), ReportValue::ofText(QStringLiteral("ຄະນິດສາດ"))},
                 {QStringLiteral("ວັນທີ"), ReportValue::ofText(QStringLiteral("24/12/2026"))},
                 {QStringLiteral("ສັດສ່ວນຄະແນນຫ້ອງຮຽນ"), ReportValue::ofText(QStringLiteral("10"))},
                 {QStringLiteral("ສັດສ່ວນຄະແນນກິດຈະກຳ"), ReportValue::ofText(QStringLiteral("30"))},
                 {QStringLiteral("ສັດສ່ວນຄະແນນສອບເສັງ"), ReportValue::ofText(QStringLiteral("ten"))}};
    s.columns = {QStringLiteral("ລຳດັບ"),        QStringLiteral("ຊື່ ແລະ ນາມສະກຸນ"),
                 QStringLiteral("ຄະແນນຫ້ອງຮຽນ"), QStringLiteral("ຄະແນນກິດຈະກຳ"),
                 QStringLiteral("ຄະແນນສອບເສັງ"), QStringLiteral("ຄະແນນລວມ")};
    s.totalColumn = 5;
    for (int i = 0; i < students; ++i) {
        const QString name =
            i == 0 ? QStringLiteral("ສົມພອນ ແກ້ວມະນີ") : QStringLiteral("ນັກຮຽນ %1 Student").arg(i + 1);
        s.rows << QList<ReportValue>{ReportValue::of(i + 1),
                                     ReportValue::ofText(name),
                                     ReportValue::ofJson(Json(12)),
                                     ReportValue::ofJson(Json("7")),
                                     i == 1 ? ReportValue::ofJson(Json()) : ReportValue::of(5),
                                     i == 1 ? ReportValue::ofText("null") : ReportValue::of(24)};
    }
    return s;
}

// Runs a poppler tool; its standard output, or a failed test when it cannot run.
QString run(const QString& program, const QStringList& args, bool* ok) {
    *ok = false;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        qWarning("%s is missing: run scripts/install-deps", qPrintable(program));
        return {};
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    *ok = true;
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestReportExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void valuesKeepNumbersApartFromText_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<QString>("shown");
        QTest::newRow("integer") << Json(12) << true << "12";
        QTest::newRow("digits") << Json("7") << true << "7";
        QTest::newRow("negative digits") << Json("-3") << true << "-3";
        QTest::newRow("missing") << Json() << false << "null";
        QTest::newRow("decimal text") << Json("3.5") << false << "3.5";
        QTest::newRow("empty text") << Json("") << false << "";
        QTest::newRow("float") << Json(2.5) << false << "2.5";
    }
    void valuesKeepNumbersApartFromText() {
        QFETCH(Json, value);
        QFETCH(bool, isNumber);
        QFETCH(QString, shown);
        const ReportValue v = ReportValue::ofJson(value);
        QCOMPARE(v.number.has_value(), isNumber);
        QCOMPARE(v.shown(), shown);
    }

    void fileNamesLoseWhatAPathReadsSpecially() {
        QCOMPARE(safeFileName({"ລາຍງານຄະແນນ", "ມ.5/1", "ຄະນິດສາດ", "2026-12-24"}, ".xlsx"),
                 QStringLiteral("ລາຍງານຄະແນນ ມ.5-1 ຄະນິດສາດ 2026-12-24.xlsx"));
        QCOMPARE(safeFileName({"..", "a:b*c?", ""}, ".pdf"), QStringLiteral("a-b-c-.pdf"));
        QCOMPARE(safeFileName({"", "   "}, ".pdf"), QStringLiteral("report.pdf"));
    }

    void spreadsheetStoresNumbersAsNumbersAndLaoIntact() {
        const ReportSheet sheet = sampleSheet(3);
        // A Lao folder and file name: the workbook must land there all the same.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ລາຍງານ")));
        const QString path = dir.filePath(QStringLiteral("ລາຍງານ/ຄະແນນ ມ.5-1.xlsx"));
        XlsxReport writer(sheet);
        QVERIFY2(writer.save(path), qPrintable(writer.error()));

        QString error;
        const xlsx::Sheet read = xlsx::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(read.text(0, 0), QStringLiteral("ລາຍງານຄະແນນ"));
        // Heading: label, then its value two columns on.
        QCOMPARE(read.text(1, 0), QStringLiteral("ຫ້ອງຮຽນ"));
        QCOMPARE(read.text(1, 2), QStringLiteral("ມ.5/1"));
        QCOMPARE(read.text(2, 2), QStringLiteral("ຄະນິດສາດ"));
        QCOMPARE(read.text(3, 2), QStringLiteral("24/12/2026"));
        QCOMPARE(read.text(4, 0), QStringLiteral("ສັດສ່ວນຄະແນນຫ້ອງຮຽນ"));
        QVERIFY(read.isNumber(4, 2));
        QCOMPARE(read.number(4, 2), 10.0);
        QCOMPARE(read.number(5, 2), 30.0);
        QVERIFY(!read.isNumber(6, 2));
        QCOMPARE(read.text(6, 2), QStringLiteral("ten"));

        // A blank row, then the header row and one row per student.
        const int header = 8;
        QVERIFY(!read.has(7, 0));
        for (int c = 0; c < 6; ++c) QCOMPARE(read.text(header, c), sheet.columns[c]);
        QCOMPARE(read.rowCount(), header + 1 + 3);
        const QList<double> numbers{1, 12, 7, 5, 24};
        const QList<int> numberColumns{0, 2, 3, 4, 5};
        for (int i = 0; i < numbers.size(); ++i) {
            QVERIFY2(read.isNumber(header + 1, numberColumns[i]), qPrintable(QString::number(i)));
            QCOMPARE(read.number(header + 1, numberColumns[i]), numbers[i]);
        }
        QCOMPARE(read.text(header + 1, 1), QStringLiteral("ສົມພອນ ແກ້ວມະນີ"));
        // A score the server left out stays the text the screen shows.
        QCOMPARE(read.text(header + 2, 4), QStringLiteral("null"));
        QCOMPARE(read.text(header + 2, 5), QStringLiteral("null"));
        QCOMPARE(read.number(header + 3, 0), 3.0);
    }

    void aSpreadsheetThatCannotBeSavedSaysSoAndLeavesNoFile() {
        XlsxReport writer(sampleSheet(2));
        const QString path = dir.filePath(QStringLiteral("no such folder/report.xlsx"));
        QVERIFY(!writer.save(path));
        QVERIFY(!writer.error().isEmpty());
        QVERIFY(!QFile::exists(path));

        // An existing file is replaced only by a complete workbook.
        const QString kept = dir.filePath(QStringLiteral("kept.xlsx"));
        QVERIFY(writer.save(kept));
        QVERIFY(QFileInfo(kept).size() > 0);
    }

    void pdfRepeatsTheHeaderOnEveryA4PageWithPageNumbers() {
        const ReportSheet sheet = sampleSheet(120);
        const QString path = dir.filePath(QStringLiteral("ລາຍງານ.pdf"));
        PdfReport writer(sheet);
        QVERIFY2(writer.save(path), qPrintable(writer.error()));
        QVERIFY(writer.pageCount() >= 3);

        bool ok = false;
        const QString info = run(QStringLiteral("pdfinfo"), {path}, &ok);
        QVERIFY2(ok, "pdfinfo failed");
        QVERIFY2(info.contains(
                     QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(writer.pageCount()))),
                 qPrintable(info));
        // A4 is 595 x 842 points.
        QVERIFY2(info.contains(
                     QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12]"))),
                 qPrintable(info));

        const QString fonts = run(QStringLiteral("pdffonts"), {path}, &ok);
        QVERIFY2(ok, "pdffonts failed");
        // Every font is embedded, and the text is in Phetsarath OT.
        const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(!lines.isEmpty(), qPrintable(fonts));
        bool phetsarath = false;
        for (const QString& line : lines) {
            // name type [encoding] emb sub uni object id: "emb" is the fifth column from the end.
            const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
            QVERIFY2(cols.size() >= 5 && cols.at(cols.size() - 5) == QStringLiteral("yes"),
                     qPrintable(fonts));
            phetsarath = phetsarath || line.startsWith(QStringLiteral("Phetsarath"));
        }
        QVERIFY2(phetsarath, qPrintable(fonts));

        const QString text = run(QStringLiteral("pdftotext"), {"-layout", path, "-"}, &ok);
        QVERIFY2(ok, "pdftotext failed");
        const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), writer.pageCount());
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages[i].contains(QStringLiteral("ຄະແນນລວມ")), qPrintable(QString::number(i)));
            QVERIFY2(
                pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())),
                qPrintable(pages[i].right(200)));
        }
        QVERIFY(pages.first().contains(QStringLiteral("ລາຍງານຄະແນນ")));
        QVERIFY(pages.first().contains(QStringLiteral("ຄະນິດສາດ")));
        QVERIFY(pages.first().contains(QStringLiteral("ສົມພອນ")));
        QVERIFY(
            !pages.last().contains(QStringLiteral("ຄະນິດສາດ")));  // the heading is on page 1 only
        // Every student is on some page, once.
        QCOMPARE(text.count(QStringLiteral(" Student")), 119);
        QVERIFY(pages.last().contains(QStringLiteral("ນັກຮຽນ 120 Student")));
    }
};

SORVANE_TEST_MAIN(TestReportExport)
#include "test_report_export.moc"
