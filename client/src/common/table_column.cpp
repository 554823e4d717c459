#include "common/table_column.h"

#include "common/icons.h"

bool InputRules::accepts(const QString& text) const {
    if (maxLength > 0 && text.size() > maxLength) return false;
    if (digitsOnly)
        for (const QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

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

TableColumn TableColumn::check(const char* headerKey,
                               std::function<std::optional<bool>(const Json&)> checked,
                               Toggle onToggle) {
    TableColumn c;
    c.kind = Kind::Check;
    c.headerKey = headerKey;
    c.checked = std::move(checked);
    c.onToggle = std::move(onToggle);
    c.align = Qt::AlignCenter;
    return c;
}

TableColumn TableColumn::input(const char* headerKey,
                               std::function<std::optional<QString>(const Json&)> value,
                               InputRules rules, Commit onCommit) {
    TableColumn c;
    c.kind = Kind::Input;
    c.headerKey = headerKey;
    c.value = std::move(value);
    c.rules = rules;
    c.onCommit = std::move(onCommit);
    c.align = Qt::AlignCenter;
    return c;
}

TableColumn TableColumn::media(const char* headerKey, std::function<CellMedia(const Json&)> content,
                               Qt::Alignment align) {
    TableColumn c;
    c.kind = Kind::Media;
    c.headerKey = headerKey;
    c.content = std::move(content);
    c.align = align;
    return c;
}

QString cellValue(const Json& record, const char* key) {
    if (!record.is_object()) return json::textOf(Json());
    const auto it = record.find(key);
    return json::textOf(it == record.end() ? Json() : *it);
}

TableColumn& TableColumn::withLeadingIcon(qreal points) {
    iconBeforeText = true;
    iconPixels = icons::pixelsOf(points);
    return *this;
}
