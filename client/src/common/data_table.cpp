#include "common/data_table.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>

#include "common/icons.h"
#include "common/table_delegate.h"
#include "common/table_header.h"
#include "common/table_model.h"
#include "common/theme.h"
#include "common/translation.h"

DataTable::DataTable(QWidget* parent) : QTableView(parent), m_model(new RecordModel(this)) {
    setObjectName(QStringLiteral("dataTable"));
    setHorizontalHeader(new TableHeader(this));
    setModel(m_model);
    setItemDelegate(new DataTableDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Only input cells are editable, so only they open editors.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, cells::borderColor());  // the frame's colour
    pal.setColor(QPalette::Text, cells::textColor());
    pal.setColor(QPalette::Base, theme::white);
    setPalette(pal);

    m_rowHeight = qMax(40, fontMetrics().height() + 14);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_rowHeight);
    horizontalHeader()->setMinimumSectionSize(40);
    // Queued: sections are resized from inside the view's own geometry update, which
    // ignores a nested one, so the new header height would not be applied.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DataTable::refitHeader,
            Qt::QueuedConnection);
    m_spin.setInterval(33);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Runs on only while the last frame painted a spinner.
        if (!m_spinnerSeen) {
            m_spin.stop();
            return;
        }
        m_spinnerSeen = false;
        viewport()->update();
    });
    m_clock.start();
    setFitToRows(true);
}

DataTable::~DataTable() = default;

void DataTable::setColumns(QList<TableColumn> columns, const config::ColumnWidths& widths) {
    m_columns = std::move(columns);
    m_widths = widths;
    m_typed.clear();
    renderIcons();
    m_model->columnsChanged();
    bool interactive = false;
    for (const TableColumn& c : m_columns)
        interactive |=
            c.kind == TableColumn::Kind::Check || c.kind == TableColumn::Kind::Input ||
            ((c.kind == TableColumn::Kind::Button || c.kind == TableColumn::Kind::Actions ||
              c.kind == TableColumn::Kind::Media) &&
             c.onActivate);
    // Whatever can be pressed or typed into is reached from the keyboard; other tables never
    // take focus.
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    applyWidths();
}

void DataTable::renderIcons() {
    m_pixmaps.clear();
    for (const TableColumn& c : m_columns) {
        QList<QPixmap> list;
        const int size = c.iconPixels > 0 ? c.iconPixels : cells::cellKind(c.kind).iconSize;
        for (const CellIcon& icon : c.icons)
            list.append(icons::pixmap(icon.name, size, icon.color));
        m_pixmaps.append(list);
    }
}

void DataTable::applyWidths() {
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < columnCount(); ++i) {
        const config::ColumnWidth w = m_widths.at(i);
        if (w.flexible) {
            header->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            header->resizeSection(i, w.pixels);
        }
    }
    static_cast<TableHeader*>(header)->fitHeight();
    updateGeometries();
    updateGeometry();
}

void DataTable::refitHeader() {
    if (static_cast<TableHeader*>(horizontalHeader())->fitHeight()) {
        updateGeometries();
        updateGeometry();
    }
}

void DataTable::setRecords(Json records) {
    if (!records.is_array()) records = Json::array();
    m_typed.clear();
    m_pressedIndex = QPersistentModelIndex();
    m_hoverIndex = QPersistentModelIndex();
    m_model->reset(std::move(records));
    updateGeometry();
}

void DataTable::refresh() {
    m_typed.clear();
    viewport()->update();
    // Header buttons may have changed their text.
    m_model->retitle();
    refitHeader();
    horizontalHeader()->viewport()->update();
}

void DataTable::setFitToRows(bool fit) {
    m_fit = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, fit ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

void DataTable::setRowHeight(int pixels) {
    m_rowHeight = qMax(1, pixels);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    updateGeometry();
}

int DataTable::rowCount() const { return m_model->rowCount(); }
const Json& DataTable::record(int row) const {
    return m_model->records().at(static_cast<std::size_t>(row));
}
const Json& DataTable::records() const { return m_model->records(); }

QString DataTable::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    switch (c.kind) {
        case TableColumn::Kind::Text:
        case TableColumn::Kind::Button:
            return c.text ? c.text(record(row)) : QString();
        case TableColumn::Kind::Input: {
            const auto typed = m_typed.constFind(cellKey(row, column));
            if (typed != m_typed.constEnd()) return *typed;
            return c.value ? c.value(record(row)).value_or(QString()) : QString();
        }
        case TableColumn::Kind::Media: {
            const CellMedia m = cellMedia(row, column);
            return m.kind == CellMedia::Kind::Text ? m.text : QString();
        }
        case TableColumn::Kind::Actions:
        case TableColumn::Kind::Check:
            return {};
    }
    return {};
}

