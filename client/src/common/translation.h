#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <optional>

// A Qt translator over one flat JSON table: English text -> text to show. A key that means
// two things on two screens keeps one English text; the table holds "text|context" for
// the meaning asked for with that context, and the plain text for the other.
class JsonTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit JsonTranslator(QHash<QString, QString> table, QObject* parent = nullptr)
        : QTranslator(parent), m_table(std::move(table)) {}
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
    const QHash<QString, QString>& table() const { return m_table; }

private:
    QHash<QString, QString> m_table;
};

// The translation service: which languages exist, which is current, and the switch at
// run time. Installing a new translator makes Qt send LanguageChange to every widget,
// which is how open screens redraw in the new language.
class Translation : public QObject {
    Q_OBJECT
public:
    explicit Translation(QStringList supported = {QStringLiteral("lo"), QStringLiteral("en")},
                         QString fallback = QStringLiteral("lo"),
                         QString assetDir = QStringLiteral(":/assets/i18n"),
                         QObject* parent = nullptr);
    ~Translation() override;

    // The language to start in for a system locale named like "en_US".
    static QString chooseLanguage(const QString& systemLocaleName, const QStringList& supported,
                                  const QString& fallback);

    // Chooses and loads the start language; false when not even the fallback loads.
    bool start(const QString& systemLocaleName);
    // Makes `code` current; false (and nothing changes) when its table cannot be read.
    bool switchLang(const QString& code);

    QString current() const { return m_current; }
    QStringList supported() const { return m_supported; }
    QString fallback() const { return m_fallback; }
    // The table file of a language code, or an empty string when there is none.
    QString tableFileFor(const QString& code) const;

    static std::optional<QHash<QString, QString>> readTable(const QString& path);

Q_SIGNALS:
    void languageChanged(const QString& code);

private:
    QStringList m_supported;
    QString m_fallback;
    QString m_assetDir;
    QString m_current;
    std::unique_ptr<JsonTranslator> m_translator;
    // Qt's own texts (the file dialog's buttons), where Debian ships them for the language.
    std::unique_ptr<QTranslator> m_qtTranslator;
};

// The shown text of an English interface text in the current language.
QString tx(const char* english);
QString tx(const QString& english);
// The same text as meant in `context` ("Score class room" as a weight on the subject screen).
QString tx(const char* english, const char* context);
// A word that only some languages put there ("Clock" after a time, ໂມງ in Lao): empty when
// the current language has no text of its own for it, rather than the English key.
QString txIfAny(const char* english);
