#pragma once

#include <QAbstractTableModel>

#include "common/json_util.h"

class DataTable;

// The rows of a DataTable are its records themselves; texts are made only for the rows
// being painted, by the table's columns.
class RecordModel : public QAbstractTableModel {
public:
    explicit RecordModel(DataTable* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset(Json records);
    void columnsChanged();
    void retitle();
    const Json& records() const { return m_records; }

private:
    DataTable* m_table;
    Json m_records = Json::array();
};
