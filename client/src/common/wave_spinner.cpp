#include "common/wave_spinner.h"

#include <QPainter>
#include <cmath>

#include "common/theme.h"

WaveSpinner::WaveSpinner(int size, QList<QColor> colors, QWidget* parent)
    : QWidget(parent), m_size(size), m_colors(std::move(colors)) {
    if (m_colors.size() != 5)
        m_colors = {theme::blue, theme::white, theme::blue, theme::white, theme::blue};
    setFixedSize(size, size);
    setObjectName(QStringLiteral("waveSpinner"));
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

qreal WaveSpinner::barScale(int bar, qint64 ms) {
    constexpr qint64 cycle = 1200;
    // Each bar starts 100 ms after the one before it.
    const qint64 t = ((ms - bar * 100) % cycle + cycle) % cycle;
    const qreal phase = static_cast<qreal>(t) / cycle;
    // Rests at 40 % and peaks at full height in the first fifth of its cycle.
    if (phase < 0.2) return 0.4 + 0.6 * (phase / 0.2);
    if (phase < 0.4) return 1.0 - 0.6 * ((phase - 0.2) / 0.2);
    return 0.4;
}

void WaveSpinner::paintBars(QPainter* p, const QRectF& box, qint64 ms,
                            const QList<QColor>& colors) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal size = box.height();
    const qreal barWidth = box.width() / 6.0;
    const qreal gap = (box.width() - 5 * barWidth) / 4.0;
    for (int i = 0; i < 5; ++i) {
        const qreal h = size * barScale(i, ms);
        const QRectF bar(box.left() + i * (barWidth + gap), box.top() + (size - h) / 2.0, barWidth,
                         h);
        const QColor color = colors.value(i, theme::blue);
        p->setBrush(color);
        // A faint edge keeps white bars visible on a white page.
        p->setPen(color == theme::white ? QPen(theme::lightBlue, 1) : Qt::NoPen);
        p->drawRect(bar);
    }
    p->restore();
}

void WaveSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBars(&p, QRectF(0, 0, m_size, m_size), m_clock.elapsed(), m_colors);
}

void WaveSpinner::showEvent(QShowEvent*) { m_timer.start(); }
void WaveSpinner::hideEvent(QHideEvent*) { m_timer.stop(); }
