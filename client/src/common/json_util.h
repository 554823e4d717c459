#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Server records keep the server's key order and its integer, float and string types.
using Json = nlohmann::ordered_json;

namespace json {

// The text a value is shown as: a string as itself, a number in decimal, a missing
// value as "null".
QString textOf(const Json& value);

// Flags the server sends count only when they equal the number 1 (not the text "1").
bool isFlag(const Json& value);

// Drop-downs hold names: the chosen record is every record whose `key` equals the
// name, the last match winning. Throws json::type_error when a name is not a string.
std::optional<Json> lookupId(const Json& list, const char* key, const QString& name);

// An id that is an integer, or a string of decimal digits, as an integer.
std::optional<qint64> normaliseId(const Json& value);

// Integer value of a JSON integer or of a string of decimal digits; throws otherwise.
qint64 toInt(const Json& value);

// Reads obj[key] as a string; throws json::type_error when it is anything else.
QString stringAt(const Json& obj, const char* key);

// Length used by "a body with more than one element": entries, elements or characters.
std::size_t lengthOf(const Json& value);

// A body counts as present unless it is null or empty text.
bool isPresent(const Json& value);

inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }
inline std::string toStd(const QString& s) { return s.toStdString(); }

}  // namespace json
