#include "api/fields.hpp"

namespace sorvane::api {

std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\r\n";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

void limitLength(std::string_view text, std::string_view label, std::size_t maxCharacters) {
    if (text.size() <= maxCharacters) return;  // a character takes at least one byte
    // UTF-8: every byte but the continuation bytes starts a character.
    std::size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    if (characters > maxCharacters) {
        throw http::ApiError(400, "The " + std::string(label) + " is too long (at most " +
                                      std::to_string(maxCharacters) + " characters).");
    }
}

std::string requireText(const ActionContext& ctx, std::string_view field, std::string_view label,
                        std::size_t maxCharacters) {
    const std::string* value = ctx.form.text(field);
    if (!value || trimmed(*value).empty()) {
        throw http::ApiError(422, "The " + std::string(label) + " is empty.", "empty_field");
    }
    limitLength(*value, label, maxCharacters);
    return *value;
}

std::optional<long long> optionalId(const ActionContext& ctx, std::string_view field,
                                    std::string_view label) {
    const std::string* value = ctx.form.text(field);
    if (!value || trimmed(*value).empty()) return std::nullopt;
    auto id = parseInteger(*value);
    if (!id)
        throw http::ApiError(422, "The " + std::string(label) + " is not a valid number.",
                             "not_a_number");
    return id;
}

long long requireId(const ActionContext& ctx, std::string_view field, std::string_view label) {
    auto id = optionalId(ctx, field, label);
    if (!id)
        throw http::ApiError(422, "The " + std::string(label) + " is missing.", "missing_field");
    return *id;
}

}  // namespace sorvane::api
