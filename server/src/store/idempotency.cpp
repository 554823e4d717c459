#include "store/idempotency.hpp"

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

bool keepAnswer(soci::session& sql, const std::string& scope, const std::string& key,
                const KeptAnswer& answer, long long now) {
    try {
        run(sql,
            "INSERT INTO idempotency_keys (scope, idem_key, action, created_at, status,"
            " content_type, body) VALUES (:s, :k, :a, :now, :st, :ct, :b)",
            use(scope), use(key), use(answer.action), use(now), use(answer.status),
            use(answer.contentType), use(answer.body));
        return true;
    } catch (const soci::soci_error& e) {
        if (isConstraintViolation(e)) return false;
        throw;
    }
}

std::optional<KeptAnswer> findKeptAnswer(soci::session& sql, const std::string& scope,
                                         const std::string& key) {
    KeptAnswer a;
    if (!run(sql,
             "SELECT action, status, content_type, body FROM idempotency_keys"
             " WHERE scope = :s AND idem_key = :k",
             use(scope), use(key), into(a.action), into(a.status), into(a.contentType),
             into(a.body)))
        return std::nullopt;
    return a;
}

void forgetAnswersBefore(soci::session& sql, long long createdBefore) {
    run(sql, "DELETE FROM idempotency_keys WHERE created_at < :t", use(createdBefore));
}

}  // namespace sorvane::store
