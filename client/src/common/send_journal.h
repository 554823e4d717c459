#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "common/api.h"
#include "common/keyed_sender.h"

// The saves sent and not yet acknowledged, kept in a small file in the user's data folder so
// that a crash, a closed window or a power cut does not lose them: an entry is written
// before its request goes and removed once the server has answered it (taken or refused).
// The next start sends what is left again, under the same Idempotency-Key.
//
// The file is rewritten whole through a temporary file and a rename, so a reader sees the
// old journal or the new one, never half of one. A file that cannot be read is set aside
// with a console line and the journal starts empty.
class SendJournal {
public:
    struct Entry {
        QString id;    // one per value that can be pending: a newer value replaces its entry
        QString kind;  // kAnswer, kMark, kScore or kQaScore
        QString path;  // the request, "api/answerquestion"
        QList<QPair<QString, QString>> fields;  // the form's fields, in order
        QByteArray key;                         // the Idempotency-Key of every attempt
        QString lane;                           // the sender's lane and slot of the value
        QString slot;
        qint64 teacher = 0;  // whose save it is (teacher saves)
        // Student answers: the exam, its times, and the server's clock as last known.
        QString examId;
        QString studentId;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        std::optional<qint64> offsetMs;
        // Requests that must succeed before this one, in turn: the question-and-answer
        // record the new score replaces is deleted first. A step is dropped once done.
        struct Step {
            QString path;
            QList<QPair<QString, QString>> fields;
        };
        QList<Step> before;

        // The form to send again; `token` replaces a stored "tokenID" when given.
        api::Form form(const std::optional<QString>& token = std::nullopt) const;
        static QList<QPair<QString, QString>> fieldsOf(const api::Form& form);
    };
    // The form of a step, sent without an Idempotency-Key of its own.
    static api::Form formOf(const QList<QPair<QString, QString>>& fields,
                            const std::optional<QString>& token = std::nullopt);
    static inline const QString kAnswer = QStringLiteral("answer");
    static inline const QString kMark = QStringLiteral("mark");
    static inline const QString kScore = QStringLiteral("score");
    static inline const QString kQaScore = QStringLiteral("qascore");

    // Reads the journal at `filePath` (none yet: an empty journal).
    explicit SendJournal(QString filePath);

    // The file in the user's data folder (services().dataFolder when set).
    static QString defaultPath();

    // Keeps `entry`, replacing the one with its id; on disk when this returns.
    void put(const Entry& entry);
    // Forgets the entry `id` if it is still the value sent under `key`: the answer to an
    // older value does not clear a newer one.
    void remove(const QString& id, const QByteArray& key);
    // Writes `entry` over the one of its id if that is still the value sent under its key;
    // a newer value's entry is not overwritten by an older value's progress.
    void update(const Entry& entry);
    QList<Entry> entries() const { return m_entries; }
    QString filePath() const { return m_path; }

private:
    void load();
    void save() const;

    QString m_path;
    QList<Entry> m_entries;
};

namespace journal {

// Gives `sender` the value `entry` describes, sent by `job`: written down first when the app
// keeps a journal, and forgotten once the sender is done with it (taken, refused, or given
// up by a sender that does not resend).
void submit(KeyedSender& sender, SendJournal::Entry entry, KeyedSender::Job job);

// Sends again the teacher's saves an earlier run left, those of the teacher logged in now
// and under the login's token of now; another teacher's stay for that teacher's next start.
void resumeTeacherSaves(SendJournal& journal, KeyedSender& marks, KeyedSender& scores);

}  // namespace journal
