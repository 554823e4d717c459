#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Sends the changes a user makes to a value one request at a time, so that the server
// stores the newest value and not whichever request happened to arrive last.
//
// A lane is what must not have two requests in flight at once (one student); a slot is
// one value within it (that student's "came" box). While a job of a lane is in flight,
// a new job waits; a newer job for the same slot replaces the waiting one and goes to the
// back of the lane, so each slot's newest value is sent, in the order of the newest
// changes. Lanes do not wait for each other.
class SerialSender {
public:
    // Ends the job it was given to: call it once, when the job's request has ended in any
    // way. Later calls, and calls after the sender is gone, do nothing.
    using Finished = std::function<void()>;
    using Job = std::function<void(Finished finished)>;

    SerialSender();
    ~SerialSender();
    SerialSender(const SerialSender&) = delete;
    SerialSender& operator=(const SerialSender&) = delete;

    // Runs `job` at once when `lane` is idle, else queues it as above.
    void submit(const QString& lane, const QString& slot, Job job);
    // A lane with one slot.
    void submit(const QString& key, Job job);

    // A job of `lane` is in flight or waiting.
    bool busy(const QString& lane) const;
    // How many jobs of `lane` wait behind the one in flight.
    int waiting(const QString& lane) const;

private:
    struct Waiting {
        QString slot;
        Job job;
    };
    struct Lane {
        bool inFlight = false;
        QList<Waiting> queue;
    };
    struct State {
        QHash<QString, Lane> lanes;
    };
    static void run(const std::shared_ptr<State>& state, const QString& lane, Job job);
    static void finish(const std::weak_ptr<State>& state, const QString& lane);

    std::shared_ptr<State> m_state;
};
