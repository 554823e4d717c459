#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "common/api.h"

// Saves the newest value of each key (one student's score, say) with at most one request
// per key on its way. A value given while an earlier one is in flight waits until that one
// has ended, and only the newest of the values given meanwhile is sent: the server cannot
// receive "7" after "75". A save that fails for a passing reason (no answer, a server
// fault) is sent again after a growing delay; one that the server refuses is not.
class LatestSender : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Saved,    // the server took it
        Retry,    // it did not arrive or the server failed; worth sending again
        Refused,  // the server answered no; sending it again would change nothing
    };
    using Finish = std::function<void(Outcome)>;
    // Sends one save and calls `finish` exactly once when it has ended. A job runs when
    // its turn comes, not when it is given, so it can read the state at that moment.
    using Job = std::function<void(Finish finish)>;

    enum class State { Saved, Sending, Waiting, Refused };

    explicit LatestSender(QObject* parent = nullptr);

    // The newest save for `key`: it starts now unless one is in flight for `key`.
    void submit(const QString& key, Job job);

    // Saved for a key never given.
    State state(const QString& key) const;
    // True while the newest value of `key` is not known to be stored.
    bool unsaved(const QString& key) const { return state(key) != State::Saved; }
    bool anyUnsaved() const;

    // The delay before the n-th resend (n from 1): 1 s, 2 s, 4 s, ..., at most 30 s.
    static int retryDelayMs(int attempt);
    // A reply as a save's outcome: saved on status 200 with a body.
    static Outcome outcomeOf(const api::Reply& reply);

Q_SIGNALS:
    // The state of `key` changed.
    void changed(const QString& key);

private:
    struct Slot {
        State state = State::Saved;
        Job current;  // in flight, or waiting for its resend
        Job next;     // given while `current` was in flight
        int failures = 0;
        quint64 wait = 0;  // which resend timer still counts
    };
    void start(const QString& key);
    void finished(const QString& key, Outcome outcome);
    void setState(const QString& key, State state);

    QHash<QString, Slot> m_slots;
    quint64 m_waits = 0;
};
