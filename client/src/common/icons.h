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
QPixmap pixmap(const QString& name, int px, const QColor& color);
QIcon icon(const QString& name, int px, const QColor& color);
QLabel* label(const QString& name, int px, const QColor& color, QWidget* parent = nullptr);

}  // namespace icons
