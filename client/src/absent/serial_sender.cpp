#include "absent/serial_sender.h"

SerialSender::SerialSender() : m_state(std::make_shared<State>()) {}

SerialSender::~SerialSender() = default;

void SerialSender::submit(const QString& key, Job job) { submit(key, key, std::move(job)); }

void SerialSender::submit(const QString& lane, const QString& slot, Job job) {
    Lane& l = m_state->lanes[lane];
    if (!l.inFlight) {
        run(m_state, lane, std::move(job));
        return;
    }
    l.queue.removeIf([&](const Waiting& w) { return w.slot == slot; });
    l.queue.append({slot, std::move(job)});
}

bool SerialSender::busy(const QString& lane) const {
    const auto it = m_state->lanes.constFind(lane);
    return it != m_state->lanes.constEnd() && (it->inFlight || !it->queue.isEmpty());
}

int SerialSender::waiting(const QString& lane) const {
    const auto it = m_state->lanes.constFind(lane);
    return it == m_state->lanes.constEnd() ? 0 : static_cast<int>(it->queue.size());
}

void SerialSender::run(const std::shared_ptr<State>& state, const QString& lane, Job job) {
    state->lanes[lane].inFlight = true;
    auto called = std::make_shared<bool>(false);
    std::weak_ptr<State> weak = state;
    job([weak, lane, called] {
        if (*called) return;
        *called = true;
        finish(weak, lane);
    });
}

void SerialSender::finish(const std::weak_ptr<State>& weak, const QString& lane) {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    auto it = state->lanes.find(lane);
    if (it == state->lanes.end()) return;
    if (it->queue.isEmpty()) {
        state->lanes.erase(it);
        return;
    }
    Job next = std::move(it->queue.first().job);
    it->queue.removeFirst();
    run(state, lane, std::move(next));
}
