#include "common/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>

QString JsonTranslator::translate(const char*, const char* sourceText, const char* disambiguation,
                                  int) const {
    if (!sourceText) return {};
    const QString key = QString::fromUtf8(sourceText);
    if (disambiguation && *disambiguation) {
        const auto it = m_table.constFind(key + '|' + QString::fromUtf8(disambiguation));
        if (it != m_table.constEnd() && !it->isEmpty()) return *it;
    }
    const auto it = m_table.constFind(key);
    if (it == m_table.constEnd() || it->isEmpty()) return {};  // Qt then shows the key
    return *it;
}

Translation::Translation(QStringList supported, QString fallback, QString assetDir, QObject* parent)
    : QObject(parent),
      m_supported(std::move(supported)),
      m_fallback(std::move(fallback)),
      m_assetDir(std::move(assetDir)) {}

Translation::~Translation() {
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
}

QString Translation::chooseLanguage(const QString& systemLocaleName, const QStringList& supported,
                                    const QString& fallback) {
    if (systemLocaleName.isEmpty() || systemLocaleName == QLatin1String("C")) return fallback;
    const QString name = QString(systemLocaleName).replace('-', '_');
    if (supported.contains(name)) return name;
    const QString language = name.section('_', 0, 0);
    for (const QString& code : supported) {
        if (code.section('_', 0, 0) == language) return code;
    }
    return fallback;
}

QString Translation::tableFileFor(const QString& code) const {
    const QStringList files = QDir(m_assetDir).entryList({QStringLiteral("*.json")}, QDir::Files);
    if (files.contains(code + QStringLiteral(".json"))) return m_assetDir + '/' + code + ".json";
    if (code.contains('_')) {
        const QString language = code.section('_', 0, 0);
        if (files.contains(language + QStringLiteral(".json")))
            return m_assetDir + '/' + language + ".json";
    }
    return {};
}

std::optional<QHash<QString, QString>> Translation::readTable(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    QHash<QString, QString> table;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.value().isString()) table.insert(it.key(), it.value().toString());
    }
    return table;
}

bool Translation::start(const QString& systemLocaleName) {
    const QString wanted = chooseLanguage(systemLocaleName, m_supported, m_fallback);
    if (switchLang(wanted)) return true;
    return wanted != m_fallback && switchLang(m_fallback);
}

bool Translation::switchLang(const QString& code) {
    auto table = readTable(tableFileFor(code));
    if (!table) return false;
    auto next = std::make_unique<JsonTranslator>(std::move(*table));
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(next);
    m_current = code;
    // Dates and numbers, and the calendar's month names, follow the language.
    QLocale::setDefault(QLocale(code));
    QCoreApplication::installTranslator(m_translator.get());
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
    m_qtTranslator = std::make_unique<QTranslator>();
    if (m_qtTranslator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslator.get());
    else
        m_qtTranslator.reset();
    // Redraw every open screen now rather than on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    Q_EMIT languageChanged(code);
    return true;
}

QString tx(const char* english) { return QCoreApplication::translate("Sorvane", english); }
QString tx(const QString& english) { return tx(english.toUtf8().constData()); }

QString tx(const char* english, const char* context) {
    return QCoreApplication::translate("Sorvane", english, context);
}

QString txIfAny(const char* english) {
    const QString shown = tx(english);
    return shown == QLatin1String(english) ? QString() : shown;
}