QString DataTable::accessibleText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    switch (c.kind) {
        case TableColumn::Kind::Actions: {
            // A leading text is what the cell shows; its actions are the hint.
            if (c.text) return c.text(record(row));
            QStringList names;
            for (int i : offeredActions(row, column))
                if (c.icons.at(i).label) names << tx(c.icons.at(i).label, "action");
            return names.join(QStringLiteral(", "));
        }
        case TableColumn::Kind::Check: {
            const auto checked = cellChecked(row, column);
            if (!checked) return {};
            return headerText(column);
        }
        case TableColumn::Kind::Media: {
            const CellMedia m = cellMedia(row, column);
            return m.kind == CellMedia::Kind::Mark || m.kind == CellMedia::Kind::Text ? m.text
                                                                                      : QString();
        }
        case TableColumn::Kind::Button: {
            // A button of an icon only is named by what it does.
            const QString text = cellText(row, column);
            if (!text.isEmpty() || c.icons.isEmpty() || !c.icons.first().label) return text;
            return tx(c.icons.first().label, "action");
        }
        default:
            return cellText(row, column);
    }
}

QString DataTable::accessibleHint(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    const bool mark = c.kind == TableColumn::Kind::Media && c.onActivate &&
                      cellMedia(row, column).kind == CellMedia::Kind::Mark;
    if (c.kind == TableColumn::Kind::Button || mark) return tx("Press Enter");
    if (c.kind != TableColumn::Kind::Actions) return {};
    const QList<int> offered = offeredActions(row, column);
    if (offered.isEmpty()) return {};
    if (offered.size() == 1 && !c.text) return tx("Press Enter");
    QStringList keys;
    for (int k = 0; k < offered.size(); ++k) {
        const CellIcon& icon = c.icons.at(offered.at(k));
        keys << QString::number(k + 1) + QStringLiteral(": ") +
                    (icon.label ? tx(icon.label, "action") : QString());
    }
    return keys.join(QStringLiteral(", "));
}

QString DataTable::accessibleHeader(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    if (c.headerButton) {
        const HeaderButton b = c.headerButton();
        if (b.textKey) return tx(b.textKey);
    }
    return headerText(column);
}

QString DataTable::accessibleHeaderHint(int column) const {
    if (column < 0 || column >= columnCount() || !m_columns.at(column).headerButton) return {};
    return tx("Press Ctrl+Enter");
}

QString DataTable::headerText(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    const char* key = c.headerButton ? c.headerButton().textKey : c.headerKey;
    return key ? tx(key, c.headerButton ? nullptr : c.headerContext) : QString();
}

bool DataTable::pressHeader(int column) {
    if (column < 0 || column >= columnCount()) return false;
    const TableColumn& c = m_columns.at(column);
    if (!c.headerButton) return false;
    // A copy: the handler may set new columns while it runs.
    const auto press = c.onHeaderPress;
    if (press) press();
    return true;
}

QRect DataTable::headerButtonRect(int column) const {
    return static_cast<TableHeader*>(horizontalHeader())->buttonRect(column);
}

std::optional<bool> DataTable::cellChecked(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    if (c.kind != TableColumn::Kind::Check || !c.checked) return {};
    return c.checked(record(row));
}

bool DataTable::hasInput(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    const TableColumn& c = m_columns.at(column);
    return c.kind == TableColumn::Kind::Input && c.value && c.value(record(row)).has_value();
}

CellMedia DataTable::cellMedia(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    if (c.kind != TableColumn::Kind::Media || !c.content) return {};
    return c.content(record(row));
}

QList<int> DataTable::offeredActions(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TableColumn& c = m_columns.at(column);
    if (c.kind != TableColumn::Kind::Button && c.kind != TableColumn::Kind::Actions) return {};
    const int n = static_cast<int>(c.icons.size());
    QList<int> out;
    if (c.kind == TableColumn::Kind::Actions && c.offered) {
        for (int i : c.offered(record(row)))
            if (i >= 0 && i < n && !out.contains(i)) out.append(i);
        return out;
    }
    for (int i = 0; i < n; ++i) out.append(i);
    return out;
}

