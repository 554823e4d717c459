#include "common/send_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/console.h"
#include "common/prefs.h"
#include "common/services.h"

namespace {

constexpr int kVersion = 1;

QString isoOf(const std::optional<QDateTime>& t) {
    return t ? t->toUTC().toString(Qt::ISODateWithMs) : QString();
}

std::optional<QDateTime> timeOf(const QJsonObject& o, const char* name) {
    const QString text = o.value(QLatin1String(name)).toString();
    if (text.isEmpty()) return std::nullopt;
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t;
}

QJsonArray fieldsJson(const QList<QPair<QString, QString>>& fields) {
    QJsonArray out;
    for (const auto& [name, value] : fields) out.append(QJsonArray{name, value});
    return out;
}

std::optional<QList<QPair<QString, QString>>> fieldsFrom(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& f : v.toArray()) {
        const QJsonArray pair = f.toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            return std::nullopt;
        out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

QJsonObject toJson(const SendJournal::Entry& e) {
    const QJsonArray fields = fieldsJson(e.fields);
    QJsonObject o{{"id", e.id},
                  {"kind", e.kind},
                  {"path", e.path},
                  {"fields", fields},
                  {"key", QString::fromLatin1(e.key)},
                  {"lane", e.lane},
                  {"slot", e.slot}};
    if (e.teacher != 0) o.insert("teacher", QString::number(e.teacher));
    if (!e.examId.isEmpty()) o.insert("exam", e.examId);
    if (!e.studentId.isEmpty()) o.insert("student", e.studentId);
    if (e.start) o.insert("start", isoOf(e.start));
    if (e.end) o.insert("end", isoOf(e.end));
    if (e.offsetMs) o.insert("offset", QString::number(*e.offsetMs));
    if (!e.before.isEmpty()) {
        QJsonArray steps;
        for (const SendJournal::Entry::Step& step : e.before)
            steps.append(QJsonObject{{"path", step.path}, {"fields", fieldsJson(step.fields)}});
        o.insert("before", steps);
    }
    return o;
}

// Nothing half read: an entry lacking what a resend needs is no entry.
std::optional<SendJournal::Entry> fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    SendJournal::Entry e;
    e.id = o.value("id").toString();
    e.kind = o.value("kind").toString();
    e.path = o.value("path").toString();
    e.key = o.value("key").toString().toLatin1();
    e.lane = o.value("lane").toString();
    e.slot = o.value("slot").toString();
    if (e.id.isEmpty() || e.kind.isEmpty() || e.path.isEmpty() || e.key.isEmpty() ||
        e.lane.isEmpty() || e.slot.isEmpty())
        return std::nullopt;
    const auto fields = fieldsFrom(o.value("fields"));
    if (!fields) return std::nullopt;
    e.fields = *fields;
    if (o.contains("before")) {
        // A step left out would store the new score next to the one it replaces.
        if (!o.value("before").isArray()) return std::nullopt;
        for (const QJsonValue& v : o.value("before").toArray()) {
            const QJsonObject step = v.toObject();
            const auto stepFields = fieldsFrom(step.value("fields"));
            const QString path = step.value("path").toString();
            if (path.isEmpty() || !stepFields) return std::nullopt;
            e.before.append({path, *stepFields});
        }
    }
    bool ok = true;
    if (o.contains("teacher")) {
        e.teacher = o.value("teacher").toString().toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    e.examId = o.value("exam").toString();
    e.studentId = o.value("student").toString();
    e.start = timeOf(o, "start");
    e.end = timeOf(o, "end");
    if (o.contains("offset")) {
        e.offsetMs = o.value("offset").toString().toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return e;
}

}  // namespace

api::Form SendJournal::formOf(const QList<QPair<QString, QString>>& fields,
                              const std::optional<QString>& token) {
    api::Form f;
    for (const auto& [name, value] : fields) {
        const bool isToken = name == QStringLiteral("tokenID");
        if (isToken && token)
            f.add(name, json::toStd(*token));
        else
            f.add(name, json::toStd(value));
    }
    return f;
}

api::Form SendJournal::Entry::form(const std::optional<QString>& token) const {
    return formOf(fields, token).withIdempotencyKey(key);
}

QList<QPair<QString, QString>> SendJournal::Entry::fieldsOf(const api::Form& form) {
    QList<QPair<QString, QString>> out;
    for (const api::Form::Part& p : form.parts())
        if (!p.isFile) out.append({p.name, QString::fromUtf8(p.value)});
    return out;
}

SendJournal::SendJournal(QString filePath) : m_path(std::move(filePath)) { load(); }

QString SendJournal::defaultPath() {
    QString folder = services().dataFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder + QStringLiteral("/pending-saves.json");
}

void SendJournal::put(const Entry& entry) {
    bool replaced = false;
    for (Entry& e : m_entries) {
        if (e.id != entry.id) continue;
        e = entry;
        replaced = true;
    }
    if (!replaced) m_entries.append(entry);
    save();
}

void SendJournal::remove(const QString& id, const QByteArray& key) {
    const auto gone =
        m_entries.removeIf([&](const Entry& e) { return e.id == id && e.key == key; });
    if (gone > 0) save();
}

void SendJournal::update(const Entry& entry) {
    for (Entry& e : m_entries) {
        if (e.id != entry.id || e.key != entry.key) continue;
        e = entry;
        save();
        return;
    }
}

void SendJournal::load() {
    QFile file(m_path);
    if (!file.exists()) return;
    QJsonParseError error{};
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = doc.object();
    const bool readable = file.isOpen() && error.error == QJsonParseError::NoError &&
                          doc.isObject() && root.value("version").toInt() == kVersion &&
                          root.value("entries").isArray();
    file.close();
    if (readable) {
        for (const QJsonValue& v : root.value("entries").toArray()) {
            if (auto e = fromJson(v))
                m_entries.append(*e);
            else
                console::write(
                    QStringLiteral("Pending saves: an entry that cannot be read is "
                                   "left out"));
        }
        return;
    }
    // Kept aside rather than overwritten, for whoever wants to look at it.
    const QString aside = m_path + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    console::write(QStringLiteral("Pending saves: the journal cannot be read, set aside as ") +
                   aside);
}

void SendJournal::save() const {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QJsonArray entries;
    for (const Entry& e : m_entries) entries.append(toJson(e));
    const QByteArray bytes = QJsonDocument(QJsonObject{{"version", kVersion}, {"entries", entries}})
                                 .toJson(QJsonDocument::Compact);
    QSaveFile file(m_path);
    // It holds the tokens the saves are sent with: for this user's eyes only.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        console::write(QStringLiteral("Pending saves: the journal cannot be written: ") +
                       file.errorString());
}

namespace journal {

void submit(KeyedSender& sender, SendJournal::Entry entry, KeyedSender::Job job) {
    if (!services().journal) {
        sender.submit(entry.lane, entry.slot, std::move(job));
        return;
    }
    if (entry.key.isEmpty()) entry.key = KeyedSender::newKey();
    services().journal->put(entry);
    const bool resends = sender.resends();
    KeyedSender::Job kept = [job = std::move(job), id = entry.id, key = entry.key, resends](
                                const KeyedSender::Attempt& attempt, KeyedSender::Finish finish) {
        job(attempt, [finish = std::move(finish), id, key, resends](KeyedSender::Outcome o) {
            // A resend keeps it; anything else ends its journey.
            const bool more = o == KeyedSender::Outcome::Retry && resends;
            if (!more && services().journal) services().journal->remove(id, key);
            finish(o);
        });
    };
    sender.submit(entry.lane, entry.slot, std::move(kept), entry.key);
}

void resumeTeacherSaves(SendJournal& journal, KeyedSender& marks, KeyedSender& scores) {
    const std::optional<qint64> teacher = services().prefs->userId();
    const std::optional<QString> token = services().prefs->apiToken();
    for (const SendJournal::Entry& e : journal.entries()) {
        const bool mark = e.kind == SendJournal::kMark;
        if (!mark && e.kind != SendJournal::kScore) continue;
        if (!teacher || !token || e.teacher != *teacher) continue;
        KeyedSender& sender = mark ? marks : scores;
        const api::Form form = e.form(*token);
        const QString path = e.path;
        QObject* owner = &sender;
        journal::submit(
            sender, e,
            [owner, form, path, mark](const KeyedSender::Attempt&,
                                      const KeyedSender::Finish& finish) {
                // No screen shows these; a failure is the console's only.
                api::post(owner, path, api::Form(form).toldByScreen(),
                          [finish, mark](const api::Reply& r) {
                              KeyedSender::Outcome outcome = KeyedSender::outcomeOf(r);
                              if (mark && outcome == KeyedSender::Outcome::Retry)
                                  outcome = KeyedSender::Outcome::Refused;
                              if (outcome == KeyedSender::Outcome::Saved)
                                  console::write(QStringLiteral("done"));
                              else if (r.failed())
                                  console::write(mark ? QStringLiteral("Wrong Edit Absent")
                                                      : QStringLiteral("Wrong Edit input score"));
                              finish(outcome);
                          });
            });
    }
}

}  // namespace journal
