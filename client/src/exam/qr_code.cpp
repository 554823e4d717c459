#include "exam/qr_code.h"

#include <qrencode.h>
#include <QPainter>
#include <algorithm>

namespace {

constexpr int kQuietZone = 4;

}  // namespace

namespace qr {

QImage encode(const QByteArray& text) {
    // Medium error correction: a smudged screen or a glare still reads.
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    const int n = code->width;
    QImage image(n + 2 * kQuietZone, n + 2 * kQuietZone, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < n; ++y) {
        uchar* line = image.scanLine(y + kQuietZone);
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1) line[x + kQuietZone] = 0;  // the low bit: dark
    }
    QRcode_free(code);
    return image;
}

}  // namespace qr

QrView::QrView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
}

void QrView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void QrView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter p(this);
    const int side = std::min(width(), height());
    const int scale = std::max(1, side / m_image.width());
    const int drawn = scale * m_image.width();
    const QRect target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, m_image);
}
