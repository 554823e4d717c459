#include "common/data_table.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/wave_spinner.h"

namespace {

const QColor kBorder(0xbd, 0xbd, 0xbd);
const QColor kText(0x21, 0x21, 0x21);
constexpr int kPad = 8;
constexpr int kActionIcon = 22;
constexpr int kButtonIcon = 18;
const QString kSeparator = QStringLiteral(" | ");

int alignFlags(Qt::Alignment a) { return static_cast<int>(a | Qt::AlignVCenter); }

// Borders are drawn by the cells themselves (right and bottom edges, none where the
// frame already is), so that the grid looks the same in the header and in the rows.
void drawCellBorders(QPainter* p, const QRect& r, bool lastColumn, bool lastRow) {
    p->setPen(kBorder);
    if (!lastColumn) p->drawLine(r.topRight(), r.bottomRight());
    if (!lastRow) p->drawLine(r.bottomLeft(), r.bottomRight());
}

}  // namespace

TableColumn TableColumn::plain(const char* headerKey, std::function<QString(const Json&)> text,
                               Qt::Alignment align) {
    TableColumn c;
    c.kind = Kind::Text;
    c.headerKey = headerKey;
    c.text = std::move(text);
    c.align = align;
    return c;
}

TableColumn TableColumn::button(const char* headerKey, std::function<QString(const Json&)> text,
                                CellIcon icon, Handler onPress) {
    TableColumn c;
    c.kind = Kind::Button;
    c.headerKey = headerKey;
    c.text = std::move(text);
    c.icons = {std::move(icon)};
    c.onActivate = std::move(onPress);
    c.align = Qt::AlignCenter;
    return c;
}

TableColumn TableColumn::actions(QList<CellIcon> icons, Handler onAction) {
    TableColumn c;
    c.kind = Kind::Actions;
    c.icons = std::move(icons);
    c.onActivate = std::move(onAction);
    c.align = Qt::AlignCenter;
    return c;
}

QString cellValue(const Json& record, const char* key) {
    if (!record.is_object()) return json::textOf(Json());
    const auto it = record.find(key);
    return json::textOf(it == record.end() ? Json() : *it);
}

// The rows are the records themselves; texts are made only for the rows being painted.
class RecordModel : public QAbstractTableModel {
public:
    explicit RecordModel(DataTable* table) : QAbstractTableModel(table), m_table(table) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_records.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_table->columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const TableColumn& c = m_table->column(index.column());
        if (role == Qt::DisplayRole ||
            (role == Qt::ToolTipRole && c.kind == TableColumn::Kind::Text))
            return c.kind == TableColumn::Kind::Actions
                       ? QVariant()
                       : QVariant(m_table->cellText(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole) return alignFlags(c.align);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_table->columnCount())
            return {};
        if (role == Qt::DisplayRole) return m_table->headerText(section);
        if (role == Qt::TextAlignmentRole) return alignFlags(m_table->column(section).align);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }

    void reset(Json records) {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    void columnsChanged() {
        beginResetModel();
        endResetModel();
    }
    void retitle() {
        if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    const Json& records() const { return m_records; }

private:
    DataTable* m_table;
    Json m_records = Json::array();
};

// Bold texts on light blue, wrapped when a column is narrow.
class TableHeader : public QHeaderView {
public:
    explicit TableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setFont(theme::font(11, true));
    }
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), m_height}; }
    // The height that fits every header text at its column's width.
    bool fitHeight() {
        const QFontMetrics fm(font());
        int h = fm.height() + 2 * kPad;
        for (int i = 0; i < count(); ++i) {
            const QString text =
                model() ? model()->headerData(i, Qt::Horizontal).toString() : QString();
            if (text.isEmpty()) continue;
            const QRect box(0, 0, qMax(1, sectionSize(i) - 2 * kPad), 10000);
            h = qMax(h, fm.boundingRect(box, Qt::TextWordWrap, text).height() + 2 * kPad);
        }
        if (h == m_height) return false;
        m_height = h;
        return true;
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        p->save();
        p->fillRect(rect, theme::lightBlue);
        drawCellBorders(p, rect, logical == count() - 1, false);
        const int align =
            model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        p->setPen(kText);
        p->setFont(font());
        p->drawText(rect.adjusted(kPad, kPad / 2, -kPad, -kPad / 2), align | Qt::TextWordWrap,
                    model()->headerData(logical, Qt::Horizontal).toString());
        p->restore();
    }

