#include "exam/exam_outbox.h"

#include "common/navigator.h"
#include "common/services.h"

namespace {

// The waits before the 1st, 2nd, ... resend in a row.
const KeyedSender::Resend kResend{KeyedSender::doublingDelays(1000, 10000),
                                  KeyedSender::Resend::Backoff::PerKey};

}  // namespace

ExamOutbox* ExamOutbox::acquire(const QString& examId, const QString& studentId,
                                std::optional<QDateTime> start, std::optional<QDateTime> end,
                                const ServerClock& clock, QObject* owner) {
    QObject* parent = services().navigator ? static_cast<QObject*>(services().navigator) : owner;
    const QString name = QStringLiteral("examOutbox:") + examId + ':' + studentId;
    if (auto* kept = parent->findChild<ExamOutbox*>(name, Qt::FindDirectChildrenOnly)) return kept;
    auto* outbox = new ExamOutbox(start, end, clock, parent);
    outbox->setObjectName(name);
    return outbox;
}

ExamOutbox::ExamOutbox(std::optional<QDateTime> start, std::optional<QDateTime> end,
                       const ServerClock& clock, QObject* parent)
    : QObject(parent), m_sender(this), m_clock(clock), m_start(start), m_end(end) {
    m_sender.setResend(kResend);
    // Answers wait for the start and stop at the end, both by the server's clock.
    m_sender.setHold([this] {
        if (m_screen && m_screenOutside) return m_screenOutside();
        return outsideTheExam();
    });
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ExamOutbox::tick);
    m_tick.start();
}

void ExamOutbox::setShownBy(QObject* screen, std::function<bool()> outside) {
    m_screen = screen;
    m_screenOutside = std::move(outside);
}

bool ExamOutbox::outsideTheExam() const {
    const QDateTime server = m_clock.now();
    return (m_end && server > *m_end) || (m_start && server < *m_start);
}

bool ExamOutbox::earlyInTheExam() const {
    if (!m_start) return false;
    const QDateTime middle = m_end ? m_start->addMSecs(m_start->msecsTo(*m_end) / 2) : *m_start;
    return m_clock.now() < middle;
}

void ExamOutbox::tick() {
    // The screen, while there is one, sends what is due on its own tick.
    if (m_screen) return;
    const bool ended = m_end && m_clock.now() > *m_end;
    if (ended || m_sender.pendingCount() == 0) {
        deleteLater();
        return;
    }
    m_sender.resume();
}
