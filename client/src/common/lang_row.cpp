#include "common/lang_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "common/flags.h"
#include "common/theme.h"
#include "common/translation.h"

QPixmap circularPixmap(const QString& resource, int radius) {
    const int d = radius * 2;
    QPixmap out(d, d);
    out.fill(Qt::transparent);
    const QPixmap src =
        QPixmap(resource).scaled(d, d, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, d, d);
    p.setClipPath(clip);
    p.drawPixmap((d - src.width()) / 2, (d - src.height()) / 2, src);
    return out;
}

namespace {
// A flag (drawn 300 x 200) in a circle of the given radius, cut as the
// circle would cut it scaled to cover it.
QPixmap circularFlag(void (*draw)(QPainter&), int radius) {
    const int d = radius * 2;
    QPixmap out(d, d);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, d, d);
    p.setClipPath(clip);
    const qreal scale = d / 200.0;
    p.translate((d - 300 * scale) / 2, 0);
    p.scale(scale, scale);
    draw(p);
    return out;
}

QPushButton* flagButton(const char* name, void (*flag)(QPainter&), QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(circularFlag(flag, 15)));
    b->setIconSize(QSize(30, 30));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; }"));
    return b;
}
}  // namespace

LangRow::LangRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    m_english = flagButton("langEnglish", flags::drawUnion, this);
    m_lao = flagButton("langLao", flags::drawLao, this);
    auto* bar = new QLabel(QStringLiteral("|"), this);
    bar->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::grey)));
    bar->setFont(theme::font(14));
    row->addWidget(m_english);
    row->addWidget(bar);
    row->addWidget(m_lao);
    row->addStretch();
    connect(m_english, &QPushButton::clicked, this,
            [this] { Q_EMIT chosen(QStringLiteral("en")); });
    connect(m_lao, &QPushButton::clicked, this, [this] { Q_EMIT chosen(QStringLiteral("lo")); });
    retranslate();
}

void LangRow::retranslate() {
    m_english->setText(tx("English"));
    m_lao->setText(tx("Lao"));
}

void LangRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
