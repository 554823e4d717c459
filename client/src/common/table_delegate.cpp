#include "common/table_delegate.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "common/data_table.h"
#include "common/table_cells.h"
#include "common/theme.h"

DataTableDelegate::DataTableDelegate(DataTable* table)
    : QStyledItemDelegate(table), m_table(table) {}

void DataTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int row = index.row();
    const int col = index.column();
    const QRect r = option.rect;
    p->save();
    p->setPen(cells::borderColor());
    if (col != m_table->columnCount() - 1) p->drawLine(r.topRight(), r.bottomRight());
    if (row != m_table->rowCount() - 1) p->drawLine(r.bottomLeft(), r.bottomRight());
    p->setFont(option.font);
    p->setPen(cells::textColor());
    const cells::CellView view = m_table->cellView(index, r);
    cells::cellKind(view.column.kind).paint(p, view);
    if (view.column.kind == TableColumn::Kind::Media && view.media.kind == CellMedia::Kind::Spinner)
        m_table->spinnerPainted();
    p->restore();
}

bool DataTableDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const int action = m_table->actionAt(index, mouse->position().toPoint());
    if (action < 0) return false;
    // An input opens its editor from the table's own release handler, once the view has
    // finished with the click.
    if (m_table->column(index.column()).kind == TableColumn::Kind::Input) return false;
    if (event->type() == QEvent::MouseButtonRelease && m_table->isPressedOn(index, action))
        m_table->activate(index.row(), index.column(), action);
    return true;
}

QWidget* DataTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const TableColumn& c = m_table->column(index.column());
    if (c.kind != TableColumn::Kind::Input) return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("cellEditor"));
    editor->setFrame(false);
    editor->setFont(option.font);
    editor->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; "
                                         "padding: 0 0 0 %1px; color: %2; }")
                              .arg(cells::kPad - 1)
                              .arg(theme::css(cells::textColor())));
    if (c.rules.maxLength > 0) editor->setMaxLength(c.rules.maxLength);
    if (c.rules.digitsOnly) {
        editor->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
        editor->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    const QPersistentModelIndex at(index);
    DataTable* table = m_table;
    connect(editor, &QLineEdit::textEdited, table, [table, at](const QString& text) {
        if (at.isValid()) table->commitInput(at.row(), at.column(), text);
    });
    return editor;
}

void DataTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    const QString text = m_table->cellText(index.row(), index.column());
    if (line->text() != text) line->setText(text);
}

void DataTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    editor->setGeometry(cells::editorRect(m_table->cellView(index, option.rect)));
}
