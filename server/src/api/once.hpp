#pragma once

#include <string>
#include <string_view>

#include "api/action.hpp"

namespace sorvane::api {

// How long an answer is kept for a repeat of its request.
constexpr long long kKeptAnswerSeconds = 24 * 60 * 60;

// True when `key` may be used as an Idempotency-Key: 1 to 255 visible ASCII characters.
bool isIdempotencyKey(std::string_view key);

// Runs a record-creating action once per token and key. The action and the
// key's row commit in one transaction; a repeat (also one racing the first,
// or one after a server restart) gets the kept answer and creates nothing.
// A refused first request keeps nothing, so that its repeat is tried anew.
// A repeat passes the token checks the first request passed: after a logout,
// an idle expiry or a re-binding it is refused as the action itself would be.
http::Response runOnce(ActionContext& ctx, const std::string& name, const std::string& key,
                       const Action& action);

}  // namespace sorvane::api
