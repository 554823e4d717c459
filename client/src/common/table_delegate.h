#pragma once

#include <QStyledItemDelegate>

class DataTable;

// Paints every cell through its kind's painter, turns clicks on drawn targets into the
// column's action, and makes the editor of a text input cell.
class DataTableDelegate : public QStyledItemDelegate {
public:
    explicit DataTableDelegate(DataTable* table);

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Edits are committed key by key as they are typed, never when the editor closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    DataTable* m_table;
};
