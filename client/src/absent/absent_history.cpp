#include "absent/absent_history.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "absent/attendance_requests.h"
#include "common/api.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/table_column.h"
#include "common/theme.h"
#include "common/translation.h"
#include "common/wave_spinner.h"
#include "config/config.h"

namespace {

const QColor teal{0x00, 0x96, 0x88};
const QColor red200{0xef, 0x9a, 0x9a};
const QColor black{0x00, 0x00, 0x00};

struct TileLook {
    QColor background;
    const char* icon;
    const char* statusKey;
};

TileLook lookOf(const Json& row) {
    switch (attendance::dayOf(row)) {
        case attendance::Day::Came:
            return {teal, "check_circle_outline", "Come"};
        case attendance::Day::AbsentWithReason:
            return {red200, "close", "Absence reason"};
        case attendance::Day::AbsentWithoutReason:
            break;
    }
    return {theme::red, "close", "Absence no reason"};
}

QLabel* centred(const QString& text, int pointSize, bool bold, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(theme::font(pointSize, bold));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    return label;
}

}  // namespace

AbsentHistiry::AbsentHistiry(Json classRoomId, QString classRoomName, Json subjectId,
                             QString subjectTitle, Json student, QWidget* parent)
    : QWidget(parent),
      m_classRoomId(std::move(classRoomId)),
      m_classRoomName(std::move(classRoomName)),
      m_subjectId(std::move(subjectId)),
      m_subjectTitle(std::move(subjectTitle)),
      m_student(std::move(student)) {
    setObjectName(QStringLiteral("absentHistory"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#absentHistory { background: white; border-radius: 12px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("historyBody"));
    body->setStyleSheet(QStringLiteral("#historyBody { background: white; }"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(10);

    m_subjectLine = theme::heading(QString(), 22);
    m_subjectLine->setObjectName(QStringLiteral("subjectLine"));
    m_subjectLine->setWordWrap(true);
    column->addWidget(m_subjectLine);
    m_nameLine = theme::heading(QString(), 18);
    m_nameLine->setObjectName(QStringLiteral("nameLine"));
    m_nameLine->setWordWrap(true);
    column->addWidget(m_nameLine);
    column->addWidget(theme::divider(theme::red));
    m_spinner = new WaveSpinner(30);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_grid = new TileGrid(config::absentCrossAxisCount(), 10);
    m_grid->setObjectName(QStringLiteral("historyGrid"));
    column->addWidget(m_grid);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);

    retranslate();
    listHistoryAbsent();
}

Overlay* AbsentHistiry::open(QWidget* host, Json classRoomId, QString classRoomName, Json subjectId,
                             QString subjectTitle, Json student) {
    auto* view =
        new AbsentHistiry(std::move(classRoomId), std::move(classRoomName), std::move(subjectId),
                          std::move(subjectTitle), std::move(student));
    auto* overlay = new Overlay(host, view);
    overlay->setObjectName(QStringLiteral("absentHistoryDialog"));
    overlay->open();
    return overlay;
}

QSize AbsentHistiry::sizeHint() const {
    const QWidget* area = parentWidget();
    if (!area) return {700, 500};
    return {area->width() * 7 / 10, area->height() - 80};
}

void AbsentHistiry::listHistoryAbsent() {
    attendance::listHistory(this, m_subjectId, m_student.value("id", Json()),
                            [this](const Json& list) {
                                m_listHistory = list;
                                m_loading = false;
                                redraw();
                            });
}

void AbsentHistiry::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void AbsentHistiry::retranslate() {
    m_subjectLine->setText(tx("Subject") + QStringLiteral(": ") + m_subjectTitle);
    m_nameLine->setText(tx("Name") + QStringLiteral(": ") + cellValue(m_student, "first_name") +
                        ' ' + cellValue(m_student, "last_name") + QStringLiteral(", ") +
                        m_classRoomName);
    redraw();
}

void AbsentHistiry::redraw() {
    m_spinner->setVisible(m_loading);
    m_grid->setVisible(!m_loading);
    QList<QWidget*> tiles;
    if (!m_loading)
        for (const Json& row : m_listHistory) tiles.append(tile(row));
    m_grid->setTiles(tiles);
}

QWidget* AbsentHistiry::tile(const Json& row) const {
    const TileLook look = lookOf(row);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch();
    column->addWidget(centred(attendance::dateOf(row), 11, true, "date"));
    column->addWidget(theme::divider(theme::white));
    column->addWidget(icons::label(QString::fromLatin1(look.icon), icons::pixelsOf(50), black), 0,
                      Qt::AlignHCenter);
    column->addWidget(centred(tx(look.statusKey), 11, false, "status"));
    column->addStretch();
    QWidget* tile = TileGrid::tile(look.background, inner);
    tile->setProperty("status", QString::fromLatin1(look.statusKey));
    return tile;
}
