#include "common/keyed_sender.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <memory>

#include "common/services.h"

int KeyedSender::Resend::delayMs(int n) const {
    if (delaysMs.isEmpty()) return 0;
    return delaysMs.at(std::clamp(n - 1, 0, static_cast<int>(delaysMs.size()) - 1));
}

KeyedSender::KeyedSender(QObject* parent) : QObject(parent) {}

KeyedSender::~KeyedSender() = default;

void KeyedSender::setResend(Resend resend) { m_resend = std::move(resend); }

void KeyedSender::setHold(std::function<bool()> held) { m_held = std::move(held); }

void KeyedSender::resume() {
    QStringList due;
    for (auto it = m_lanes.cbegin(); it != m_lanes.cend(); ++it)
        if (it->held) due << it.key();
    for (const QString& lane : due) start(lane);
}

QByteArray KeyedSender::newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
}

void KeyedSender::submit(const QString& laneName, const QString& slot, Job job) {
    submit(laneName, slot, std::move(job), newKey());
}

void KeyedSender::submit(const QString& laneName, const QString& slot, Job job,
                         QByteArray idempotencyKey) {
    Lane& lane = m_lanes[laneName];
    lane.refused.remove(slot);
    // The value in flight stays what it is; one still waiting gives way to the newer.
    const int first = lane.inFlight ? 1 : 0;
    bool replacedFirst = false;
    for (auto i = lane.queue.size() - 1; i >= first; --i) {
        if (lane.queue.at(i).slot != slot) continue;
        replacedFirst = replacedFirst || i == 0;
        lane.queue.removeAt(i);
    }
    lane.queue.append(Value{slot, std::move(job), std::move(idempotencyKey)});
    if (replacedFirst && lane.wait != 0) {
        // The delay was for the value that failed; the newer one is the user's change.
        lane.wait = 0;
        lane.retryAt = QDateTime();
        if (m_resend && m_resend->backoff == Resend::Backoff::PerValue) lane.failures = 0;
    }
    if (lane.inFlight || lane.wait != 0)
        publish(laneName);
    else
        start(laneName);
}

void KeyedSender::start(const QString& laneName) {
    const auto it = m_lanes.find(laneName);
    if (it == m_lanes.end()) return;
    Lane& lane = *it;
    if (lane.inFlight || lane.wait != 0 || lane.queue.isEmpty()) {
        publish(laneName);
        return;
    }
    lane.held = m_held && m_held();
    if (lane.held) {
        publish(laneName);
        return;
    }
    lane.inFlight = true;
    lane.sentAt = services().clock->now();
    lane.retryAt = QDateTime();
    const quint64 attempt = ++m_counter;
    lane.attempt = attempt;
    // Copied: the job may end at once and the lane move on before it returns.
    const Value value = lane.queue.first();
    publish(laneName);
    QPointer<KeyedSender> self(this);
    auto done = std::make_shared<bool>(false);
    value.job(Attempt{value.key}, [self, laneName, attempt, done](Outcome outcome) {
        if (*done || !self) return;
        *done = true;
        self->finished(laneName, attempt, outcome);
    });
}

void KeyedSender::finished(const QString& laneName, quint64 attempt, Outcome outcome) {
    const auto it = m_lanes.find(laneName);
    if (it == m_lanes.end() || !it->inFlight || it->attempt != attempt) return;
    Lane& lane = *it;
    lane.inFlight = false;
    lane.sentAt = QDateTime();
    const Value sent = lane.queue.takeFirst();
    const bool newer = std::any_of(lane.queue.cbegin(), lane.queue.cend(),
                                   [&](const Value& v) { return v.slot == sent.slot; });
    if (outcome == Outcome::Retry && !m_resend) outcome = Outcome::Refused;
    switch (outcome) {
        case Outcome::Saved:
            lane.failures = 0;
            lane.refused.remove(sent.slot);
            break;
        case Outcome::Refused:
            lane.failures = 0;
            // Only the value refused is given up; a newer one of its slot still goes.
            if (!newer) lane.refused.insert(sent.slot);
            break;
        case Outcome::Retry:
            ++lane.failures;
            if (!newer) {
                lane.queue.prepend(sent);  // the same value, under the same key
                wait(laneName);
                return;
            }
            // A newer value came meanwhile; whatever became of this one, only that one matters.
            if (m_resend->backoff == Resend::Backoff::PerKey) {
                wait(laneName);
                return;
            }
            lane.failures = 0;
            break;
    }
    start(laneName);
}

