#include "common/table_cells.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "common/icons.h"
#include "common/theme.h"
#include "common/wave_spinner.h"

namespace cells {
namespace {

constexpr int kActionIcon = 22;
constexpr int kButtonIcon = 18;
constexpr int kBox = 18;
constexpr int kInputIcon = 18;
const QString kSeparator = QStringLiteral(" | ");

int alignFlags(Qt::Alignment a) { return static_cast<int>(a | Qt::AlignVCenter); }

// A symbol whose colour or name changes per row: drawn once per kind, then reused.
const QPixmap& cachedIcon(const CellIcon& icon, int size) {
    static QHash<QString, QPixmap> cache;
    const QString key = icon.name + QLatin1Char('/') + icon.color.name(QColor::HexArgb) +
                        QLatin1Char('/') + QString::number(size);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, icons::pixmap(icon.name, size, icon.color));
    return *it;
}

QList<QRect> noTargets(const CellView&) { return {}; }

void paintText(QPainter* p, const CellView& c) {
    const QRect box = c.rect.adjusted(kPad, 0, -kPad, 0);
    p->drawText(box, alignFlags(c.column.align),
                c.metrics.elidedText(c.text, Qt::ElideRight, box.width()));
}

// The current cell of a focused table, for whoever moves through it with the keyboard.
void paintFocus(QPainter* p, const CellView& c) {
    if (!c.focused) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(theme::blue, 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(c.rect).adjusted(2, 2, -2, -2), 4, 4);
    p->restore();
}

QList<QRect> buttonTargets(const CellView& c) { return {c.rect.adjusted(6, 6, -6, -6)}; }

void paintButton(QPainter* p, const CellView& c) {
    const QRect face = buttonTargets(c).value(0);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::lightGrey);
    p->drawRoundedRect(face, 4, 4);
    const QPixmap icon = c.icons.value(0);
    const int side = c.column.iconPixels > 0 ? c.column.iconPixels : kButtonIcon;
    const int room = face.width() - 2 * kPad - side - 4;
    const QString text = c.metrics.elidedText(c.text, Qt::ElideRight, qMax(0, room));
    const int textWidth = c.metrics.horizontalAdvance(text);
    const int w = textWidth + 4 + side;
    const int x = face.center().x() - w / 2;
    const int iconX = c.column.iconBeforeText ? x : x + w - side;
    const int textX = c.column.iconBeforeText ? x + side + 4 : x;
    p->setPen(textColor());
    p->drawText(QRect(textX, face.top(), textWidth, face.height()),
                Qt::AlignLeft | Qt::AlignVCenter, text);
    p->drawPixmap(iconX, face.center().y() - side / 2, icon);
    paintFocus(p, c);
}

int actionIconOf(const CellView& c) {
    return c.column.iconPixels > 0 ? c.column.iconPixels : kActionIcon;
}

QList<QRect> actionTargets(const CellView& c) {
    const int n = static_cast<int>(c.column.icons.size());
    QList<QRect> out(n);
    const int shown = static_cast<int>(c.offered.size());
    if (shown == 0) return out;
    const int target = actionIconOf(c) + 4;  // a little larger than the icon, easier to hit
    if (c.column.text) {
        // After a leading text the icons stand close together at the cell's end.
        int x = c.rect.right() - 13 - shown * target - (shown - 1) + 1;
        const int y = c.rect.center().y() - target / 2;
        for (int i : c.offered) {
            if (i >= 0 && i < n) out[i] = QRect(x, y, target, target);
            x += target + 1;
        }
        return out;
    }
    const int sep = c.metrics.horizontalAdvance(kSeparator) - 4;
    const int total = shown * target + (shown - 1) * sep;
    int x = c.rect.center().x() - total / 2;
    const int y = c.rect.center().y() - target / 2;
    for (int i : c.offered) {
        if (i >= 0 && i < n) out[i] = QRect(x, y, target, target);
        x += target + sep;
    }
    return out;
}

