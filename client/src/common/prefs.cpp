#include "common/prefs.h"

Prefs::Prefs()
    : m_settings(
          std::make_unique<QSettings>(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"))) {}

Prefs::Prefs(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

std::optional<QString> Prefs::text(const char* key) const {
    const QVariant v = m_settings->value(QLatin1String(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

void Prefs::put(const char* key, const QVariant& value) {
    m_settings->setValue(QLatin1String(key), value);
    m_settings->sync();
}

std::optional<QString> Prefs::apiToken() const { return text("apitoken"); }
void Prefs::setApiToken(const QString& token) { put("apitoken", token); }

std::optional<qint64> Prefs::userId() const {
    const QVariant v = m_settings->value(QStringLiteral("user_id"));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}
void Prefs::setUserId(qint64 id) { put("user_id", id); }

std::optional<QString> Prefs::user() const { return text("user"); }
void Prefs::setUser(const QString& json) { put("user", json); }
std::optional<QString> Prefs::lang() const { return text("lang"); }
void Prefs::setLang(const QString& lang) { put("lang", lang); }
std::optional<QString> Prefs::langCode() const { return text("lang_code"); }
void Prefs::setLangCode(const QString& code) { put("lang_code", code); }

void Prefs::clear() {
    m_settings->clear();
    m_settings->sync();
}
