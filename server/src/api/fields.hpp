#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/action.hpp"

namespace sorvane::api {

// A text field that must hold something besides blanks; refused with 422
// "The <label> is empty." otherwise. Returned as sent.
std::string requireText(const ActionContext& ctx, std::string_view field, std::string_view label);

// An id field that must hold a whole number; 422 when missing or not a number.
long long requireId(const ActionContext& ctx, std::string_view field, std::string_view label);
std::optional<long long> optionalId(const ActionContext& ctx, std::string_view field,
                                    std::string_view label);

// "12" -> 12; nothing for anything that is not a plain decimal integer.
std::optional<long long> parseInteger(std::string_view text);

}  // namespace sorvane::api
