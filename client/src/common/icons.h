#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// Symbols from the embedded Material Icons font, addressed by their ligature names
// ("home", "people_outline", ...).
namespace icons {

QString family();
// The pixels an icon sized in points is drawn at: points as the texts' points are, at the
// screen's logical resolution (96 dpi: 3 points are 4 pixels).
int pixelsOf(qreal points);
QPixmap pixmap(const QString& name, int px, const QColor& color);
QIcon icon(const QString& name, int px, const QColor& color);
QLabel* label(const QString& name, int px, const QColor& color, QWidget* parent = nullptr);

}  // namespace icons
