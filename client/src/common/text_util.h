#pragma once

#include <QString>
#include <QStringList>

namespace text {

// The part after the last "." of a file name, or the whole name when it has none.
QString extension(const QString& name);

// True when the extension is exactly one of `allowed` (case-sensitive: "Png" is not "png").
bool hasExtension(const QString& name, const QStringList& allowed);

// A stored question or answer that names an image rather than holding text.
bool isImageName(const QString& value);

}  // namespace text