cells::CellView DataTable::cellView(const QModelIndex& index, const QRect& rect) const {
    const int row = index.row();
    const int col = index.column();
    const TableColumn& c = m_columns.at(col);
    cells::CellView v{c,     record(row), rect, m_pixmaps.at(col), fontMetrics(), {}, {},
                      false, {},          {}};
    switch (c.kind) {
        case TableColumn::Kind::Check:
            v.checked = cellChecked(row, col);
            break;
        case TableColumn::Kind::Input:
            v.hasInput = hasInput(row, col);
            v.text = cellText(row, col);
            break;
        case TableColumn::Kind::Media:
            v.media = cellMedia(row, col);
            break;
        case TableColumn::Kind::Actions:
            v.offered = offeredActions(row, col);
            if (c.text) v.text = c.text(record(row));
            break;
        default:
            v.text = cellText(row, col);
            break;
    }
    const QModelIndex at = m_model->index(row, col);
    if (m_hoverIndex == at) v.hovered = m_hoverTarget;
    if (m_pressedIndex == at) v.pressed = m_pressedAction;
    v.focused = hasFocus() && currentIndex() == at;
    v.ms = m_clock.elapsed();
    return v;
}

bool DataTable::isPressedOn(const QModelIndex& index, int action) const {
    return action >= 0 && m_pressedAction == action && m_pressedIndex == index;
}

void DataTable::spinnerPainted() const {
    m_spinnerSeen = true;
    if (!m_spin.isActive()) const_cast<QTimer&>(m_spin).start();
}

QRect DataTable::actionRect(int row, int column, int action) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const QModelIndex index = m_model->index(row, column);
    const cells::CellView view = cellView(index, visualRect(index));
    return cells::cellKind(view.column.kind).targets(view).value(action);
}

int DataTable::actionAt(const QModelIndex& index, const QPoint& viewportPos) const {
    if (!index.isValid()) return -1;
    const cells::CellView view = cellView(index, visualRect(index));
    const QList<QRect> targets = cells::cellKind(view.column.kind).targets(view);
    for (int i = 0; i < targets.size(); ++i)
        if (targets.at(i).contains(viewportPos)) return i;
    return -1;
}

bool DataTable::activate(int row, int column, int action) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    const TableColumn& c = m_columns.at(column);
    // A copy: the handler may replace the records (a reload) while it runs.
    const Json rec = record(row);
    switch (c.kind) {
        case TableColumn::Kind::Button:
        case TableColumn::Kind::Actions:
            if (!offeredActions(row, column).contains(action)) return false;
            Q_EMIT activated(row, column, action);
            if (c.onActivate) c.onActivate(rec, action);
            return true;
        case TableColumn::Kind::Check: {
            const auto checked = cellChecked(row, column);
            if (action != 0 || !checked) return false;
            Q_EMIT activated(row, column, action);
            if (c.onToggle) c.onToggle(rec, !*checked);
            return true;
        }
        case TableColumn::Kind::Input: {
            if (action != 0 || !hasInput(row, column)) return false;
            const QModelIndex index = m_model->index(row, column);
            setCurrentIndex(index);
            edit(index);
            Q_EMIT activated(row, column, action);
            return true;
        }
        case TableColumn::Kind::Media:
            if (action != 0 || !c.onActivate ||
                cellMedia(row, column).kind != CellMedia::Kind::Mark)
                return false;
            Q_EMIT activated(row, column, action);
            c.onActivate(rec, action);
            return true;
        case TableColumn::Kind::Text:
            return false;
    }
    return false;
}

bool DataTable::commitInput(int row, int column, const QString& text) {
    if (!hasInput(row, column)) return false;
    const TableColumn& c = m_columns.at(column);
    if (!c.rules.accepts(text) || text == cellText(row, column)) return false;
    m_typed.insert(cellKey(row, column), text);
    viewport()->update(visualRect(m_model->index(row, column)));
    const Json rec = record(row);
    if (c.onCommit) c.onCommit(rec, text);
    return true;
}

QLineEdit* DataTable::openEditor() const {
    // A closed editor is hidden at once and deleted later.
    for (QLineEdit* e : viewport()->findChildren<QLineEdit*>(QStringLiteral("cellEditor"),
                                                             Qt::FindDirectChildrenOnly))
        if (!e->isHidden()) return e;
    return nullptr;
}

void DataTable::setHover(const QModelIndex& index, int target) {
    const QModelIndex old = m_hoverIndex;
    if (old == index && m_hoverTarget == target) return;
    m_hoverIndex = index;
    m_hoverTarget = target;
    if (old.isValid()) viewport()->update(visualRect(old));
    if (index.isValid()) viewport()->update(visualRect(index));
}

