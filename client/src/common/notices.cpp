#include "common/notices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "common/theme.h"
#include "common/translation.h"

Notices::Notices(QWidget* window) : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#notice { background: #323232; border-radius: 6px; }"
                                 "#notice QLabel { color: white; }"
                                 "#noticeCount { background: %1; border-radius: 10px;"
                                 " padding: 0 6px; }"
                                 "#noticeAction { color: %2; background: transparent;"
                                 " border: none; font-weight: bold; padding: 4px 8px; }")
                      .arg(theme::css(theme::red), theme::css(theme::lightBlue)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(12);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setWordWrap(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("noticeCount"));
    m_count->setMinimumHeight(20);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("noticeAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_text, 1);
    row->addWidget(m_count);
    row->addWidget(m_action);
    connect(m_action, &QPushButton::clicked, this, [this] {
        const auto action = m_current.action;
        next();
        if (action) action();
    });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Notices::next);
    window->installEventFilter(this);
    hide();
}

void Notices::show(const QString& text) {
    show(Text([text] { return text; }));
}

void Notices::show(Text text) { enqueue(Notice{std::move(text), nullptr, {}}); }

void Notices::offer(Text text, const char* actionKey, std::function<void()> action) {
    enqueue(Notice{std::move(text), actionKey, std::move(action)});
}

void Notices::enqueue(Notice notice) {
    if (!m_shown) {
        m_current = std::move(notice);
        present();
        return;
    }
    // An offer is shown at once, as its time is short; the notice it displaces waits.
    if (notice.action) {
        m_queue.prepend(std::move(m_current));
        m_current = std::move(notice);
        m_shown = false;
        present();
        return;
    }
    // The same failure from several requests at once reads as one notice.
    const QString text = notice.text();
    if (!notice.action && !m_current.action && text == m_current.text()) return;
    for (const Notice& waitingNotice : m_queue) {
        if (!notice.action && !waitingNotice.action && text == waitingNotice.text()) return;
    }
    m_queue.append(std::move(notice));
    present();
}

void Notices::next() {
    m_timer->stop();
    if (m_queue.isEmpty()) {
        m_shown = false;
        m_current = Notice{};
        hide();
        return;
    }
    m_current = m_queue.takeFirst();
    m_shown = false;
    present();
}

void Notices::clear() {
    m_queue.clear();
    next();
}

void Notices::present() {
    const bool fresh = !m_shown;
    m_shown = true;
    m_count->setVisible(!m_queue.isEmpty());
    m_count->setText(QStringLiteral("+%1").arg(m_queue.size()));
    m_action->setVisible(m_current.actionKey != nullptr);
    // The notice lies over the screen's controls and a press there is meant for them: a
    // plain notice lets every press through; an offer holds on to them for its button.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_current.actionKey == nullptr);
    for (QWidget* part : {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_count)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    retranslate();
    if (fresh) m_timer->start(m_current.action ? kActionMs : kShowMs);
    place();
    QWidget::show();
    raise();
}

void Notices::retranslate() {
    if (m_current.actionKey) {
        m_action->setText(tx(m_current.actionKey));
        m_action->setAccessibleName(tx(m_current.actionKey));
    }
    m_count->setAccessibleName(tx("More notices waiting"));
    const QString text = m_current.text ? m_current.text() : QString();
    m_text->setText(text);
    setAccessibleName(text);
}

void Notices::place() {
    const int width = qMin(560, m_window->width() - 32);
    setFixedWidth(qMax(200, width));
    adjustSize();
    move((m_window->width() - this->width()) / 2, m_window->height() - height() - 24);
}

bool Notices::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize && m_shown) place();
    // Screens come and go above; the banner stays on top of them.
    if (watched == m_window && event->type() == QEvent::ChildAdded && m_shown) raise();
    return QWidget::eventFilter(watched, event);
}

void Notices::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && m_shown) {
        retranslate();
        place();
    }
    QWidget::changeEvent(event);
}
