#include "common/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/font_names.h"
#include "common/icons.h"

namespace theme {

bool loadFonts() {
    static const bool loaded = [] {
        const int text =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Phetsarath_OT.ttf"));
        QFile iconFile(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const int icons = iconFile.open(QIODevice::ReadOnly)
                              ? QFontDatabase::addApplicationFontFromData(withFamilyName(
                                    iconFile.readAll(), QString::fromLatin1(iconFamily)))
                              : -1;
        const int code =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Inconsolata.otf"));
        return text >= 0 && icons >= 0 && code >= 0;
    }();
    return loaded;
}

void apply(QApplication& app) {
    loadFonts();
    QFont base(QString::fromLatin1(textFamily), 11);
    app.setFont(base);
    QPalette p = app.palette();
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    p.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    app.setPalette(p);
    app.setStyleSheet(QStringLiteral(
        "QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid #9e9e9e; border-radius: 4px;"
        "  padding: 6px; background: white; min-height: 22px; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid #2196f3; }"
        "QLineEdit[invalid=\"true\"], QComboBox[invalid=\"true\"] { border: 2px solid #d32f2f; }"
        "QComboBox[hint=\"true\"] { color: #9e9e9e; }"
        // Only the hint is grey: the items of the open list are ordinary choices.
        "QComboBox QAbstractItemView { color: #212121; }"
        "QComboBox QAbstractItemView::item { min-height: 30px; padding: 0 8px; }"
        "QComboBox::drop-down { border: none; width: 28px; }"
        "QPushButton[role=\"primary\"] { background: #2196f3; color: white; border: none;"
        "  border-radius: 4px; padding: 8px 16px; font-weight: bold; }"
        "QPushButton[role=\"primary\"]:pressed { background: #1976d2; }"
        "QPushButton[role=\"link\"] { background: transparent; border: none; font-weight: bold;"
        "  color: #0d47a1; padding: 4px; }"
        "QScrollArea { border: none; background: white; }"));
}

QFont font(int pointSize, bool bold) {
    QFont f(QString::fromLatin1(textFamily), pointSize);
    f.setBold(bold);
    return f;
}

QFont codeFont(int pointSize, bool bold) {
    QFont f(QString::fromLatin1(codeFamily), pointSize);
    f.setBold(bold);
    f.setStyleHint(QFont::Monospace);
    return f;
}

QString css(const QColor& c) { return c.name(QColor::HexRgb); }

QLabel* heading(const QString& text, int pointSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font(pointSize, true));
    return label;
}

QFrame* divider(const QColor& color, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(color)));
    return line;
}

QWidget* card(const QString& objectName, int radius, bool shadow) {
    auto* card = new QFrame;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: %2px; }")
                            .arg(objectName)
                            .arg(radius));
    if (shadow) {
        auto* effect = new QGraphicsDropShadowEffect(card);
        effect->setBlurRadius(16);
        effect->setOffset(0, 2);
        effect->setColor(QColor(0, 0, 0, 60));
        card->setGraphicsEffect(effect);
    }
    return card;
}

QVBoxLayout* scrollPanel(QWidget* content) {
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget(scroll);
    panel->setObjectName(QStringLiteral("whitePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#whitePanel { background: white; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    scroll->setWidget(panel);
    outer->addWidget(scroll);
    return column;
}

QPushButton* iconButton(const QString& iconName, const QColor& background, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(icons::icon(iconName, 20, white));
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    setButtonGround(b, background);
    return b;
}

void setButtonGround(QPushButton* button, const QColor& background) {
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 4px; padding: 8px 16px; font-weight: bold; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(css(background), css(background.darker(115))));
}

}  // namespace theme
