#include "common/table_model.h"

#include "common/data_table.h"

namespace {

int alignFlags(Qt::Alignment a) { return static_cast<int>(a | Qt::AlignVCenter); }

}  // namespace

RecordModel::RecordModel(DataTable* table) : QAbstractTableModel(table), m_table(table) {}

int RecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table->columnCount();
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int col = index.column();
    const TableColumn& c = m_table->column(col);
    using Kind = TableColumn::Kind;
    switch (role) {
        case Qt::DisplayRole:
            if (c.kind == Kind::Actions || c.kind == Kind::Check) return {};
            return m_table->cellText(row, col);
        case Qt::EditRole:
            if (c.kind == Kind::Input) return m_table->cellText(row, col);
            return {};
        case Qt::ToolTipRole:
            if (c.kind == Kind::Text) return m_table->cellText(row, col);
            return {};
        case Qt::CheckStateRole:
            if (c.kind != Kind::Check) return {};
            if (const auto checked = m_table->cellChecked(row, col))
                return *checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return alignFlags(c.align);
        case Qt::AccessibleTextRole:
            return m_table->accessibleText(row, col);
        case Qt::AccessibleDescriptionRole:
            return m_table->accessibleHint(row, col);
        default:
            return {};
    }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table->columnCount())
        return {};
    if (role == Qt::DisplayRole) return m_table->headerText(section);
    if (role == Qt::AccessibleTextRole) return m_table->accessibleHeader(section);
    if (role == Qt::AccessibleDescriptionRole) return m_table->accessibleHeaderHint(section);
    if (role == Qt::TextAlignmentRole)
        return m_table->centredHeader() ? alignFlags(Qt::AlignCenter)
                                        : alignFlags(m_table->column(section).align);
    if (role == Qt::BackgroundRole && m_table->column(section).headerColor.isValid())
        return m_table->column(section).headerColor;
    return {};
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Only a cell that holds an input opens an editor.
    if (index.isValid() && m_table->hasInput(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

void RecordModel::reset(Json records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void RecordModel::columnsChanged() {
    beginResetModel();
    endResetModel();
}

void RecordModel::retitle() {
    if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
