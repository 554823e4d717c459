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

    // The reviewed texts of the exam, attendance, activity, report, notice and import
    // screens, as the screens look them up. An empty Lao or English text: that language
    // is not reviewed for the key.
    void theReviewedTextsAreApplied_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("lao");
        QTest::addColumn<QString>("english");
        const auto row = [](const char* key, const char* lao, const char* english,
                            const char* context = "") {
            const QByteArray tag = *context ? QByteArray(key) + '|' + context : QByteArray(key);
            QTest::newRow(tag.constData()) << QString::fromUtf8(key) << QString::fromUtf8(context)
                                           << QString::fromUtf8(lao) << QString::fromUtf8(english);
        };
        // What the screens said was other than what happens.
        row("This exam code is already used, please make a new code",
            "ລະຫັດສອບເສັງນີ້ມີຢູ່ແລ້ວ, ກະລຸນາກົດອີກຄັ້ງເພື່ອໃຊ້ລະຫັດໃໝ່",
            "This exam code is already in use; press again to use a new code");
        row("Some answers are not saved yet", "ບາງຄຳຕອບຍັງບໍ່ໄດ້ບັນທຶກ, ກະລຸນາລໍຖ້າກ່ອນອອກ ຫຼື ແຈ້ງຄູ",
            "Some answers are not saved yet: wait before leaving, or tell your teacher");
        row("Input score class room", "ສັດສ່ວນຄະແນນຫ້ອງຮຽນ", "Class room score weight");
        row("Input score activity", "ສັດສ່ວນຄະແນນກິດຈະກຳ", "Activity score weight");
        row("Input score exam", "ສັດສ່ວນຄະແນນສອບເສັງ", "Exam score weight");
        row("Please enter score class room", "ກະລຸນາປ້ອນສັດສ່ວນຄະແນນຫ້ອງຮຽນ",
            "Please enter the class room score weight");
        row("Please enter score activity", "ກະລຸນາປ້ອນສັດສ່ວນຄະແນນກິດຈະກຳ",
            "Please enter the activity score weight");
        row("Please enter score exam", "ກະລຸນາປ້ອນສັດສ່ວນຄະແນນສອບເສັງ",
            "Please enter the exam score weight");
        // Unnatural or inconsistent.
        row("Please fill in every field, not only with spaces",
            "ບາງຊ່ອງຫວ່າງ ຫຼື ມີແຕ່ຍະຫວ່າງ, ກະລຸນາປ້ອນຂໍ້ມູນໃຫ້ຄົບທຸກຊ່ອງ",
            "A field is empty or holds only spaces; please fill in every field");
        row("It cannot come back: another record now has its place",
            "ບໍ່ສາມາດເອົາຄືນໄດ້: ມີລາຍການອື່ນໃຊ້ລະຫັດດຽວກັນແລ້ວ",
            "It cannot come back: another record now uses the same code");
        row("Your file format is incorrect\nPlease check your file and reimport",
            "ນຳເຂົ້າໄຟລ໌ບໍ່ສຳເລັດ\nກະລຸນາກວດສອບໄຟລ໌ ແລ້ວນຳເຂົ້າໃໝ່",
            "The file could not be imported\nPlease check your file and import it again");
        row("Score class room", "ສັດສ່ວນຄະແນນຫ້ອງຮຽນ", "Class room score weight", "weight");
        row("Score activity", "ສັດສ່ວນຄະແນນກິດຈະກຳ", "Activity score weight", "weight");
        row("Score exam", "ສັດສ່ວນຄະແນນສອບເສັງ", "Exam score weight", "weight");
        row("Score class room", "ຄະແນນຫ້ອງຮຽນ", "");  // the report's scores keep ຄະແນນ
        row("Score activity", "ຄະແນນກິດຈະກຳ", "");
        row("Score exam", "ຄະແນນສອບເສັງ", "");
        row("Generate From", "ສ້າງໃບຂານຊື່", "Start today's attendance");
        row("Remove Form", "ລຶບໃບຂານຊື່", "Remove today's attendance");
        row("Time", "", "Time left:");
        row("Minutes", "", "min");
        // English still shown raw on the newer screens.
        for (const auto& [key, english] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"Check Name", "Present"},
                 {"Reason", "Excused"},
                 {"Come", "Present"},
                 {"Absence reason", "Absent (excused)"},
                 {"Absence no reason", "Absent (unexcused)"},
                 {"Score Homework", "Create score sheet"},
                 {"Remove Homework", "Remove score sheet"},
                 {"List Students", "Student list"},
                 {"Choose student answer question", "Pick a student to answer"},
                 {"Exam Room", "Enter exam"},
                 {"Time exam", "Exam time"},
                 {"Code Exam", "Exam code"},
                 {"Date Exam", "Exam date"},
                 {"Time Exam", "Exam time"},
                 {"Class Exam Room", "Exam rooms"},
                 {"Create Exam", "Create exam room"},
                 {"Answer done", "Finish"},
                 {"Exam done", "Finish exam"},
                 {"Check answer more", "Check my answers"},
                 {"Back Home", "Back to home"},
                 {"List question and answer", "Questions and answers"},
                 {"View Answer", "Answers"},
                 {"Please check you start time or end time incorrect",
                  "The end time must be after the start time"},
                 {"Successfull Edited.!", "Changes saved"},
                 {"Suject Exam", "Subject"},
                 {"Subject Exam", "Subject"},
                 {"Score GPA", "Total score"}})
            row(key, "", english);
    }
    void theReviewedTextsAreApplied() {
        QFETCH(QString, key);
        QFETCH(QString, context);
        QFETCH(QString, lao);
        QFETCH(QString, english);
        const QByteArray k = unescape(key).toUtf8();
        const QByteArray c = context.toUtf8();
        // Zero-width spaces only say where a narrow header may wrap.
        const auto shown = [&] {
            return (context.isEmpty() ? tx(k.constData()) : tx(k.constData(), c.constData()))
                .remove(QChar(0x200B));
        };
        Translation t;
        if (!lao.isEmpty()) {
            QVERIFY(t.switchLang("lo"));
            QCOMPARE(shown(), unescape(lao));
        }
        if (!english.isEmpty()) {
            QVERIFY(t.switchLang("en"));
            QCOMPARE(shown(), unescape(english));
        }
    }

    void aWordWithoutAnEnglishTextIsLeftOut() {
        Translation t;
        QVERIFY(t.switchLang("lo"));
        QCOMPARE(txIfAny("Clock"), QStringLiteral("ໂມງ"));
        QVERIFY(t.switchLang("en"));
        QCOMPARE(txIfAny("Clock"), QString());
        QCOMPARE(tx("Clock"), QStringLiteral("Clock"));  // tx itself still falls back to the key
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

    // A key asked for in a context ("Score class room" as a weight) needs the table's
    // "key|context" entry, or the screen shows the key's other meaning.
    void everyTextInAContextHasItsOwnLaoEntry() {
        const auto lao = Translation::readTable(":/assets/i18n/lo.json");
        QVERIFY(lao.has_value());
        const QRegularExpression call(
            QString::fromLatin1("\\btx\\(\\s*\"([^\"]+)\",\\s*\"(\\w+)\"\\s*\\)"));
        // TableColumn::plain("Score class room", own("score_class_room"), Qt::AlignCenter)
        //     .withHeaderContext("weight")
        const QRegularExpression header(
            QString::fromLatin1("TableColumn::\\w+\\(\\s*\"([^\"]+)\"(?:(?!TableColumn::)[^;{}])*?"
                                "\\.withHeaderContext\\(\\s*\"(\\w+)\"\\)"));
        QStringList missing;
        int seen = 0;
        QDirIterator it(QStringLiteral(SORVANE_SOURCE_DIR "/client/src"), {"*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(f.readAll());
            for (const auto* re : {&call, &header}) {
                auto matches = re->globalMatch(source);
                while (matches.hasNext()) {
                    const QRegularExpressionMatch m = matches.next();
                    const QString key = unescape(m.captured(1)) + '|' + m.captured(2);
                    ++seen;
                    if (lao->value(key).isEmpty())
                        missing << QFileInfo(f.fileName()).fileName() + ": " + key;
                }
            }
        }
        // The subject screen's three weight headers at least.
        QVERIFY2(seen >= 3, "the scan found too few texts: the patterns no longer match the code");
        QVERIFY2(missing.isEmpty(), qPrintable("no Lao text for:\n" + missing.join('\n')));
    }
};

SORVANE_TEST_MAIN(TestTranslation)
#include "test_translation.moc"
