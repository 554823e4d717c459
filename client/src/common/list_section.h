#pragma once

#include <QString>

class DataTable;
class QLabel;
class QVBoxLayout;
class WaveSpinner;

// The list part of an add/edit screen, under its form: a bold heading (its text set by
// the screen's retranslate), a red divider, the spinner that stands in until the list
// has loaded, and the table.
struct ListSection {
    QLabel* heading;
    WaveSpinner* spinner;
    DataTable* table;
};
ListSection addListSection(QVBoxLayout* column, const QString& tableName);