private:
    int m_height = 40;
};

class DataTableDelegate : public QStyledItemDelegate {
public:
    explicit DataTableDelegate(DataTable* table) : QStyledItemDelegate(table), m_table(table) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const int col = index.column();
        const TableColumn& c = m_table->m_columns.at(col);
        const QRect r = option.rect;
        p->save();
        drawCellBorders(p, r, col == m_table->columnCount() - 1, row == m_table->rowCount() - 1);
        p->setFont(option.font);
        p->setPen(kText);
        const QFontMetrics& fm = option.fontMetrics;
        switch (c.kind) {
            case TableColumn::Kind::Text: {
                const QRect box = r.adjusted(kPad, 0, -kPad, 0);
                p->drawText(
                    box, alignFlags(c.align),
                    fm.elidedText(m_table->cellText(row, col), Qt::ElideRight, box.width()));
                break;
            }
            case TableColumn::Kind::Button: {
                const QList<QRect> targets = m_table->targetsIn(r, col);
                const QRect face = targets.value(0);
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(theme::lightGrey);
                p->drawRoundedRect(face, 4, 4);
                const QPixmap& icon = m_table->m_pixmaps.at(col).value(0);
                const int room = face.width() - 2 * kPad - kButtonIcon - 4;
                const QString text =
                    fm.elidedText(m_table->cellText(row, col), Qt::ElideRight, qMax(0, room));
                const int w = fm.horizontalAdvance(text) + 4 + kButtonIcon;
                const int x = face.center().x() - w / 2;
                p->setPen(kText);
                p->drawText(QRect(x, face.top(), w, face.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, text);
                p->drawPixmap(x + w - kButtonIcon, face.center().y() - kButtonIcon / 2, icon);
                break;
            }
            case TableColumn::Kind::Actions: {
                const QList<QRect> targets = m_table->targetsIn(r, col);
                const QList<QPixmap>& pixmaps = m_table->m_pixmaps.at(col);
                for (int i = 0; i < targets.size(); ++i) {
                    const QRect& t = targets.at(i);
                    p->drawPixmap(t.center().x() - kActionIcon / 2 + 1,
                                  t.center().y() - kActionIcon / 2 + 1, pixmaps.value(i));
                    if (i + 1 < targets.size())
                        p->drawText(QRect(t.right() + 1, r.top(),
                                          targets.at(i + 1).left() - t.right() - 1, r.height()),
                                    Qt::AlignCenter, kSeparator);
                }
                break;
            }
        }
        p->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const int action = m_table->actionAt(index, mouse->position().toPoint());
        if (action < 0) return false;
        if (event->type() == QEvent::MouseButtonRelease && action == m_table->m_pressedAction)
            m_table->activate(index.row(), index.column(), action);
        return true;
    }

private:
    DataTable* m_table;
};

DataTable::DataTable(QWidget* parent) : QTableView(parent), m_model(new RecordModel(this)) {
    setObjectName(QStringLiteral("dataTable"));
    setHorizontalHeader(new TableHeader(this));
    setModel(m_model);
    setItemDelegate(new DataTableDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kBorder);  // the frame's colour
    pal.setColor(QPalette::Text, kText);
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
    connect(
        horizontalHeader(), &QHeaderView::sectionResized, this,
        [this] {
            if (static_cast<TableHeader*>(horizontalHeader())->fitHeight()) {
                updateGeometries();
                updateGeometry();
            }
        },
        Qt::QueuedConnection);
    setFitToRows(true);
}

DataTable::~DataTable() = default;

