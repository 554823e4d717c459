#include "common/icons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "common/theme.h"

namespace icons {

QString family() { return QString::fromLatin1(theme::iconFamily); }

int pixelsOf(qreal points) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return qRound(points * dpi / 72.0);
}

QPixmap pixmap(const QString& name, int px, const QColor& color) {
    theme::loadFonts();
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont f(family());
    f.setPixelSize(px);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, px, px), Qt::AlignCenter, name);
    return pm;
}

QIcon icon(const QString& name, int px, const QColor& color) {
    return QIcon(pixmap(name, px, color));
}

QLabel* label(const QString& name, int px, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap(name, px, color));
    l->setFixedSize(px, px);
    return l;
}

}  // namespace icons
