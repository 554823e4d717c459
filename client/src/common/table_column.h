#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>

#include "common/json_util.h"

// How a screen describes one column of a DataTable.
//
// A column is one of a few cell kinds, each made by a factory below. Every cell is painted
// from the row's record and from what the screen's functions answer for it; no cell is a
// widget, except the one text input a user is typing into. The table never changes a
// record: a click or an edit reaches the screen through the column's handler, the screen
// updates its own state (or asks the server) and calls DataTable::refresh() or
// setRecords() to have the cells drawn again.
//
//   Kind     factory                                shows                   and reports
//   Text     plain(header, text)                    text(record)            nothing
//   Button   button(header, text, icon, onPress)    text, icon, light grey  onActivate(record, 0)
//   Actions  actions(icons, onAction)               icons, " | " between    onActivate(record, i)
//   Check    check(header, checked, onToggle)       a check box or nothing  onToggle(record, value)
//   Input    input(header, value, rules, onCommit)  an input or nothing     onCommit(record, text)
//   Media    media(header, content)                 text, image or spinner  nothing
//
// `header` is the English header text (translated when drawn), nullptr for an empty header.
//
// Check box: `checked` answers the box's value for a record, or std::nullopt for a cell
// without a box (it paints empty). A click on the box, or Space while the cell is the
// current one, runs `onToggle` with the opposite value; the box shows that value only once
// the screen's state says so (refresh()).
//
// Text input: `value` answers the input's text for a record, or std::nullopt for a cell
// without an input. A click on the input (or F2 or a typed key on the current cell) opens
// an editor that accepts only what `rules` allow; every change of its text, key by
// key, runs `onCommit` with the whole text, the empty text included. What was typed stays
// shown until the next refresh() or setRecords(), which show `value` again.
//
// A table with a check or input column takes keyboard focus; arrows and Tab move the
// current cell.
//
// Media: `content` answers a CellMedia per record: a text, an image scaled into the cell
// (DataTable::setRowHeight() makes room for taller pictures), a small wave spinner that
// animates for as long as it is on screen, or a mark (a symbol and a short text in the
// symbol's colour). A mark is a click target when the column has an action (withAction):
// a click runs `onActivate(record, 0)`.
//
// Actions: withOffered() lets a row offer only some of the column's icons (an exam room's
// delete and edit while it is open, its duplicate after), and withLeadingText() puts a
// text before the icons, which then stand at the cell's end (an exam code with its copy
// icon). The action's index is its icon's index in `icons` whatever a row offers, and a
// screen reader reads the leading text as the cell's text.
//
// Header button: withHeaderButton() puts a button (icon and text, answered anew at every
// redraw) in the column's header cell, such as the list button of the attendance and score
// tables; a click on it runs `onHeaderPress`.
//
// Handlers run with a copy of the row's record, valid for the call; they may replace the
// table's records.
//
// Example, the attendance screen's check box column and the activity screen's two-digit
// score column (checkBoxField and textFieldScore answer std::nullopt for a row without a
// box or an input, such as every row before the day's list is generated):
//   TableColumn::check(
//       "Check Name", [this](const Json& r) { return checkBoxField(r); },
//       [this](const Json& r, bool value) { markAbsent(r, value); });
//   TableColumn::input(
//       "Score", [this](const Json& r) { return textFieldScore(r); }, InputRules::digits(2),
//       [this](const Json& r, const QString& text) { editInputScore(text, r); });

// One symbol of a table cell: a Material Icons ligature in a colour.
struct CellIcon {
    QString name;
    QColor color;
    // What the symbol does, as a screen reader names it (English text, translated in the
    // context "action" when read); none: the symbol only decorates.
    const char* label = nullptr;
};

// What a text input cell accepts.
struct InputRules {
    int maxLength = 0;  // 0: no limit
    bool digitsOnly = false;
    static InputRules digits(int maxLength) { return {maxLength, true}; }
    // Whether `text` may stand in the input.
    bool accepts(const QString& text) const;
};

// The content of a media cell.
struct CellMedia {
    enum class Kind { Text, Image, Spinner, Mark };
    Kind kind = Kind::Text;
    QString text;
    QPixmap image;
    int spinnerSize = 10;
    QList<QColor> spinnerColors;  // five bar colours; empty: all blue
    CellIcon icon;                // Mark

    static CellMedia textOf(QString text) { return {Kind::Text, std::move(text), {}, 10, {}, {}}; }
    static CellMedia imageOf(QPixmap image) {
        return {Kind::Image, {}, std::move(image), 10, {}, {}};
    }
    static CellMedia spinner(int size = 10, QList<QColor> colors = {}) {
        return {Kind::Spinner, {}, {}, size, std::move(colors), {}};
    }
    static CellMedia mark(CellIcon icon, QString text) {
        return {Kind::Mark, std::move(text), {}, 10, {}, std::move(icon)};
    }
};

