#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writes a minimal but genuine xlsx workbook: one sheet, every cell a text in the shared
// string table (as Excel stores typed text), packed in a zip of stored entries.
namespace xlsx {

QByteArray workbook(const QList<QStringList>& rows);

}  // namespace xlsx
