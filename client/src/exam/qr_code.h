#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace qr {

// The QR code of `text`, one pixel per module, black on white, with the four-module quiet
// zone that readers need around it; a null image when the text cannot be encoded.
QImage encode(const QByteArray& text);

}  // namespace qr

// Draws a QR code as large as it fits, each module a whole number of pixels so that a
// phone's camera sees sharp edges from the back of a class room.
class QrView : public QWidget {
public:
    explicit QrView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    QSize sizeHint() const override { return {320, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
