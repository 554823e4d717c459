#include "common/dialogs.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/theme.h"
#include "common/translation.h"

namespace dialogs {
namespace {

// A small circular progress indicator, as used by the loading dialog.
class CircularSpinner : public QWidget {
public:
    explicit CircularSpinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 12) % 360;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::blue, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }

private:
    QTimer m_timer;
    int m_angle = 0;
};

QLabel* messageLabel(const QString& text, const QColor& color) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("message"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(theme::font(12));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(color)));
    return label;
}

Overlay* iconAlert(QWidget* host, const char* iconName, const QColor& iconColor,
                   const QString& message, const QColor& textColor, const char* objectName) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = panel(300, &layout);
    auto* icon = icons::label(QString::fromLatin1(iconName), 50, iconColor);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(messageLabel(message, textColor));
    auto* overlay = new Overlay(host, body);
    overlay->setObjectName(QString::fromLatin1(objectName));
    overlay->open();
    return overlay;
}

}  // namespace

void LoadingGuard::close() {
    if (m_overlay) m_overlay->dismiss();
    m_overlay.clear();
}

QWidget* panel(int width, QVBoxLayout** layout) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("panel"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#panel { background: white; border-radius: 12px; }"));
    if (width > 0) w->setFixedWidth(width);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(12);
    if (layout) *layout = l;
    return w;
}

QWidget* circularSpinner(QWidget* parent) {
    auto* spinner = new CircularSpinner(parent);
    spinner->setObjectName(QStringLiteral("circularSpinner"));
    return spinner;
}

LoadingHandle Loading(QWidget* host) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = panel(0, &layout);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new CircularSpinner);
    auto* text = new QLabel(tx("Loading..."));
    text->setFont(theme::font(12));
    row->addWidget(text);
    layout->addLayout(row);
    auto* overlay = new Overlay(host, body);
    overlay->setObjectName(QStringLiteral("loadingDialog"));
    overlay->setDismissible(false);
    overlay->open();
    return std::make_shared<LoadingGuard>(overlay);
}

Overlay* AlertDone(QWidget* host, const QString& message) {
    return iconAlert(host, "done_all", theme::green, message, QColor(0x21, 0x21, 0x21),
                     "alertDone");
}

Overlay* fileError(QWidget* host, const QString& message) {
    return iconAlert(host, "error_outline", theme::red, message, theme::red, "fileError");
}

Overlay* AlertLoss(QWidget* host, std::function<void()> retry) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = panel(340, &layout);
    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* closeMark = new QToolButton;
    closeMark->setObjectName(QStringLiteral("closeMark"));
    closeMark->setIcon(icons::icon(QStringLiteral("close"), 22, theme::grey));
    closeMark->setAutoRaise(true);
    closeMark->setAccessibleName(tx("Close"));
    top->addWidget(closeMark);
    layout->addLayout(top);
    layout->addWidget(icons::label(QStringLiteral("warning_amber"), 64, QColor(0xff, 0xa0, 0x00)),
                      0, Qt::AlignHCenter);
    auto* title = new QLabel(tx("Loss network connection.!"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme::font(14, true));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(icons::label(QStringLiteral("wifi_off"), 48, theme::grey), 0,
                      Qt::AlignHCenter);
    auto* refresh = new QPushButton;
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setProperty("role", "primary");
    refresh->setIcon(icons::icon(QStringLiteral("refresh"), 24, theme::white));
    refresh->setIconSize(QSize(24, 24));
    refresh->setMinimumHeight(40);
    refresh->setAccessibleName(tx("Try again"));
    layout->addWidget(refresh);

    auto* overlay = new Overlay(host, body, Overlay::Placement::Center);
    overlay->setObjectName(QStringLiteral("alertLoss"));
    overlay->setDismissible(false);
    overlay->setSlideIn(200);
    auto act = [overlay, retry = std::move(retry)] {
        if (retry) retry();
        overlay->dismiss();
    };
    QObject::connect(refresh, &QPushButton::clicked, overlay, act);
    QObject::connect(closeMark, &QToolButton::clicked, overlay, act);
    overlay->open();
    return overlay;
}

Overlay* confirmLoss(QWidget* host, const QString& message, const char* goKey,
                     std::function<void()> go) {
    QVBoxLayout* layout = nullptr;
    QWidget* body = panel(360, &layout);
    layout->addWidget(icons::label(QStringLiteral("warning_amber"), 50, QColor(0xff, 0xa0, 0x00)),
                      0, Qt::AlignHCenter);
    layout->addWidget(messageLabel(message, theme::red));
    auto* buttons = new QHBoxLayout;
    auto* stay = new QPushButton(tx("Cancel"));
    stay->setObjectName(QStringLiteral("stayButton"));
    auto* leave = new QPushButton(tx(goKey));
    leave->setObjectName(QStringLiteral("leaveAnywayButton"));
    leave->setProperty("role", "primary");
    buttons->addWidget(stay);
    buttons->addStretch();
    buttons->addWidget(leave);
    layout->addLayout(buttons);
    auto* overlay = new Overlay(host, body, Overlay::Placement::Center);
    overlay->setObjectName(QStringLiteral("confirmLoss"));
    QObject::connect(stay, &QPushButton::clicked, overlay, &Overlay::dismiss);
    QObject::connect(leave, &QPushButton::clicked, overlay, [overlay, go = std::move(go)] {
        overlay->dismiss();
        if (go) go();
    });
    overlay->open();
    return overlay;
}

}  // namespace dialogs
