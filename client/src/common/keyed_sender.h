#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "common/api.h"

// Sends the values a user changes (a box, a score, an answer) with at most one request per
// key on its way, so that the server stores the newest value and never an older one that
// happened to arrive last.
//
// A lane is what must not have two requests in flight at once (one student); a slot is one
// value within it (that student's "came" box). A value given while the lane is busy waits;
// a newer value for the same slot replaces the waiting one and goes to the back, so each
// slot's newest value is sent, in the order of the newest changes. Lanes do not wait for
// each other. Most screens use lanes of one slot, named by their key.
//
// With a resend policy, a value whose attempt ends in Retry is sent again after a growing
// delay, under the same Idempotency-Key: a server that stored the first attempt although
// its answer was lost answers the resend from what it kept instead of storing it twice.
class KeyedSender : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Saved,    // the server took it
        Retry,    // it did not arrive or the server failed; worth sending again
        Refused,  // the server answered no; sending it again would change nothing
    };
    enum class State {
        Saved,    // the newest value is stored (or none was ever given)
        Sending,  // on its way: in flight, or in turn behind another request
        Waiting,  // held up: a resend's delay, or the hold (see setHold)
        Refused,  // the newest value was refused, or given up without a resend policy
    };

    // One attempt at sending one value.
    struct Attempt {
        QByteArray idempotencyKey;  // the same for every attempt of one value
    };
    // Ends the attempt: call it once, when its request has ended in any way. Later calls,
    // and calls once the sender is gone, do nothing.
    using Finish = std::function<void(Outcome)>;
    // Sends one attempt. A job runs when its turn comes (again for each resend), not when
    // it is given, so it can read the state at that moment.
    using Job = std::function<void(const Attempt& attempt, Finish finish)>;

    struct Resend {
        // The waits before the 1st, 2nd, ... resend in a row; the last one repeats.
        QList<int> delaysMs;
        // Whose the growing wait is. PerValue: a newer value starts afresh and goes in turn
        // at once, also behind a failed attempt. PerKey: failures in a row count across
        // values until one is saved, and a newer value given while an attempt was on its
        // way waits out that attempt's delay too. Either way a value given during a
        // resend's delay replaces the waiting one and goes at once: a user's change is no
        // blind retry.
        enum class Backoff { PerValue, PerKey };
        Backoff backoff = Backoff::PerValue;

        // The wait before the n-th resend in a row (n from 1).
        int delayMs(int n) const;
    };

    // What a screen needs to draw a key's mark.
    struct Status {
        State state = State::Saved;
        int failures = 0;   // attempts in a row that ended in Retry
        QDateTime sentAt;   // when the attempt in flight started; invalid when none is
        QDateTime retryAt;  // when the next resend is due; invalid when none waits
    };

    explicit KeyedSender(QObject* parent = nullptr);
    ~KeyedSender() override;

    // Without a policy (the default) nothing is sent again: Retry ends like Refused.
    void setResend(Resend resend);
    bool resends() const { return m_resend.has_value(); }
    // While `held` answers true nothing starts; what falls due meanwhile waits for resume().
    void setHold(std::function<bool()> held);
    // Starts what the hold kept back, if it has lifted.
    void resume();

    // The newest value for `slot` of `lane`: it starts now when the lane is idle.
    void submit(const QString& lane, const QString& slot, Job job);
    // A lane with one slot.
    void submit(const QString& key, Job job) { submit(key, key, std::move(job)); }
    // As above, every attempt under `idempotencyKey`: a value kept from an earlier run, or
    // one written down before it was given.
    void submit(const QString& lane, const QString& slot, Job job, QByteArray idempotencyKey);
    // A fresh Idempotency-Key, as submit makes one.
    static QByteArray newKey();

    // Saved for a key never given.
    State state(const QString& lane, const QString& slot) const;
    State state(const QString& key) const { return state(key, key); }
    Status status(const QString& key) const;
    // True while the newest value of the key is not known to be stored.
    bool unsaved(const QString& key) const { return state(key) != State::Saved; }
    bool anyUnsaved() const { return unsavedCount() > 0; }
    int unsavedCount() const;
    // The values still to be sent or on their way: unsaved, but not refused.
    int pendingCount() const;

    // A request of `lane` is in flight or a value of it waits.
    bool busy(const QString& lane) const;
    // A request of `lane` is in flight.
    bool underWay(const QString& lane) const;
    // How many values of `lane` wait behind the one in flight.
    int waiting(const QString& lane) const;
    QDateTime retryAt(const QString& lane) const;

    // Doubling waits from `firstMs` up to `capMs`, the cap included: 1, 2, 4, ..., cap.
    static QList<int> doublingDelays(int firstMs, int capMs);
    // Whether asking again may get another answer: none came, the server failed (5xx), or
    // it asked for time (408, 429).
    static bool worthRetrying(const api::Reply& reply);
    // A save's outcome by the common rule: saved on status 200 with a body; a passing
    // failure as above is retried; anything else is refused.
    static Outcome outcomeOf(const api::Reply& reply);

Q_SIGNALS:
    // The state of `slot` of `lane` changed; for a lane of one slot both are its key.
    void changed(const QString& lane, const QString& slot);

private:
    struct Value {
        QString slot;
        Job job;
        QByteArray key;
    };
    struct Lane {
        QList<Value> queue;  // in sending order; the first is the one in flight, if any
        bool inFlight = false;
        bool held = false;    // due, kept back by the hold
        quint64 attempt = 0;  // the attempt whose Finish still counts
        quint64 wait = 0;     // the resend delay that still counts; 0: none
        int failures = 0;
        QDateTime sentAt;
        QDateTime retryAt;
        QSet<QString> refused;  // slots whose newest value was refused
        QHash<QString, State> shown;
    };

    void start(const QString& lane);
    void finished(const QString& lane, quint64 attempt, Outcome outcome);
    void wait(const QString& lane);
    static bool waitingOut(const Lane& lane) { return lane.wait != 0 || lane.held; }
    static State stateIn(const Lane& lane, const QString& slot);
    // Emits `changed` for every slot of `lane` whose state is not the one last told, and
    // forgets an idle lane.
    void publish(const QString& lane);

    QHash<QString, Lane> m_lanes;
    std::optional<Resend> m_resend;
    std::function<bool()> m_held;
    quint64 m_counter = 0;
};
