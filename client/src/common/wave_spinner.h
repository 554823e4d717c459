#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QWidget>

class QPainter;

// Five bars rising and falling in a wave from the start side, one cycle every 1200 ms.
// It stands in place of content that is still loading.
class WaveSpinner : public QWidget {
    Q_OBJECT
public:
    // Bars 1, 3, 5 blue and 2, 4 white unless other colours are given.
    explicit WaveSpinner(int size = 30, QList<QColor> colors = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }
    // Height of bar `bar` (0-4) as a share of the full height at `ms` into the animation.
    static qreal barScale(int bar, qint64 ms);
    // Draws the five bars into `box` as they stand at `ms`; tables paint spinners in cells.
    static void paintBars(QPainter* p, const QRectF& box, qint64 ms, const QList<QColor>& colors);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_size;
    QList<QColor> m_colors;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
