#include "common/overlay.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "common/screen.h"

QWidget* Overlay::screenOf(QWidget* host) {
    for (QWidget* w = host; w; w = w->parentWidget()) {
        if (qobject_cast<Screen*>(w)) return w;
        if (w->isWindow()) return w;
    }
    return host;
}

Overlay::Overlay(QWidget* host, QWidget* panel, Placement placement)
    : QWidget(screenOf(host)), m_panel(panel), m_placement(placement) {
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setParent(this);
    parentWidget()->installEventFilter(this);
}

QList<Overlay*> Overlay::openOn(QWidget* host) {
    QList<Overlay*> out;
    QWidget* screen = screenOf(host);
    if (!screen) return out;
    for (QObject* child : screen->children()) {
        auto* o = qobject_cast<Overlay*>(child);
        if (o && !o->m_closing) out.append(o);
    }
    return out;
}

void Overlay::open() {
    place();
    show();
    raise();
    setFocus();
    if (m_slideMs > 0) {
        auto* slide = new QPropertyAnimation(m_panel, "pos", this);
        const QRect end = panelRect();
        QPoint start = end.topLeft();
        if (m_placement == Placement::Start)
            start.setX(-end.width());
        else
            start.setY(height());
        slide->setStartValue(start);
        slide->setEndValue(end.topLeft());
        slide->setDuration(m_slideMs);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void Overlay::dismiss() {
    if (m_closing) return;
    m_closing = true;
    Q_EMIT closed();
    close();
}

QRect Overlay::panelRect() const {
    const QSize area = size();
    QSize s = m_panel->sizeHint().expandedTo(m_panel->minimumSize());
    if (m_panel->maximumWidth() < QWIDGETSIZE_MAX) s.setWidth(m_panel->maximumWidth());
    if (m_placement == Placement::Start) {
        s.setHeight(area.height());
        return {QPoint(0, 0), s.boundedTo(area)};
    }
    s = s.boundedTo(area - QSize(16, 16));
    if (m_panel->hasHeightForWidth())
        s.setHeight(qMin(m_panel->heightForWidth(s.width()), area.height() - 16));
    if (m_placement == Placement::Bottom)
        return {QPoint((area.width() - s.width()) / 2, area.height() - s.height()), s};
    return {QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s};
}

void Overlay::place() {
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(panelRect());
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_dismissible) dismiss();
    event->accept();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        if (m_dismissible && m_backCloses) dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}