void DataTable::setColumns(QList<TableColumn> columns, const config::ColumnWidths& widths) {
    m_columns = std::move(columns);
    m_widths = widths;
    renderIcons();
    m_model->columnsChanged();
    applyWidths();
}

void DataTable::renderIcons() {
    m_pixmaps.clear();
    for (const TableColumn& c : m_columns) {
        QList<QPixmap> list;
        const int size = c.kind == TableColumn::Kind::Button ? kButtonIcon : kActionIcon;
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

void DataTable::setRecords(Json records) {
    if (!records.is_array()) records = Json::array();
    m_model->reset(std::move(records));
    updateGeometry();
}

void DataTable::setFitToRows(bool fit) {
    m_fit = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, fit ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

int DataTable::rowCount() const { return m_model->rowCount(); }
const Json& DataTable::record(int row) const {
    return m_model->records().at(static_cast<std::size_t>(row));
}
const Json& DataTable::records() const { return m_model->records(); }

QString DataTable::cellText(int row, int column) const {
    const TableColumn& c = m_columns.at(column);
    if (!c.text || row < 0 || row >= rowCount()) return {};
    return c.text(record(row));
}

QString DataTable::headerText(int column) const {
    const char* key = m_columns.value(column).headerKey;
    return key ? tx(key) : QString();
}

QList<QRect> DataTable::targetsIn(const QRect& cell, int column) const {
    const TableColumn& c = m_columns.at(column);
    QList<QRect> out;
    if (c.kind == TableColumn::Kind::Button) {
        out.append(cell.adjusted(6, 6, -6, -6));
    } else if (c.kind == TableColumn::Kind::Actions && !c.icons.isEmpty()) {
        const int n = static_cast<int>(c.icons.size());
        const int target = kActionIcon + 4;  // a little larger than the icon, easier to hit
        const int sep = fontMetrics().horizontalAdvance(kSeparator) - 4;
        const int total = n * target + (n - 1) * sep;
        int x = cell.center().x() - total / 2;
        const int y = cell.center().y() - target / 2;
        for (int i = 0; i < n; ++i) {
            out.append(QRect(x, y, target, target));
            x += target + sep;
        }
    }
    return out;
}

QRect DataTable::actionRect(int row, int column, int action) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return targetsIn(visualRect(m_model->index(row, column)), column).value(action);
}

int DataTable::actionAt(const QModelIndex& index, const QPoint& viewportPos) const {
    if (!index.isValid()) return -1;
    const QList<QRect> targets = targetsIn(visualRect(index), index.column());
    for (int i = 0; i < targets.size(); ++i)
        if (targets.at(i).contains(viewportPos)) return i;
    return -1;
}

bool DataTable::activate(int row, int column, int action) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    const TableColumn& c = m_columns.at(column);
    if (c.kind == TableColumn::Kind::Text || action < 0 || action >= c.icons.size()) return false;
    Q_EMIT activated(row, column, action);
    // A copy: the handler may replace the records (a reload) while it runs.
    const Json rec = record(row);
    if (c.onActivate) c.onActivate(rec, action);
    return true;
}

void DataTable::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_pressedAction = event->button() == Qt::LeftButton ? actionAt(indexAt(pos), pos) : -1;
    QTableView::mousePressEvent(event);
}

void DataTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    viewport()->setCursor(actionAt(indexAt(pos), pos) >= 0 ? Qt::PointingHandCursor
                                                           : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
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
        if (static_cast<TableHeader*>(horizontalHeader())->fitHeight()) {
            updateGeometries();
            updateGeometry();
        }
        horizontalHeader()->viewport()->update();
    }
    QTableView::changeEvent(event);
}

ListSection addListSection(QVBoxLayout* column, const QString& tableName) {
    column->addSpacing(12);
    ListSection section{theme::heading(QString(), 16), new WaveSpinner(30), new DataTable};
    column->addWidget(section.heading);
    column->addWidget(theme::divider(theme::red));
    column->addWidget(section.spinner, 0, Qt::AlignHCenter);
    section.table->setObjectName(tableName);
    column->addWidget(section.table);
    return section;
}
