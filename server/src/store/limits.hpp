#pragma once

#include <string>

#include <soci/soci.h>

namespace sorvane::store {

// A limit of `limit` attempts per `windowSeconds` under one key (for example
// a user name and an address).
struct AttemptLimit {
    std::string key;
    long long limit = 0;
    long long windowSeconds = 60;
};

// Seconds until the key's window ends and attempts are free again; 0 when
// one was taken.
struct Taken {
    bool allowed = false;
    long long retryAfter = 0;
};

// Counts one attempt unless the limit is already reached, in one statement:
// concurrent attempts cannot all pass a count taken before any of them is
// recorded.
Taken takeAttempt(soci::session& sql, const AttemptLimit& limit, long long now);
// Hands back one attempt taken earlier (it turned out to be a success).
void giveBackAttempt(soci::session& sql, const std::string& key);
// Whether takeAttempt would take one under each of the two limits now; reads
// only (both in one statement).
bool attemptsLeft(soci::session& sql, const AttemptLimit& first, const AttemptLimit& second,
                  long long now);
// What takeAttempt then giveBackAttempt leave of the key, in one statement: a
// window that has ended starts again at `now` with no attempts, a running one
// keeps its count. For a success checked with attemptsLeft.
void takeAndGiveBack(soci::session& sql, const AttemptLimit& limit, long long now);
// Forgets every attempt under the key.
void forgetAttempts(soci::session& sql, const std::string& key);
// Removes counters whose window began before `before`.
void pruneAttempts(soci::session& sql, long long before);

}  // namespace sorvane::store
