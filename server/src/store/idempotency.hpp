#pragma once

#include <optional>
#include <string>

#include <soci/soci.h>

namespace sorvane::store {

// The answer given to the first request under an idempotency key.
struct KeptAnswer {
    std::string action;
    int status = 0;
    std::string contentType;
    std::string body;
};

// Records the key with the answer about to be committed, inside the caller's
// transaction. False when the key is already there: then another request
// under it has committed first (a racing one waits on the key's row until the
// first ends), and the caller's transaction must be rolled back.
bool keepAnswer(soci::session& sql, const std::string& scope, const std::string& key,
                const KeptAnswer& answer, long long now);
std::optional<KeptAnswer> findKeptAnswer(soci::session& sql, const std::string& scope,
                                         const std::string& key);
void forgetAnswersBefore(soci::session& sql, long long createdBefore);

}  // namespace sorvane::store
