#include "common/json_util.h"

namespace json {

QString textOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return QStringLiteral("null");
        case Json::value_t::string:
            return fromStd(value.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        case Json::value_t::number_integer:
            return QString::number(value.get<qint64>());
        case Json::value_t::number_unsigned:
            return QString::number(value.get<quint64>());
        default:
            return fromStd(value.dump());
    }
}

bool isFlag(const Json& value) {
    return (value.is_number_integer() || value.is_number_unsigned()) && value.get<qint64>() == 1;
}

std::optional<Json> lookupId(const Json& list, const char* key, const QString& name) {
    std::optional<Json> found;
    if (!list.is_array()) throw Json::type_error::create(302, "list expected", &list);
    for (const auto& record : list) {
        if (stringAt(record, key) == name) found = record.at("id");
    }
    return found;
}

std::optional<qint64> normaliseId(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<qint64>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.empty()) return std::nullopt;
        std::size_t start = (s[0] == '-') ? 1 : 0;
        if (start == s.size()) return std::nullopt;
        for (std::size_t i = start; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
        }
        bool ok = false;
        const qint64 n = QString::fromStdString(s).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

qint64 toInt(const Json& value) {
    if (auto n = normaliseId(value)) return *n;
    throw Json::type_error::create(302, "integer expected, got " + value.dump(), &value);
}

QString stringAt(const Json& obj, const char* key) {
    return fromStd(obj.at(key).get_ref<const std::string&>());
}

std::size_t lengthOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>()).size();
    if (value.is_null()) return 0;
    if (value.is_array() || value.is_object()) return value.size();
    return 1;
}

bool isPresent(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return true;
}

}  // namespace json
