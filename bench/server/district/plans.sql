-- The attempt counters' and the tokens' statements at 20,000 rows, as the server kept
-- them before (prepared, planned generically after five runs on a nearly empty,
-- analysed table) and as it runs them now (planned for their values at each run).
--
--   scripts/with-postgres bash -c 'psql -X -q "$SORVANE_TEST_POSTGRES_URL" \
--     -f bench/server/district/plans.sql' | grep -E '==|Scan|Planning|Execution'
--
-- The statements are the server's (src/store/limits.cpp, src/store/tokens.cpp) with
-- the values a check-in binds; the tables as migrations 4 and 1 create them.
CREATE TABLE attempt_limits (limit_key TEXT NOT NULL PRIMARY KEY, window_start BIGINT NOT NULL, attempts BIGINT NOT NULL);
CREATE INDEX attempt_limits_window ON attempt_limits (window_start);
CREATE TABLE api_tokens (token_hash TEXT PRIMARY KEY, created_at BIGINT NOT NULL, last_used_at BIGINT NOT NULL);
CREATE INDEX api_tokens_last_used ON api_tokens (last_used_at);
-- A school's server between exams: a few rows, and statistics of them.
INSERT INTO attempt_limits SELECT 'checkexam:' || md5(g::text), 1800000000, 0 FROM generate_series(1, 3) g;
INSERT INTO api_tokens SELECT md5(g::text), 1800000000, 1800000000 FROM generate_series(1, 3) g;
ANALYZE attempt_limits;
ANALYZE api_tokens;
PREPARE take(bigint, bigint, bigint, text, bigint, bigint) AS UPDATE attempt_limits SET attempts = CASE WHEN window_start <= $1 THEN 1 ELSE attempts + 1 END, window_start = CASE WHEN window_start <= $2 THEN $3 ELSE window_start END WHERE limit_key = $4 AND (window_start <= $5 OR attempts < $6);
PREPARE give_back(text) AS UPDATE attempt_limits SET attempts = attempts - 1 WHERE limit_key = $1 AND attempts > 0;
PREPARE delete_idle(bigint) AS DELETE FROM api_tokens WHERE last_used_at < $1;
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10); EXECUTE give_back('checkexam:' || md5('2')); EXECUTE delete_idle(1799956800);
-- The exam's arrivals; no statistics taken since.
INSERT INTO attempt_limits SELECT 'checkexam:x' || md5(g::text), 1800000000, 0 FROM generate_series(1, 20000) g;
INSERT INTO api_tokens SELECT 'x' || md5(g::text), 1800000000, 1800000000 FROM generate_series(1, 20000) g;
\echo == kept plans, 20,000 rows
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10);
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE give_back('checkexam:' || md5('2'));
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE delete_idle(1799956800);
\echo == planned for the values at each run, 20,000 rows
SET plan_cache_mode = force_custom_plan;
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE take(1799999940, 1799999940, 1800000000, 'checkexam:' || md5('2'), 1799999940, 10);
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE give_back('checkexam:' || md5('2'));
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE delete_idle(1799956800);
