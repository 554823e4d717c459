#include "activity/latest_sender.h"

#include <QPointer>
#include <algorithm>
#include <memory>

#include "common/services.h"

LatestSender::LatestSender(QObject* parent) : QObject(parent) {}

void LatestSender::submit(const QString& key, Job job) {
    Slot& slot = m_slots[key];
    if (slot.state == State::Sending) {
        slot.next = std::move(job);
        return;
    }
    // Nothing is in flight: a resend still waiting is superseded by the newer value.
    slot.current = std::move(job);
    slot.next = nullptr;
    slot.failures = 0;
    ++slot.wait;
    start(key);
}

void LatestSender::start(const QString& key) {
    Slot& slot = m_slots[key];
    setState(key, State::Sending);
    // A job must finish once; a second call (a bug in the job) is ignored rather than
    // starting the key's next save twice.
    auto done = std::make_shared<bool>(false);
    QPointer<LatestSender> self(this);
    Job job = slot.current;
    job([self, key, done](Outcome outcome) {
        if (*done || !self) return;
        *done = true;
        self->finished(key, outcome);
    });
}

void LatestSender::finished(const QString& key, Outcome outcome) {
    Slot& slot = m_slots[key];
    if (slot.next) {
        // A newer value came meanwhile; whatever became of this one, only that one matters.
        slot.current = std::move(slot.next);
        slot.next = nullptr;
        slot.failures = 0;
        start(key);
        return;
    }
    switch (outcome) {
        case Outcome::Saved:
            slot.current = nullptr;
            slot.failures = 0;
            setState(key, State::Saved);
            return;
        case Outcome::Refused:
            slot.current = nullptr;
            slot.failures = 0;
            setState(key, State::Refused);
            return;
        case Outcome::Retry: {
            ++slot.failures;
            const quint64 wait = ++m_waits;
            slot.wait = wait;
            setState(key, State::Waiting);
            services().clock->after(retryDelayMs(slot.failures), this, [this, key, wait] {
                const auto it = m_slots.find(key);
                if (it == m_slots.end() || it->wait != wait || it->state != State::Waiting) return;
                start(key);
            });
            return;
        }
    }
}

void LatestSender::setState(const QString& key, State state) {
    Slot& slot = m_slots[key];
    if (slot.state == state) return;
    slot.state = state;
    Q_EMIT changed(key);
}

LatestSender::State LatestSender::state(const QString& key) const {
    const auto it = m_slots.constFind(key);
    return it == m_slots.cend() ? State::Saved : it->state;
}

bool LatestSender::anyUnsaved() const {
    return std::any_of(m_slots.cbegin(), m_slots.cend(),
                       [](const Slot& s) { return s.state != State::Saved; });
}

int LatestSender::retryDelayMs(int attempt) {
    const int shift = std::clamp(attempt - 1, 0, 5);
    return std::min(1000 << shift, 30000);
}

LatestSender::Outcome LatestSender::outcomeOf(const api::Reply& reply) {
    if (reply.isOk() && reply.hasBody()) return Outcome::Saved;
    // No answer, a server fault or a full queue pass; a refusal, an answer that cannot be
    // read or another success status would come back the same.
    if (reply.networkError || reply.status >= 500 || reply.status == 408) return Outcome::Retry;
    return Outcome::Refused;
}
