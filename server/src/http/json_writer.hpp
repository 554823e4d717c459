#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::http {

// Writes JSON text straight into one string, for the answers sent most
// often (lists of records): building an ordered_json tree first cost more
// than reading the rows. Commas are placed by the writer; keys and values
// must alternate inside objects, which the caller keeps to. Text that is not
// UTF-8 is written with U+FFFD in place of each bad byte, as an answer must
// still go out.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(long long number);
    JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // key(name).value(v) in one call.
    template <typename T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    const std::string& text() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    void beforeValue();
    void writeString(std::string_view text);

    std::string m_out;
    // One entry per open object or array: true until its first element.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

}  // namespace sorvane::http