void paintActions(QPainter* p, const CellView& c) {
    const QList<QRect> targets = actionTargets(c);
    const int side = actionIconOf(c);
    if (c.column.text) {
        const int end =
            c.offered.isEmpty() ? c.rect.right() - 6 : targets.value(c.offered.first()).left() + 2;
        const QRect box(c.rect.left() + 13, c.rect.top() - 1, qMax(0, end - c.rect.left() - 13),
                        c.rect.height());
        p->save();
        // The font as given, nothing of it taken from the table's.
        QFont font = c.column.leadingFont;
        font.setResolveMask(QFont::AllPropertiesResolved);
        p->setFont(font);
        if (c.column.leadingColor.isValid()) p->setPen(c.column.leadingColor);
        p->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(c.text, Qt::ElideRight, box.width()));
        p->restore();
    }
    for (int k = 0; k < c.offered.size(); ++k) {
        const QRect t = targets.value(c.offered.at(k));
        if (t.isEmpty()) continue;
        p->drawPixmap(t.center().x() - side / 2 + 1, t.center().y() - side / 2 + 1,
                      c.icons.value(c.offered.at(k)));
        if (c.column.text || k + 1 >= c.offered.size()) continue;
        const QRect next = targets.value(c.offered.at(k + 1));
        p->drawText(
            QRect(t.right() + 1, c.rect.top(), next.left() - t.right() - 1, c.rect.height()),
            Qt::AlignCenter, kSeparator);
    }
    paintFocus(p, c);
}

QRect boxIn(const CellView& c) {
    const int x =
        c.column.align & Qt::AlignLeft ? c.rect.left() + kPad : c.rect.center().x() - kBox / 2 + 1;
    return {x, c.rect.center().y() - kBox / 2 + 1, kBox, kBox};
}

// The box and a margin around it, so that a near miss still counts.
QList<QRect> checkTargets(const CellView& c) {
    if (!c.checked) return {};
    return {boxIn(c).adjusted(-5, -5, 5, 5)};
}

void paintCheck(QPainter* p, const CellView& c) {
    if (!c.checked) return;
    const bool active = c.hovered == 0 || c.pressed == 0 || c.focused;
    const QColor rest = c.column.boxColor.isValid() ? c.column.boxColor : theme::red;
    const QColor hot = c.column.activeColor.isValid() ? c.column.activeColor : theme::blue;
    const QColor color = active ? hot : rest;
    const QRectF box = QRectF(boxIn(c)).adjusted(1, 1, -1, -1);
    p->setRenderHint(QPainter::Antialiasing);
    if (*c.checked) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawRoundedRect(box.adjusted(-1, -1, 1, 1), 2, 2);
        QPainterPath mark;
        mark.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
        mark.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.28);
        p->setPen(QPen(theme::white, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(mark);
    } else {
        p->setPen(QPen(color, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box, 2, 2);
    }
}

QRect fieldIn(const CellView& c) { return c.rect.adjusted(6, 5, -6, -5); }

QList<QRect> inputTargets(const CellView& c) {
    if (!c.hasInput) return {};
    return {fieldIn(c)};
}

std::optional<CellIcon> trailingOf(const CellView& c) {
    return c.column.trailingIcon ? c.column.trailingIcon(c.text) : std::nullopt;
}

void paintInput(QPainter* p, const CellView& c) {
    if (!c.hasInput) return;
    const QRect field = fieldIn(c);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(c.focused || c.hovered == 0 ? theme::blue : theme::grey, 1));
    p->setBrush(theme::white);
    p->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    int right = field.right() - kPad;
    if (const auto icon = trailingOf(c)) {
        right -= kInputIcon;
        p->drawPixmap(right, field.center().y() - kInputIcon / 2 + 1,
                      cachedIcon(*icon, kInputIcon));
        right -= 4;
    }
    const QRect box(field.left() + kPad, field.top(), qMax(0, right - field.left() - kPad),
                    field.height());
    p->setPen(textColor());
    p->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                c.metrics.elidedText(c.text, Qt::ElideRight, box.width()));
}

constexpr int kMarkIcon = 16;

