#!/usr/bin/env bash
# Throughput of the server's actions against its own ceiling (GET /health), with
# wrk, on SQLite and PostgreSQL, at a small and a large district.
#
#   bench/server/run-throughput.sh
#
# Builds a Release tree in build/bench unless BUILD is given. PostgreSQL runs in
# a throw-away cluster (scripts/with-postgres); SORVANE_BENCH_BACKENDS=sqlite
# leaves it out. Other knobs, with their defaults:
#   DURATION=5s REPEAT=3 CONNECTIONS=64 WRK_THREADS=4
#   SERVER_ARGS="--threads 2 --db-connections 16"
#   SMALL="--teachers 20" LARGE="--teachers 200"  (sorvane-bench-gen sizes)
#   SIZES="small large" ACTIONS="listclassroom liststudent ..."
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
backends=${SORVANE_BENCH_BACKENDS:-"sqlite postgres"}
if [[ $backends == *postgres* && -z ${SORVANE_TEST_POSTGRES_URL:-} ]]; then
  exec "$root/scripts/with-postgres" "$0" "$@"
fi

build=${BUILD:-$root/build/bench}
duration=${DURATION:-5s}
repeat=${REPEAT:-3}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-4}
server_args=${SERVER_ARGS:-"--threads 2 --db-connections 16"}
small=${SMALL:-"--teachers 20"}
large=${LARGE:-"--teachers 200"}
sizes=${SIZES:-"small large"}
actions=${ACTIONS:-"listclassroom liststudent listexam studentexam answerquestion sumscoreexam"}
port=${PORT:-18480}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server sorvane-bench-gen >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-bench.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

results=$build/bench-results
mkdir -p "$results"
table=$results/throughput.md

start_server() {
  # The access log goes to a file, as it would in service.
  # shellcheck disable=SC2086
  "$build/server/sorvane-server" --listen "127.0.0.1:$port" --database "$1" $server_args \
    2>"$work/access.log" &
  server_pid=$!
  for _ in $(seq 100); do
    if curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1; then return; fi
    sleep 0.1
  done
  echo "the server did not start" >&2
  cat "$work/access.log" >&2
  exit 1
}

stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# Prints "requests/s p50-ms p99-ms non-2xx" for one route.
measure() {
  local out
  out=$(SORVANE_ACTION=$1 SORVANE_FIXTURES=$work/fixtures wrk -t"$wrk_threads" -c"$connections" \
    -d"$duration" --latency -s "$root/bench/server/wrk/action.lua" "http://127.0.0.1:$port")
  echo "$out" | awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v
    }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    /Non-2xx/ { bad = $NF }
    END { printf "%.0f %.2f %.2f %d\n", rps, p50, p99, bad }'
}

# The run with the median requests/s among the lines given ("rps p50 p99 bad").
median() {
  printf '%s' "$1" | sed '/^$/d' | sort -n -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

{
  echo "Throughput on $(nproc) cores, $(date -u +%Y-%m-%d); wrk -t$wrk_threads -c$connections -d$duration;"
  echo "server $server_args. Each route $repeat times, interleaved; the median run. Ratio: the"
  echo "action's requests/s over the ceiling's (GET /health)."
  echo
  echo "| database | size | action | requests/s | p50 ms | p99 ms | ratio to ceiling | non-2xx |"
  echo "|---|---|---|---:|---:|---:|---:|---:|"
} | tee "$table"

for backend in $backends; do
  if [ "$backend" = sqlite ]; then
    url="sqlite:$work/bench.db"
  else
    url="postgresql:$SORVANE_TEST_POSTGRES_URL"
  fi
  for size in $sizes; do
    gen_args=$small
    [ "$size" = large ] && gen_args=$large
    # shellcheck disable=SC2086
    "$build/bench/server/sorvane-bench-gen" --database "$url" --fixtures "$work/fixtures" --reset \
      $gen_args 2>>"$results/gen.log"
    start_server "$url"
    # The machine may be shared: each route runs $repeat times, rounds
    # interleaved, and the median round counts.
    declare -A runs=()
    for _ in $(seq "$repeat"); do
      for route in health $actions; do runs[$route]+="$(measure "$route")"$'\n'; done
    done
    read -r ceiling c1p50 c1p99 c1bad < <(median "${runs[health]}")
    echo "| $backend | $size | GET /health (ceiling) | $ceiling | $c1p50 | $c1p99 | 1.00 | $c1bad |" | tee -a "$table"
    for action in $actions; do
      read -r rps p50 p99 bad < <(median "${runs[$action]}")
      ratio=$(awk -v a="$rps" -v c="$ceiling" 'BEGIN { printf "%.2f", a / c }')
      echo "| $backend | $size | $action | $rps | $p50 | $p99 | $ratio | $bad |" | tee -a "$table"
    done
    unset runs
    stop_server
  done
done
echo
echo "table written to $table"