void DataTable::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && index.isValid() &&
        m_columns.value(index.column()).kind == TableColumn::Kind::Check) {
        activate(index.row(), index.column(), 0);
        return;
    }
    // The header has no keyboard focus of its own: its button is pressed from the cells
    // of its column.
    const bool ctrlEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                           event->modifiers() == Qt::ControlModifier;
    if (ctrlEnter && index.isValid() && pressHeader(index.column())) return;
    // A cell's button or actions from the keyboard: Enter (or Space) for the only one, the
    // digits 1, 2, ... for the first, second, ... of several.
    if (index.isValid() && index.column() < columnCount()) {
        const TableColumn& c = m_columns.at(index.column());
        const bool pressable =
            c.kind == TableColumn::Kind::Button || c.kind == TableColumn::Kind::Actions;
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
                           key == Qt::Key_Select;
        const bool mark = c.kind == TableColumn::Kind::Media && c.onActivate &&
                          cellMedia(index.row(), index.column()).kind == CellMedia::Kind::Mark;
        const QList<int> offered =
            pressable ? offeredActions(index.row(), index.column()) : QList<int>();
        // A leading text is no button: Enter there would press an icon the hint numbers.
        const bool leading = c.kind == TableColumn::Kind::Actions && c.text;
        if (enter && ((offered.size() == 1 && !leading) || mark)) {
            activate(index.row(), index.column(), mark ? 0 : offered.first());
            return;
        }
        // The digits count the actions the row offers, as its hint reads them.
        const int n = key - Qt::Key_1;
        if (c.kind == TableColumn::Kind::Actions && event->modifiers() == Qt::NoModifier &&
            n >= 0 && n < offered.size() && n < 9) {
            activate(index.row(), index.column(), offered.at(n));
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DataTable::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    m_pressedAction = event->button() == Qt::LeftButton ? actionAt(index, pos) : -1;
    m_pressedIndex = m_pressedAction >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (m_pressedIndex.isValid()) viewport()->update(visualRect(index));
    QTableView::mousePressEvent(event);
}

void DataTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int target = actionAt(index, pos);
    viewport()->setCursor(target >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setHover(target >= 0 ? index : QModelIndex(), target);
    QTableView::mouseMoveEvent(event);
}

void DataTable::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int action = event->button() == Qt::LeftButton ? actionAt(index, pos) : -1;
    const bool openInput = index.isValid() && isPressedOn(index, action) &&
                           m_columns.at(index.column()).kind == TableColumn::Kind::Input;
    QTableView::mouseReleaseEvent(event);
    const QModelIndex pressed = m_pressedIndex;
    m_pressedIndex = QPersistentModelIndex();
    m_pressedAction = -1;
    if (pressed.isValid()) viewport()->update(visualRect(pressed));
    if (openInput) activate(index.row(), index.column(), 0);
}

bool DataTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const int action = actionAt(index, help->pos());
        const TableColumn* c = index.isValid() ? &m_columns.at(index.column()) : nullptr;
        const bool icon = c && action >= 0 && action < c->icons.size() &&
                          (c->kind == TableColumn::Kind::Actions ||
                           (c->kind == TableColumn::Kind::Button && c->text &&
                            c->text(record(index.row())).isEmpty()));
        if (icon && c->icons.at(action).label) {
            QToolTip::showText(help->globalPos(), tx(c->icons.at(action).label, "action"),
                               viewport(), actionRect(index.row(), index.column(), action));
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void DataTable::leaveEvent(QEvent* event) {
    setHover({}, -1);
    QTableView::leaveEvent(event);
}

QSize DataTable::sizeHint() const {
    QSize s = QTableView::sizeHint();
    if (m_fit) s.setHeight(minimumSizeHint().height());
    return s;
}

QSize DataTable::minimumSizeHint() const {
    int fixed = 0;
    for (int i = 0; i < columnCount(); ++i) {
        const config::ColumnWidth w = m_widths.at(i);
        fixed += w.flexible ? horizontalHeader()->minimumSectionSize() : w.pixels;
    }
    const int frame = 2 * frameWidth();
    const int header = horizontalHeader()->sizeHint().height();
    const int rows = m_fit ? rowCount() * m_rowHeight : m_rowHeight;
    return {fixed + frame, frame + header + rows};
}

void DataTable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        m_model->retitle();
        refitHeader();
        horizontalHeader()->viewport()->update();
    }
    QTableView::changeEvent(event);
}
