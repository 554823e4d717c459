#include "store/limits.hpp"

#include <algorithm>

#include "store/database.hpp"

namespace sorvane::store {

using soci::into;
using soci::use;

// The counters' table grows from nothing as logins and check-ins arrive (one
// row per token and address), so its statements are planned at each run.
Taken takeAttempt(soci::session& sql, const AttemptLimit& limit, long long now) {
    long long zero = 0;
    run(sql,
        "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES (:k, :now, :zero)"
        " ON CONFLICT (limit_key) DO NOTHING",
        use(limit.key), use(now), use(zero));
    // A window that has ended starts again at this attempt. Both databases
    // check the condition against the row as it is when the update takes
    // its lock, so the count cannot be passed by racing it.
    const long long ended = now - limit.windowSeconds;
    Query update(sql,
                 PlannedEachRun{
                     "UPDATE attempt_limits SET"
                     " attempts = CASE WHEN window_start <= :e1 THEN 1 ELSE attempts + 1 END,"
                     " window_start = CASE WHEN window_start <= :e2 THEN :now ELSE window_start END"
                     " WHERE limit_key = :k AND (window_start <= :e3 OR attempts < :limit)"},
                 use(ended), use(ended), use(now), use(limit.key), use(ended), use(limit.limit));
    update.execute(true);
    if (update.affectedRows() > 0) return {true, 0};
    long long started = now;
    run(sql, PlannedEachRun{"SELECT window_start FROM attempt_limits WHERE limit_key = :k"},
        use(limit.key), into(started));
    return {false, std::max(1LL, started + limit.windowSeconds - now)};
}

void giveBackAttempt(soci::session& sql, const std::string& key) {
    run(sql,
        PlannedEachRun{"UPDATE attempt_limits SET attempts = attempts - 1 WHERE limit_key = :k AND "
                       "attempts > 0"},
        use(key));
}

bool attemptsLeft(soci::session& sql, const AttemptLimit& first, const AttemptLimit& second,
                  long long now) {
    std::string key;
    long long windowStart = 0, attempts = 0;
    Query st(sql,
             "SELECT limit_key, window_start, attempts FROM attempt_limits"
             " WHERE limit_key = :k1 OR limit_key = :k2",
             use(first.key), use(second.key), into(key), into(windowStart), into(attempts));
    st.execute();
    bool left = true;
    while (st.fetch()) {
        for (const AttemptLimit* limit : {&first, &second}) {
            if (limit->key != key) continue;
            const bool ended = windowStart <= now - limit->windowSeconds;
            if (!ended && attempts >= limit->limit) left = false;
        }
    }
    return left;
}

void takeAndGiveBack(soci::session& sql, const AttemptLimit& limit, long long now) {
    const long long ended = now - limit.windowSeconds;
    long long zero = 0;
    run(sql,
        "INSERT INTO attempt_limits (limit_key, window_start, attempts) VALUES (:k, :now, :zero)"
        " ON CONFLICT (limit_key) DO UPDATE SET"
        " attempts = CASE WHEN attempt_limits.window_start <= :e1 THEN 0"
        " ELSE attempt_limits.attempts END,"
        " window_start = CASE WHEN attempt_limits.window_start <= :e2"
        " THEN excluded.window_start ELSE attempt_limits.window_start END",
        use(limit.key), use(now), use(zero), use(ended), use(ended));
}

void forgetAttempts(soci::session& sql, const std::string& key) {
    run(sql, PlannedEachRun{"DELETE FROM attempt_limits WHERE limit_key = :k"}, use(key));
}

void pruneAttempts(soci::session& sql, long long before) {
    run(sql, PlannedEachRun{"DELETE FROM attempt_limits WHERE window_start < :t"}, use(before));
}

}  // namespace sorvane::store
