#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "common/api.h"
#include "common/translation.h"
#include "student/student.h"
#include "test_env.h"
#include "test_paths.h"

namespace {

struct DocumentedCode {
    QString code;
    int status = 0;
};

QStringList backticked(const QString& text) {
    static const QRegularExpression name(QStringLiteral("`([a-z0-9_]+)`"));
    QStringList out;
    auto it = name.globalMatch(text);
    while (it.hasNext()) out << it.next().captured(1);
    return out;
}

// The rows of the markdown table that follows the first line starting with `heading`:
// each row's cells, the header and separator rows left out.
QList<QStringList> tableAfter(const QStringList& lines, const QString& heading) {
    QList<QStringList> rows;
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(heading)) ++i;
    if (i == lines.size()) return rows;
    ++i;
    while (i < lines.size() && !lines[i].startsWith('|')) ++i;
    bool header = true;
    for (; i < lines.size() && lines[i].startsWith('|'); ++i) {
        if (lines[i].startsWith(QLatin1String("|---"))) continue;
        QStringList cells = lines[i].split('|');
        cells = cells.mid(1, cells.size() - 2);
        if (header && !lines[i].contains('`')) {
            header = false;
            continue;
        }
        header = false;
        rows << cells;
    }
    return rows;
}

// The refusal codes the server documents: the table of codes with a reason of their own
// and the codes of the statuses ("400 `bad_request`, 401 ...").
QList<DocumentedCode> refusalCodes(const QString& doc) {
    const QStringList lines = doc.split('\n');
    QList<DocumentedCode> codes;
    static const QRegularExpression number(QStringLiteral("\\b([45]\\d\\d)\\b"));
    for (const QStringList& row : tableAfter(lines, QStringLiteral("Codes. "))) {
        if (row.size() < 2) continue;
        const int status = number.match(row[1]).captured(1).toInt();
        for (const QString& code : backticked(row[0])) codes << DocumentedCode{code, status};
    }
    qsizetype i = lines.indexOf(QRegularExpression(QStringLiteral("^Codes of the status:.*")));
    QString paragraph;
    for (; i >= 0 && i < lines.size() && !lines[i].trimmed().isEmpty(); ++i)
        paragraph += lines[i] + ' ';
    static const QRegularExpression pair(QStringLiteral("([45]\\d\\d)\\s+`([a-z0-9_]+)`"));
    auto it = pair.globalMatch(paragraph);
    while (it.hasNext()) {
        const auto m = it.next();
        codes << DocumentedCode{m.captured(2), m.captured(1).toInt()};
    }
    return codes;
}

// The reasons a refused import names ("| `empty` | yes | ...").
QStringList importReasons(const QString& doc) {
    QStringList reasons;
    for (const QStringList& row : tableAfter(doc.split('\n'), QStringLiteral("| reason |")))
        if (!row.isEmpty()) reasons << backticked(row[0]);
    return reasons;
}

QString apiDoc() {
    QFile f(QStringLiteral(SORVANE_SOURCE_DIR "/docs/api.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool hasLao(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0E80 && c.unicode() <= 0x0EFF) return true;
    return false;
}

api::Reply refusal(const QString& code, int status) {
    api::Reply r;
    r.status = status;
    r.isJson = true;
    r.body = Json{{"error", "The server's own English words."}, {"code", code.toStdString()}};
    return r;
}

// The documented codes whose refusal the client would show in the server's English, or
// whose words miss a Lao or English text.
QStringList codesWithoutWords(const QList<DocumentedCode>& codes, Translation& t) {
    const auto lao = Translation::readTable(QStringLiteral(":/assets/i18n/lo.json"));
    QStringList missing;
    for (const DocumentedCode& c : codes) {
        const char* key = api::refusalKey(c.code.toStdString());
        if (!key || lao->value(QString::fromUtf8(key)).isEmpty()) {
            missing << c.code;
            continue;
        }
        const api::Reply r = refusal(c.code, c.status);
        t.switchLang(QStringLiteral("lo"));
        const QString shownLao = api::failureText(r);
        t.switchLang(QStringLiteral("en"));
        const QString shownEnglish = api::failureText(r);
        if (!hasLao(shownLao) || shownEnglish.isEmpty() || hasLao(shownEnglish) ||
            shownEnglish.contains(QLatin1String("own English words")))
            missing << c.code + " (shown: " + shownLao + " / " + shownEnglish + ")";
    }
    return missing;
}

}  // namespace

class TestRefusalWords : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void init() { env = std::make_unique<TestEnv>(); }
    void cleanup() { env.reset(); }

    // A code the server starts to send, documented in docs/api.md, fails here until the
    // client has words for it in both languages.
    void everyDocumentedRefusalCodeHasLaoAndEnglishWords() {
        const QList<DocumentedCode> codes = refusalCodes(apiDoc());
        QStringList names;
        for (const DocumentedCode& c : codes) names << c.code;
        // The reading itself: both lists of the document were found.
        QVERIFY2(codes.size() >= 25, qPrintable(names.join(' ')));
        QVERIFY(names.contains("student_code_taken") && names.contains("not_found") &&
                names.contains("server_error"));
        const QStringList missing = codesWithoutWords(codes, env->translation);
        QVERIFY2(missing.isEmpty(),
                 qPrintable("refusal codes without the client's words:\n" + missing.join('\n')));
    }

    void aCodeTheClientDoesNotKnowIsCaught() {
        const QString doc = QStringLiteral(
            "Codes. A refusal with a reason of its own names it:\n\n"
            "| Code | Status | Reason |\n|---|---|---|\n"
            "| `username_taken` | 409 | sign-up |\n"
            "| `brand_new_code`, `exam_over` | 409 | something new |\n\n"
            "Codes of the status: 400 `bad_request`, 418\n`teapot_code`.\n");
        const QList<DocumentedCode> codes = refusalCodes(doc);
        QCOMPARE(codes.size(), 5);
        QCOMPARE(codes[1].status, 409);
        QCOMPARE(codes[4].status, 418);
        const QStringList missing = codesWithoutWords(codes, env->translation);
        QCOMPARE(missing, (QStringList{"brand_new_code", "teapot_code"}));
    }

    void everyDocumentedImportReasonHasLaoAndEnglishWords() {
        const QStringList reasons = importReasons(apiDoc());
        QVERIFY2(reasons.size() >= 10, qPrintable(reasons.join(' ')));
        QVERIFY(reasons.contains("duplicate_code") && reasons.contains("too_large"));
        QStringList missing;
        for (const QString& reason : reasons) {
            const Json body{{"error", "English words"},       {"code", "import_refused"},
                            {"reason", reason.toStdString()}, {"row", 7},
                            {"column", "last_name"},          {"other_row", 4}};
            env->translation.switchLang("lo");
            const QString lao = translatedImportReason(body);
            env->translation.switchLang("en");
            const QString english = translatedImportReason(body);
            if (!hasLao(lao) || english.isEmpty() || hasLao(english)) missing << reason;
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("import reasons without the client's words:\n" + missing.join('\n')));
    }
};

SORVANE_TEST_MAIN(TestRefusalWords)
#include "test_refusal_words.moc"
