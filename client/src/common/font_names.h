#pragma once

#include <QByteArray>
#include <QString>

// A copy of a TrueType/OpenType font whose family (and full and PostScript
// names) is `family`; empty when the font's tables cannot be read.
//
// The icon font is embedded under a name of its own: under its own name,
// a copy installed on the machine (Debian's woff2 of it) won the lookup, and
// every start then decompressed that file.
QByteArray withFamilyName(const QByteArray& font, const QString& family);
