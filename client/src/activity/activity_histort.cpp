#include "activity/activity_histort.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "activity/score_requests.h"
#include "common/console.h"
#include "common/dialogs.h"
#include "common/icons.h"
#include "common/overlay.h"
#include "common/table_column.h"
#include "common/theme.h"
#include "common/tile_grid.h"
#include "common/translation.h"
#include "common/wave_spinner.h"
#include "config/config.h"

namespace {

const QColor kTeal(0x00, 0x96, 0x88);
constexpr int kGap = 6;
constexpr int kMargin = 20;

QLabel* tileText(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(theme::font(13));
    return label;
}

}  // namespace

ActivityHistory::ActivityHistory(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("activityHistory"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#activityHistory { background: white; border-radius: 12px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("historyBody"));
    body->setStyleSheet(QStringLiteral("#historyBody { background: white; }"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kMargin, 4, kMargin, 4);
    column->setSpacing(8);
    m_heading = theme::heading(QString(), 22);
    m_heading->setObjectName(QStringLiteral("historyHeading"));
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);

    // A long name line scrolls sideways instead of wrapping.
    auto* nameScroll = new QScrollArea;
    nameScroll->setObjectName(QStringLiteral("historyNameScroll"));
    nameScroll->setFrameShape(QFrame::NoFrame);
    nameScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nameScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    nameScroll->setWidgetResizable(true);
    m_name = theme::heading(QString(), 18);
    m_name->setObjectName(QStringLiteral("historyName"));
    m_name->setStyleSheet(QStringLiteral("background: white;"));
    nameScroll->setWidget(m_name);
    nameScroll->setFixedHeight(m_name->sizeHint().height() +
                               nameScroll->horizontalScrollBar()->sizeHint().height() + 4);
    column->addWidget(nameScroll);
    column->addWidget(theme::divider(theme::red));

    m_spinner = new WaveSpinner(30);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_grid = new TileGrid(config::activityCrossAxisCount(), kGap);
    m_grid->setObjectName(QStringLiteral("historyGrid"));
    column->addWidget(m_grid);
    column->addStretch();
    m_scroll->setWidget(body);

    retranslate();
    redraw();
    listHistoryActivityScore();
}

Overlay* ActivityHistory::open(QWidget* host, Inputs inputs) {
    auto* view = new ActivityHistory(std::move(inputs));
    auto* overlay = new Overlay(host, view);
    overlay->setObjectName(QStringLiteral("activityHistoryDialog"));
    overlay->open();
    return overlay;
}

QSize ActivityHistory::sizeHint() const {
    // Seventy per cent of the screen's width; as tall as the content, within the screen.
    const QWidget* area = parentWidget();
    const int width = area ? area->width() * 7 / 10 : 700;
    QWidget* body = m_scroll->widget();
    const int inner = width - m_scroll->verticalScrollBar()->sizeHint().width();
    const int content =
        (body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height()) + 24;
    const int most = area ? area->height() - 16 : 600;
    return {width, qMin(qMax(content, 160), most)};
}

void ActivityHistory::refit() {
    QWidget* area = parentWidget();
    if (!area) return;
    const QSize s = sizeHint().boundedTo(area->size() - QSize(16, 16));
    setGeometry(
        QRect(QPoint((area->width() - s.width()) / 2, (area->height() - s.height()) / 2), s));
}

void ActivityHistory::listHistoryActivityScore() {
    score::listHistory(this, m_inputs.subjectId, m_inputs.student.value("id", Json()),
                       m_inputs.activityId, [this](const Json& list) {
                           m_rows = list;
                           m_loading = false;
                           redraw();
                       });
}

QString ActivityHistory::shownDate(const Json& date) { return score::shownDate(date); }

void ActivityHistory::retranslate() {
    const Json& s = m_inputs.student;
    m_heading->setText(tx("Score") + QStringLiteral(": ") + m_inputs.activityName);
    m_name->setText(tx("Name") + QStringLiteral(": ") + cellValue(s, "first_name") + ' ' +
                    cellValue(s, "last_name") + QStringLiteral(", ") + m_inputs.classRoomName +
                    QStringLiteral(", ") + tx("Subject") + QStringLiteral(": ") +
                    tx(m_inputs.subjectTitle));
}

void ActivityHistory::redraw() {
    m_spinner->setVisible(m_loading);
    m_grid->setVisible(!m_loading);
    QList<QWidget*> tiles;
    if (!m_loading)
        for (const Json& row : m_rows) tiles.append(tile(row));
    m_grid->setTiles(std::move(tiles));
    refit();
}

QWidget* ActivityHistory::tile(const Json& row) {
    const score::HistoryDay day = score::historyDayOf(row);
    const bool sent = day.sent;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch();
    column->addWidget(tileText(shownDate(day.date), "tileDate", inner));
    column->addWidget(theme::divider(theme::white, inner));
    column->addWidget(
        icons::label(sent ? QStringLiteral("check_circle_outline") : QStringLiteral("close"),
                     icons::pixelsOf(50), Qt::black, inner),
        0, Qt::AlignHCenter);
    column->addWidget(
        tileText(sent ? tx("Sent/Joined") : tx("Not send/join"), "tileStatus", inner));
    column->addWidget(tileText(tx("Score") + QStringLiteral(": ") + day.score, "tileScore", inner));
    column->addStretch();
    QWidget* tile = TileGrid::tile(sent ? kTeal : theme::red, inner);
    tile->setProperty("sent", sent);
    return tile;
}

void ActivityHistory::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        if (!m_loading) redraw();
    }
    QWidget::changeEvent(event);
}

QList<QWidget*> ActivityHistory::tiles() const { return m_grid->tiles(); }
