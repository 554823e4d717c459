#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include "common/translation.h"
#include "test_env.h"
#include "test_paths.h"

namespace {

// Counts the language changes a widget is told about and re-reads its text then.
class Watcher : public QWidget {
public:
    int changes = 0;
    QString shown;
    Watcher() { shown = tx("Login"); }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) {
            ++changes;
            shown = tx("Login");
        }
        QWidget::changeEvent(e);
    }
};

QString unescape(const QString& literal) {
    QString out;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            const QChar c = literal[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            out += literal[i];
        }
    }
    return out;
}

}  // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startLanguageFollowsTheSystem_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Lao") << "lo_LA"
                             << "lo";
        QTest::newRow("US English by language code") << "en_US"
                                                     << "en";
        QTest::newRow("exact code") << "en"
                                    << "en";
        QTest::newRow("dash form") << "en-GB"
                                   << "en";
        QTest::newRow("unsupported") << "fr_FR"
                                     << "lo";
        QTest::newRow("unreadable") << ""
                                    << "lo";
        QTest::newRow("C locale") << "C"
                                  << "lo";
    }
    void startLanguageFollowsTheSystem() {
        QFETCH(QString, system);
        QFETCH(QString, expected);
        QCOMPARE(Translation::chooseLanguage(system, {"lo", "en"}, "lo"), expected);
        Translation t;
        QVERIFY(t.start(system));
        QCOMPARE(t.current(), expected);
    }

    void aRegionalCodeUsesTheLanguageFile() {
        Translation t({"lo", "en_US"}, "lo");
        QCOMPARE(t.tableFileFor("en_US"), QStringLiteral(":/assets/i18n/en.json"));
        QCOMPARE(t.tableFileFor("lo"), QStringLiteral(":/assets/i18n/lo.json"));
        QCOMPARE(t.tableFileFor("fr"), QString());
    }

    void missingTablesFallBackOrFail() {
        QTemporaryDir dir;
        Translation none({"lo", "en"}, "lo", dir.path());
        QVERIFY(!none.start("en_US"));  // not even Lao: the application does not open
        QFile lo(dir.filePath("lo.json"));
        QVERIFY(lo.open(QIODevice::WriteOnly));
        lo.write(R"({"Login": "LAO-LOGIN"})");
        lo.close();
        Translation onlyLao({"lo", "en"}, "lo", dir.path());
        QVERIFY(onlyLao.start("en_US"));
        QCOMPARE(onlyLao.current(), QStringLiteral("lo"));
        QCOMPARE(tx("Login"), QStringLiteral("LAO-LOGIN"));
    }

    void lookupFallsBackToTheKey() {
        Translation t;
        QVERIFY(t.switchLang("lo"));
        QCOMPARE(tx("Login"), QStringLiteral("ເຂົ້າສູ່ລະບົບ"));
        QCOMPARE(tx("A text nobody translated"), QStringLiteral("A text nobody translated"));
        QVERIFY(t.switchLang("en"));
        QCOMPARE(tx("Login"), QStringLiteral("Login"));  // the English table is sparse
        QCOMPARE(tx("General Infomation"), QStringLiteral("General Information"));
    }

    void aSwitchRedrawsOpenWidgetsAndMovesTheLocale() {
        Translation t;
        QVERIFY(t.switchLang("en"));
        Watcher w;
        QCOMPARE(w.shown, QStringLiteral("Login"));
        QCOMPARE(QLocale().language(), QLocale::English);
        QVERIFY(t.switchLang("lo"));
        QCoreApplication::processEvents();
        QVERIFY(w.changes >= 1);
        QCOMPARE(w.shown, QStringLiteral("ເຂົ້າສູ່ລະບົບ"));
        QCOMPARE(QLocale().language(), QLocale::Lao);
        QVERIFY(!t.switchLang("fr"));
        QCOMPARE(t.current(), QStringLiteral("lo"));
    }

    // Lao sentences end without a full stop; ".", "!" or ".!" at the end of a Lao text is
    // punctuation carried over from its English key. An ellipsis ("Loading...") is kept.
    void noLaoTextEndsWithPunctuationCopiedFromEnglish() {
        const auto lao = Translation::readTable(":/assets/i18n/lo.json");
        QVERIFY(lao.has_value());
        QVERIFY(!lao->isEmpty());
        QStringList wrong;
        for (auto it = lao->cbegin(); it != lao->cend(); ++it) {
            const QString& text = it.value();
            const bool ellipsis = text.endsWith(QLatin1String("..."));
            if (!ellipsis && (text.endsWith(u'.') || text.endsWith(u'!')))
                wrong << it.key() + " = " + text;
        }
        QVERIFY2(wrong.isEmpty(),
                 qPrintable("Lao texts ending in copied punctuation:\n" + wrong.join('\n')));
    }

    void everyTextInTheCodeHasALaoEntry() {
        const auto lao = Translation::readTable(":/assets/i18n/lo.json");
        QVERIFY(lao.has_value());
        const QRegularExpression call(
            QString::fromLatin1("\\btx\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)"));
        // Keys handed over as names: notEmpty("..."), TextField("...", ...), screen titles,
        // table headers.
        const QRegularExpression keyed(
            QString::fromLatin1("(?:notEmpty|TextField|DropdownField|Screen|setTitleKey|"
                                "TableColumn::(?:plain|button|check|input|media))"
                                "\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
        // The destination table ({"ClassRoom", "Class Room", icon, ...}) and the menu's own
        // entries ({QStringLiteral("menuAbout"), "About App", ...}).
        const QRegularExpression tableKey(QString::fromLatin1(
            "\\{\"\\w+\",\\s*\"((?:[^\"\\\\]|\\\\.)*)\",\\s*(?:nullptr|\"\\w+\"),"));
        const QRegularExpression menuKey(QString::fromLatin1(
            "\\{QStringLiteral\\(\"menu\\w*\"\\),\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
        // The add and edit labels of a record editor: RecordEditor m_editor{"Add", "Edit"}.
        const QRegularExpression editorKeys(
            QString::fromLatin1("RecordEditor\\s+\\w+\\{\\s*\"((?:[^\"\\\\]|\\\\.)*)\",\\s*\"((?:[^"
                                "\"\\\\]|\\\\.)*)\""));
        QStringList missing;
        int seen = 0;
        QDirIterator it(QStringLiteral(SORVANE_SOURCE_DIR "/client/src"), {"*.cpp", "*.h"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(f.readAll());
            for (const auto* re : {&call, &keyed, &tableKey, &menuKey, &editorKeys}) {
                auto matches = re->globalMatch(source);
                while (matches.hasNext()) {
                    const QRegularExpressionMatch match = matches.next();
                    for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
                        const QString key = unescape(match.captured(group));
                        if (key.isEmpty() || key.startsWith(QLatin1String("Q")) ||
                            key == QLatin1String("*.json"))
                            continue;
                        ++seen;
                        if (!lao->contains(key) || lao->value(key).isEmpty())
                            missing << QFileInfo(f.fileName()).fileName() + ": " + key;
                    }
                }
            }
        }
        QVERIFY2(seen > 20, "the scan found too few texts: the patterns no longer match the code");
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable("no Lao text for:\n" + missing.join('\n')));
    }
};

SORVANE_TEST_MAIN(TestTranslation)
#include "test_translation.moc"