// The button of a header cell as it stands now.
struct HeaderButton {
    CellIcon icon;
    const char* textKey = nullptr;  // English text
};

struct TableColumn {
    enum class Kind { Text, Button, Actions, Check, Input, Media };
    // The index of the action within the cell: 0 for a button, i for the i-th action icon.
    using Handler = std::function<void(const Json& record, int action)>;
    using Toggle = std::function<void(const Json& record, bool checked)>;
    using Commit = std::function<void(const Json& record, const QString& text)>;

    Kind kind = Kind::Text;
    const char* headerKey = nullptr;      // English header text; nullptr leaves the header empty
    const char* headerContext = nullptr;  // the meaning of a header key used for two things
    QColor headerColor;                   // the header cell's ground; invalid: light blue
    Qt::Alignment align = Qt::AlignLeft;
    std::function<QString(const Json& record)> text;  // Text, Button, Actions (leading)
    QList<CellIcon> icons;                            // Button (one), Actions
    Handler onActivate;                               // Button, Actions, Media marks

    std::function<std::optional<bool>(const Json& record)> checked;  // Check
    QColor boxColor;     // Check: the box at rest; invalid: red
    QColor activeColor;  // Check: pressed, hovered or focused; invalid: blue
    Toggle onToggle;

    std::function<std::optional<QString>(const Json& record)> value;  // Input
    InputRules rules;
    // Input: the symbol at the input's end for its current text; std::nullopt for none.
    std::function<std::optional<CellIcon>(const QString& text)> trailingIcon;
    // Button: the icon before the text instead of after it, and its size in pixels (0: the
    // kind's own).
    bool iconBeforeText = false;
    int iconPixels = 0;
    Commit onCommit;

    std::function<CellMedia(const Json& record)> content;  // Media

    // Actions: the icons a row offers, as indices into `icons`; unset: all of them.
    std::function<QList<int>(const Json& record)> offered;
    // Actions: the text before the icons (`text`), in its own font and colour.
    QFont leadingFont;
    QColor leadingColor;

    std::function<HeaderButton()> headerButton;
    std::function<void()> onHeaderPress;

    static TableColumn plain(const char* headerKey, std::function<QString(const Json&)> text,
                             Qt::Alignment align = Qt::AlignLeft);
    static TableColumn button(const char* headerKey, std::function<QString(const Json&)> text,
                              CellIcon icon, Handler onPress);
    static TableColumn actions(QList<CellIcon> icons, Handler onAction);
    static TableColumn check(const char* headerKey,
                             std::function<std::optional<bool>(const Json&)> checked,
                             Toggle onToggle);
    static TableColumn input(const char* headerKey,
                             std::function<std::optional<QString>(const Json&)> value,
                             InputRules rules, Commit onCommit);
    static TableColumn media(const char* headerKey, std::function<CellMedia(const Json&)> content,
                             Qt::Alignment align = Qt::AlignCenter);

    // Chainable settings for the less common cases.
    // The header key as meant here: its translation for `context` ("Score class room" as
    // a weight), where the same key means something else on another screen.
    TableColumn& withHeaderContext(const char* context) {
        headerContext = context;
        return *this;
    }
    TableColumn& withHeaderColor(QColor color) {
        headerColor = std::move(color);
        return *this;
    }
    TableColumn& withHeaderButton(std::function<HeaderButton()> button,
                                  std::function<void()> onPress) {
        headerButton = std::move(button);
        onHeaderPress = std::move(onPress);
        return *this;
    }
    TableColumn& withTrailingIcon(std::function<std::optional<CellIcon>(const QString&)> icon) {
        trailingIcon = std::move(icon);
        return *this;
    }
    // Button: the icon before the text, `points` large.
    TableColumn& withLeadingIcon(qreal points);
    TableColumn& withOffered(std::function<QList<int>(const Json&)> icons) {
        offered = std::move(icons);
        return *this;
    }
    TableColumn& withLeadingText(std::function<QString(const Json&)> leading, QFont font,
                                 QColor color) {
        text = std::move(leading);
        leadingFont = std::move(font);
        leadingColor = std::move(color);
        return *this;
    }
    // Media: what a click on a mark cell does.
    TableColumn& withAction(Handler onMark) {
        onActivate = std::move(onMark);
        return *this;
    }
};

// The text of record[key] as shown in a table: any JSON type in its text form, a missing
// key as "null".
QString cellValue(const Json& record, const char* key);
