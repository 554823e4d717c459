#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <variant>

// Reads back the first sheet of an .xlsx file as its cells are stored: a number cell as a
// double, a text cell as a string. Tests use it to check what a spreadsheet program sees.
namespace xlsx {

using Cell = std::variant<double, QString>;
struct Sheet {
    QMap<QPair<int, int>, Cell> cells;  // (row, column), both from 0
    bool has(int row, int column) const { return cells.contains({row, column}); }
    bool isNumber(int row, int column) const;
    double number(int row, int column) const;
    QString text(int row, int column) const;  // "" unless a text cell
    int rowCount() const;
};

// An empty sheet and `error` set when the file cannot be read.
Sheet read(const QString& path, QString* error = nullptr);

}  // namespace xlsx
