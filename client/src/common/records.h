#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "common/json_util.h"

// Shape checks for server records. A request method throws WrongShape (inside api::whenOk)
// when an answer cannot be shown, so that it reports its failure and keeps what it had.
namespace records {

struct WrongShape : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void requireRecord(const Json& value) {
    if (!value.is_object()) throw WrongShape("a record was expected");
}

// A list whose every element is a record.
inline void requireRecordList(const Json& value) {
    if (!value.is_array()) throw WrongShape("a list was expected");
    for (const Json& element : value) requireRecord(element);
}

// record["id"] when it is a JSON integer.
inline std::optional<qint64> integerId(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find("id");
    if (it == record.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// record[key] when it is a JSON string.
inline std::optional<QString> stringOf(const Json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return json::fromStd(it->get_ref<const std::string&>());
}

// record[key] of every record of a list, in order, when each is a JSON string.
inline QStringList textsOf(const Json& list, const char* key) {
    QStringList out;
    for (const Json& record : list) {
        const auto text = stringOf(record, key);
        if (!text) throw WrongShape("a text was expected");
        out.append(*text);
    }
    return out;
}

}  // namespace records
