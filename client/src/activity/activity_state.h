#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "common/json_util.h"

// What the activity screen keeps besides its widgets, tested without a window.

// Today's score sheet of one subject and activity: the server's rows, and the scores the
// teacher typed that the server may not have yet, by save key; a typed text stands in its
// input until the server's own rows replace it.
class ScoreSheet {
public:
    bool generated() const { return m_generated; }
    const Json& rows() const { return m_rows; }

    // A check's rows: a sheet when there are any (typed texts whose save has ended give way
    // to them, `saved` tells which), none when empty (the rows of before stay).
    void answered(const Json& rows, const std::function<bool(const QString& key)>& saved);
    // The sheet was removed, or the list is being loaded again.
    void removed();
    void clearRows() { m_rows = Json::array(); }
    void typed(const QString& key, const QString& text) { m_typed.insert(key, text); }

    // The "Sent" box of a student: none without a sheet; ticked when a row of the student
    // says "send" is the number 1.
    std::optional<bool> sentBox(const Json& studentId) const;
    // The score input of a student: none unless the work was handed in; the typed text, or
    // the stored score when two digits can show it (empty otherwise).
    std::optional<QString> scoreText(const Json& studentId, const QString& key) const;

private:
    const Json* sentRow(const Json& studentId) const;

    bool m_generated = false;
    Json m_rows = Json::array();
    QHash<QString, QString> m_typed;
};

// The question-and-answer picks of the screen: sets of picked students, each set with the
// score records the server made for it. "End" starts a new set; a save typed in an ended set
// still replaces that set's own record.
class AnswerRound {
public:
    quint64 set() const { return m_set; }
    const Json& picks() const { return m_picks; }
    const Json& records() const { return m_records; }
    // The records of `set`, the current one or an ended one whose saves are on their way.
    Json& recordsOf(quint64 set);

    void picked(const Json& student) { m_picks.push_back(student); }
    // Forgets the picks and their records; `savesPending` keeps the records for the saves
    // of the ending set still on their way.
    void startNewSet(bool savesPending);

    // The records of `set` a new score of the student replaces: the same student, subject
    // and activity (ids as numbers or texts of digits name the same record).
    QList<Json> replacedBy(quint64 set, const Json& studentId, const Json& subjectId,
                           const Json& activityId);
    void deleted(quint64 set, const Json& recordId);
    // A stored record; one without its subject or activity gets the ones it was sent with.
    void stored(quint64 set, Json record, const Json& subjectId, const Json& activityId);

    void typed(const QString& key, const QString& text) { m_typed.insert(key, text); }
    void forgetTyped(const QString& key) { m_typed.remove(key); }
    // The score input of a picked student: the typed text, or the last stored record's score.
    QString answerText(const QString& key, const Json& studentId, const Json& subjectId,
                       const Json& activityId) const;

private:
    quint64 m_set = 0;
    Json m_picks = Json::array();
    Json m_records = Json::array();
    QHash<quint64, Json> m_ended;
    QHash<QString, QString> m_typed;
};
