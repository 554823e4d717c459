#include "report/score_charts.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "common/theme.h"

namespace {

constexpr int kLineHeight = 58;

}  // namespace

ScoreHistogram::ScoreHistogram(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScoreHistogram::setBins(QList<Bin> bins) {
    m_bins = std::move(bins);
    update();
}

void ScoreHistogram::setCaptions(const QString& scores, const QString& students) {
    m_scoresCaption = scores;
    m_studentsCaption = students;
    update();
}

QSize ScoreHistogram::sizeHint() const { return {600, 240}; }

void ScoreHistogram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::white);
    const QFontMetrics fm(font());
    const int lineH = fm.height();
    // Room on the left for the students' caption, below for the ranges and the caption.
    const QRect plot = rect().adjusted(lineH + 12, lineH + 8, -8, -(2 * lineH + 12));
    p.setPen(theme::grey);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    p.save();
    p.setPen(palette().color(QPalette::WindowText));
    p.translate(lineH / 2 + 2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, -lineH / 2, plot.height(), lineH), Qt::AlignCenter,
               m_studentsCaption);
    p.restore();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(plot.left(), height() - lineH - 4, plot.width(), lineH), Qt::AlignCenter,
               m_scoresCaption);

    if (m_bins.isEmpty()) return;
    int highest = 1;
    for (const Bin& b : m_bins) highest = std::max(highest, b.count);
    const qreal slot = static_cast<qreal>(plot.width()) / m_bins.size();
    for (int i = 0; i < m_bins.size(); ++i) {
        const Bin& b = m_bins[i];
        const qreal x = plot.left() + i * slot;
        const qreal barH = static_cast<qreal>(plot.height() - lineH) * b.count / highest;
        const QRectF bar(x + slot * 0.15, plot.bottom() - barH, slot * 0.7, barH);
        p.fillRect(bar, theme::blue);
        p.drawText(QRectF(x, bar.top() - lineH - 2, slot, lineH), Qt::AlignCenter,
                   QString::number(b.count));
        p.drawText(QRectF(x, plot.bottom() + 4, slot, lineH), Qt::AlignCenter, b.label);
    }
}

QuestionBars::QuestionBars(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuestionBars::setLines(QList<Line> lines) {
    m_lines = std::move(lines);
    updateGeometry();
    setMinimumHeight(heightForWidth(width()));
    update();
}

QSize QuestionBars::sizeHint() const { return {600, heightForWidth(600)}; }

int QuestionBars::heightForWidth(int) const {
    return static_cast<int>(std::max<qsizetype>(m_lines.size(), 1)) * kLineHeight;
}

void QuestionBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::white);
    const QFontMetrics fm(font());
    const int lineH = fm.height();
    const QColor text = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        const int top = i * kLineHeight + 4;
        const int w = width() - 16;
        const int shareW = fm.horizontalAdvance(line.shareText) + 12;
        p.setPen(text);
        p.drawText(QRect(8, top, w, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line.label, Qt::ElideRight, w));
        // The bar's full length is every answer given; its green part the right ones.
        const QRectF track(8, top + lineH + 4, std::max(40, w / 2 - shareW), 14);
        p.fillRect(track, theme::lightGrey);
        p.fillRect(QRectF(track.left(), track.top(),
                          track.width() * std::clamp(line.share, 0.0, 1.0), track.height()),
                   theme::green);
        p.drawText(QRectF(track.right() + 8, track.top() - 2, shareW, track.height() + 4),
                   Qt::AlignLeft | Qt::AlignVCenter, line.shareText);
        if (!line.wrongText.isEmpty()) {
            const qreal left = track.right() + 8 + shareW;
            p.setPen(theme::red);
            p.drawText(QRectF(left, track.top() - 2, width() - 8 - left, track.height() + 4),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(line.wrongText, Qt::ElideRight,
                                     static_cast<int>(width() - 8 - left)));
        }
        p.setPen(theme::lightGrey);
        p.drawLine(8, top + kLineHeight - 6, width() - 8, top + kLineHeight - 6);
    }
}
