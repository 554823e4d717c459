#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

// The client's small persistent store: API token, logged-in teacher, chosen language.
class Prefs {
public:
    // The platform's own store for this user.
    Prefs();
    // A store in an INI file of its own (tests).
    explicit Prefs(const QString& iniPath);

    std::optional<QString> apiToken() const;
    void setApiToken(const QString& token);
    std::optional<qint64> userId() const;
    void setUserId(qint64 id);
    std::optional<QString> user() const;
    void setUser(const QString& json);
    std::optional<QString> lang() const;
    void setLang(const QString& lang);
    std::optional<QString> langCode() const;
    void setLangCode(const QString& code);

    // Removes every key.
    void clear();

private:
    std::optional<QString> text(const char* key) const;
    void put(const char* key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
};
