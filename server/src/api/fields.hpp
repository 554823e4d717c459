#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "api/action.hpp"
#include "http/form.hpp"

namespace sorvane::api {

// Longest texts stored, in characters: names and codes, and the texts of
// questions and their answers.
constexpr std::size_t kMaxShortText = 200;
constexpr std::size_t kMaxLongText = 10'000;

// A text field that must hold something besides blanks; refused with 422
// "The <label> is empty." otherwise, and with 400 when it is longer than
// `maxCharacters`. Returned as sent.
std::string requireText(const ActionContext& ctx, std::string_view field, std::string_view label,
                        std::size_t maxCharacters = kMaxShortText);
// 400 "The <label> is too long ..." when the text has more characters than that.
void limitLength(std::string_view text, std::string_view label, std::size_t maxCharacters);

// An id field that must hold a whole number; 422 when missing or not a number.
long long requireId(const ActionContext& ctx, std::string_view field, std::string_view label);
std::optional<long long> optionalId(const ActionContext& ctx, std::string_view field,
                                    std::string_view label);

// The text without the blanks around it.
std::string_view trimmed(std::string_view text);

using http::parseInteger;

}  // namespace sorvane::api
