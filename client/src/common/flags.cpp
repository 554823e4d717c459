#include "common/flags.h"

#include <QColor>
#include <QPainter>
#include <QPen>

namespace flags {

void drawLao(QPainter& p) {
    p.save();
    p.fillRect(0, 0, 300, 50, QColor(0xce, 0x11, 0x26));
    p.fillRect(0, 50, 300, 100, QColor(0x00, 0x28, 0x68));
    p.fillRect(0, 150, 300, 50, QColor(0xce, 0x11, 0x26));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(150, 100), 40, 40);  // the disc is 0.8 of the blue band
    p.restore();
}

void drawUnion(QPainter& p) {
    p.save();
    const QColor blue(0x01, 0x21, 0x69), red(0xc8, 0x10, 0x2e);
    p.fillRect(0, 0, 300, 200, blue);
    p.setPen(QPen(Qt::white, 40));
    p.drawLine(0, 0, 300, 200);
    p.drawLine(300, 0, 0, 200);
    p.setPen(QPen(red, 13));
    p.drawLine(0, 0, 300, 200);
    p.drawLine(300, 0, 0, 200);
    p.fillRect(125, 0, 50, 200, Qt::white);
    p.fillRect(0, 75, 300, 50, Qt::white);
    p.fillRect(135, 0, 30, 200, red);
    p.fillRect(0, 85, 300, 30, red);
    p.restore();
}

}  // namespace flags
