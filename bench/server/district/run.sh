#!/usr/bin/env bash
# The district's exam day on PostgreSQL: a district of teachers and their classes,
# then STUDENTS students of one exam room checking in and answering at once, on a
# database whose statistics were taken before the exam (as autovacuum leaves them
# on a school's server, where the attempt counters are pruned to nearly nothing
# every 30 s). Prints checkexam and answerquestion p50/p99, lost and wrong answers,
# and the sequential scans PostgreSQL counted per table during the exam.
#
#   bench/server/district/run.sh
#   BEFORE_SERVER=/path/to/older/sorvane-server bench/server/district/run.sh
#
# With BEFORE_SERVER the same district and exam run against that binary too,
# rounds alternating (before, this, before, this ...), each on a freshly
# generated database. Knobs, with their defaults:
#   STUDENTS=20000 DISTRICT="--teachers 100" ROUNDS=1
#   SERVER_ARGS="--threads 2" EXAMDAY_ARGS="" PORT=18690
# Exits non-zero when an answer was lost or stored wrong.
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
if [ -z "${SORVANE_TEST_POSTGRES_URL:-}" ]; then
  exec "$root/scripts/with-postgres" "$0" "$@"
fi
command -v psql >/dev/null || { echo "district/run.sh: needs psql (postgresql-client)" >&2; exit 2; }

build=${BUILD:-$root/build/bench}
students=${STUDENTS:-20000}
district=${DISTRICT:-"--teachers 100"}
rounds=${ROUNDS:-1}
server_args=${SERVER_ARGS:-"--threads 2"}
examday_args=${EXAMDAY_ARGS:-}
port=${PORT:-18690}
before=${BEFORE_SERVER:-}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server sorvane-bench-gen sorvane-bench-examday >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-district.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"

url="postgresql:$SORVANE_TEST_POSTGRES_URL"
pg() { psql -X -q -v ON_ERROR_STOP=1 -At "$SORVANE_TEST_POSTGRES_URL" "$@"; }
results=$build/bench-results
mkdir -p "$results"

# The server's sessions hand their counts to the statistics when they end.
wait_for_sessions_to_end() {
  for _ in $(seq 200); do
    [ "$(pg -c "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()
                 AND pid <> pg_backend_pid() AND backend_type = 'client backend'")" = 0 ] && return 0
    sleep 0.1
  done
  echo "the server's database sessions did not end" >&2
  return 1
}

run_one() {  # label server-binary round
  local label=$1 binary=$2 round=$3 out
  out="$results/district-$label-$round.txt"
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-gen" --database "$url" --fixtures "$work/fixtures" --reset \
    $district --exam-day-students "$students" 2>>"$results/district-gen.log"
  # The school's server before the exam: statistics taken, counters pruned away.
  pg -c "DELETE FROM attempt_limits" -c "ANALYZE" -c "SELECT pg_stat_reset()" >/dev/null
  # shellcheck disable=SC2086
  "$binary" --listen "127.0.0.1:$port" --database "$url" $server_args \
    2>"$results/district-access-$label.log" &
  server_pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "== district exam day, $label server ($binary), round $round, PostgreSQL, $(nproc) cores," \
    "$(date -u +%Y-%m-%dT%H:%MZ), load $(cut -d' ' -f1-3 /proc/loadavg), district $district," \
    "$students exam students, server $server_args" >"$out"
  local status=0
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-examday" --url "http://127.0.0.1:$port" \
    --fixtures "$work/fixtures" --database "$url" --students "$students" $examday_args \
    >>"$out" || status=1
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  wait_for_sessions_to_end
  {
    echo "scans during the exam (pg_stat_user_tables; the load client's final check of"
    echo "the stored answers included):"
    printf '%-18s %10s %14s %10s\n' table seq_scan seq_tup_read idx_scan
    pg -F ' ' -c "SELECT relname, seq_scan, seq_tup_read, COALESCE(idx_scan, 0)
                    FROM pg_stat_user_tables WHERE seq_scan > 0 OR relname IN
                    ('attempt_limits', 'api_tokens') ORDER BY seq_tup_read DESC, relname" |
      while read -r name scans read byindex; do
        printf '%-18s %10s %14s %10s\n' "$name" "$scans" "$read" "$byindex"
      done
    echo "rows afterwards: attempt_limits $(pg -c "SELECT count(*) FROM attempt_limits")," \
      "api_tokens $(pg -c "SELECT count(*) FROM api_tokens")"
  } >>"$out"
  cat "$out"
  summary "$label" "$out" >>"$work/summary"
  return $status
}

# One Markdown row of a run's figures.
summary() {  # label file
  awk -v label="$1" '
    $1 == "checkexam" { check = $3 " / " $4 }
    $1 == "answerquestion" { answer = $3 " / " $4 }
    /^lost answers:/ { lost = $3 }
    /^wrong answers:/ { wrong = $3 }
    /^errors \(not 200\):/ { errors = $4 }
    $1 == "attempt_limits" { limits = $2 " (" $3 " rows)" }
    $1 == "api_tokens" { tokens = $2 " (" $3 " rows)" }
    END { printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", label, check, answer, lost, wrong,
          errors, limits, tokens }' "$2"
}

status=0
for round in $(seq "$rounds"); do
  if [ -n "$before" ]; then run_one before "$before" "$round" || status=1; fi
  run_one this "$build/server/sorvane-server" "$round" || status=1
done
echo
echo "| server | checkexam p50 / p99 ms | answerquestion p50 / p99 ms | lost | wrong | not 200 | attempt_limits seq scans (rows read) | api_tokens seq scans (rows read) |"
echo "|---|---|---|---:|---:|---:|---|---|"
cat "$work/summary"
exit $status
