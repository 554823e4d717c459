// Draws the client's own pictures (logo, flags) into assets/. Run it after changing a
// drawing; the pictures are committed so that a build does not need this tool.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

void save(const QImage& image, const QString& path) {
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage laoFlag() {
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, 300, 50, QColor(0xce, 0x11, 0x26));
    p.fillRect(0, 50, 300, 100, QColor(0x00, 0x28, 0x68));
    p.fillRect(0, 150, 300, 50, QColor(0xce, 0x11, 0x26));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(150, 100), 40, 40);  // the disc is 0.8 of the blue band
    return img;
}

QImage unionFlag() {
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x01, 0x21, 0x69), red(0xc8, 0x10, 0x2e);
    p.fillRect(img.rect(), blue);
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
    return img;
}

QImage logo(const QString& iconFamily) {
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x96, 0xf3));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    QFont f(iconFamily);
    f.setPixelSize(150);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 256, 240), Qt::AlignCenter, QStringLiteral("school"));
    QFont text(QStringLiteral("DejaVu Sans"));
    text.setPixelSize(28);
    text.setBold(true);
    p.setFont(text);
    p.drawText(QRect(0, 170, 256, 50), Qt::AlignCenter, QStringLiteral("SORVANE"));
    return img;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ASSETS_DIR [ICON_FONT]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString fontPath = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                      : QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    const int id = QFontDatabase::addApplicationFont(fontPath);
    const QString family = id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
    save(laoFlag(), dir + "/icons/flags/lo.png");
    save(unionFlag(), dir + "/icons/flags/en.png");
    save(logo(family), dir + "/images/logo.png");
    return 0;
}