// The drawn extent of a mark: its symbol, a gap and its text, centred as the column says.
QRect markRect(const CellView& c) {
    const QRect room = c.rect.adjusted(kPad, 6, -kPad, -6);
    // A few pixels spare: the painter's font may measure a little wider than the table's.
    const int textWidth =
        qMin(c.metrics.horizontalAdvance(c.media.text) + 4, qMax(0, room.width() - kMarkIcon - 12));
    const QSize size(kMarkIcon + 4 + textWidth + 8, room.height());
    return QStyle::alignedRect(Qt::LeftToRight, c.column.align | Qt::AlignVCenter, size, room);
}

QList<QRect> mediaTargets(const CellView& c) {
    if (c.media.kind != CellMedia::Kind::Mark || !c.column.onActivate) return {};
    return {markRect(c)};
}

void paintMedia(QPainter* p, const CellView& c) {
    const CellMedia& m = c.media;
    switch (m.kind) {
        case CellMedia::Kind::Text: {
            const QRect box = c.rect.adjusted(kPad, 0, -kPad, 0);
            p->drawText(box, alignFlags(c.column.align),
                        c.metrics.elidedText(m.text, Qt::ElideRight, box.width()));
            break;
        }
        case CellMedia::Kind::Image: {
            if (m.image.isNull()) break;
            const QRect room = c.rect.adjusted(4, 4, -4, -4);
            const QSize size = m.image.deviceIndependentSize().toSize().scaled(
                room.size().boundedTo(m.image.deviceIndependentSize().toSize()),
                Qt::KeepAspectRatio);
            const QRect target =
                QStyle::alignedRect(Qt::LeftToRight, c.column.align | Qt::AlignVCenter, size, room);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawPixmap(target, m.image);
            break;
        }
        case CellMedia::Kind::Spinner: {
            const int s = m.spinnerSize;
            const QRect box =
                QStyle::alignedRect(Qt::LeftToRight, c.column.align | Qt::AlignVCenter, QSize(s, s),
                                    c.rect.adjusted(kPad, 0, -kPad, 0));
            QList<QColor> colors = m.spinnerColors;
            if (colors.size() != 5) colors = QList<QColor>(5, theme::blue);
            WaveSpinner::paintBars(p, box, c.ms, colors);
            break;
        }
        case CellMedia::Kind::Mark: {
            const QRect box = markRect(c);
            const bool hot = c.hovered == 0 || c.pressed == 0;
            if (hot && c.column.onActivate) {
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(theme::lightGrey);
                p->drawRoundedRect(box, 4, 4);
            }
            const QRect inner = box.adjusted(4, 0, -4, 0);
            p->drawPixmap(inner.left(), inner.center().y() - kMarkIcon / 2 + 1,
                          cachedIcon(m.icon, kMarkIcon));
            const QRect text = inner.adjusted(kMarkIcon + 4, 0, 0, 0);
            p->setPen(m.icon.color);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(m.text, Qt::ElideRight, text.width()));
            if (c.column.onActivate) paintFocus(p, c);
            break;
        }
    }
}

}  // namespace

const CellKind& cellKind(TableColumn::Kind kind) {
    static const CellKind text{paintText, noTargets, kActionIcon};
    static const CellKind button{paintButton, buttonTargets, kButtonIcon};
    static const CellKind actions{paintActions, actionTargets, kActionIcon};
    static const CellKind check{paintCheck, checkTargets, kActionIcon};
    static const CellKind input{paintInput, inputTargets, kInputIcon};
    static const CellKind media{paintMedia, mediaTargets, kActionIcon};
    switch (kind) {
        case TableColumn::Kind::Text:
            return text;
        case TableColumn::Kind::Button:
            return button;
        case TableColumn::Kind::Actions:
            return actions;
        case TableColumn::Kind::Check:
            return check;
        case TableColumn::Kind::Input:
            return input;
        case TableColumn::Kind::Media:
            return media;
    }
    return text;
}

QRect editorRect(const CellView& c) {
    const QRect field = fieldIn(c).adjusted(1, 1, -1, -1);
    const int iconRoom = trailingOf(c) ? kInputIcon + kPad : 0;
    return field.adjusted(0, 0, -iconRoom, 0);
}

QColor borderColor() { return {0xbd, 0xbd, 0xbd}; }
QColor textColor() { return {0x21, 0x21, 0x21}; }

}  // namespace cells