void KeyedSender::wait(const QString& laneName) {
    Lane& lane = m_lanes[laneName];
    const int ms = m_resend->delayMs(lane.failures);
    const quint64 token = ++m_counter;
    lane.wait = token;
    lane.retryAt = services().clock->now().addMSecs(ms);
    publish(laneName);
    services().clock->after(ms, this, [this, laneName, token] {
        const auto it = m_lanes.find(laneName);
        if (it == m_lanes.end() || it->wait != token) return;
        it->wait = 0;
        it->retryAt = QDateTime();
        start(laneName);
    });
}

KeyedSender::State KeyedSender::stateIn(const Lane& lane, const QString& slot) {
    const bool queued = std::any_of(lane.queue.cbegin(), lane.queue.cend(),
                                    [&](const Value& v) { return v.slot == slot; });
    if (queued) return waitingOut(lane) ? State::Waiting : State::Sending;
    return lane.refused.contains(slot) ? State::Refused : State::Saved;
}

void KeyedSender::publish(const QString& laneName) {
    const auto it = m_lanes.find(laneName);
    if (it == m_lanes.end()) return;
    Lane& lane = *it;
    QSet<QString> slots = lane.refused;
    for (const Value& v : lane.queue) slots.insert(v.slot);
    for (auto s = lane.shown.cbegin(); s != lane.shown.cend(); ++s) slots.insert(s.key());
    QStringList told;
    for (const QString& slot : slots) {
        const State now = stateIn(lane, slot);
        if (lane.shown.value(slot, State::Saved) == now) continue;
        told << slot;
        if (now == State::Saved)
            lane.shown.remove(slot);
        else
            lane.shown.insert(slot, now);
    }
    if (!lane.inFlight && lane.wait == 0 && lane.queue.isEmpty() && lane.refused.isEmpty())
        m_lanes.erase(it);
    // Last: a receiver may give a new value at once.
    for (const QString& slot : told) Q_EMIT changed(laneName, slot);
}

KeyedSender::State KeyedSender::state(const QString& laneName, const QString& slot) const {
    const auto it = m_lanes.constFind(laneName);
    return it == m_lanes.cend() ? State::Saved : stateIn(*it, slot);
}

KeyedSender::Status KeyedSender::status(const QString& key) const {
    const auto it = m_lanes.constFind(key);
    if (it == m_lanes.cend()) return {};
    return Status{stateIn(*it, key), it->failures, it->sentAt, it->retryAt};
}

int KeyedSender::pendingCount() const {
    int n = 0;
    for (const Lane& lane : m_lanes) {
        QSet<QString> slots;
        for (const Value& v : lane.queue) slots.insert(v.slot);
        n += static_cast<int>(slots.size());
    }
    return n;
}

int KeyedSender::unsavedCount() const {
    int n = 0;
    for (const Lane& lane : m_lanes) {
        QSet<QString> slots = lane.refused;
        for (const Value& v : lane.queue) slots.insert(v.slot);
        n += static_cast<int>(slots.size());
    }
    return n;
}

bool KeyedSender::busy(const QString& lane) const {
    const auto it = m_lanes.constFind(lane);
    return it != m_lanes.cend() && (it->inFlight || !it->queue.isEmpty());
}

bool KeyedSender::underWay(const QString& lane) const {
    const auto it = m_lanes.constFind(lane);
    return it != m_lanes.cend() && it->inFlight;
}

int KeyedSender::waiting(const QString& lane) const {
    const auto it = m_lanes.constFind(lane);
    if (it == m_lanes.cend()) return 0;
    return static_cast<int>(it->queue.size()) - (it->inFlight ? 1 : 0);
}

QDateTime KeyedSender::retryAt(const QString& lane) const {
    const auto it = m_lanes.constFind(lane);
    return it == m_lanes.cend() ? QDateTime() : it->retryAt;
}

QList<int> KeyedSender::doublingDelays(int firstMs, int capMs) {
    QList<int> out;
    for (int ms = firstMs; ms > 0 && ms < capMs; ms *= 2) out << ms;
    out << capMs;
    return out;
}

bool KeyedSender::worthRetrying(const api::Reply& reply) {
    if (reply.localError) return false;  // nothing was sent, and the same would fail again
    const int s = reply.status;
    return reply.networkError || s == 0 || s >= 500 || s == 408 || s == 429;
}

KeyedSender::Outcome KeyedSender::outcomeOf(const api::Reply& reply) {
    if (reply.isOk() && reply.hasBody()) return Outcome::Saved;
    if (worthRetrying(reply)) return Outcome::Retry;
    // A refusal, an answer that cannot be read or another success status would come back
    // the same.
    return Outcome::Refused;
}
