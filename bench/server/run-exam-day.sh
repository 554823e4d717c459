#!/usr/bin/env bash
# Exam day: STUDENTS (default 2000) sit one exam room at once, on SQLite and on
# PostgreSQL; afterwards the database is compared with what was acknowledged.
#
#   bench/server/run-exam-day.sh
#
# Builds a Release tree in build/bench unless BUILD is given; PostgreSQL runs in
# a throw-away cluster (scripts/with-postgres). Knobs, with their defaults:
#   SORVANE_BENCH_BACKENDS="sqlite postgres" STUDENTS=2000
#   SERVER_ARGS="--threads 2" (the pool sized by the server from its cores)
#   PIN_CPUS="" (e.g. 0,1: the server and PostgreSQL run on those cores only, as
#     on a school's small server; the load client stays outside them)
#   DISTRICT="--teachers 20" (sorvane-bench-gen sizes around the exam room)
#   EXAMDAY_ARGS="" (more sorvane-bench-examday options: --think-min-ms ...)
# Exits non-zero when an answer was lost or stored wrong.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
backends=${SORVANE_BENCH_BACKENDS:-"sqlite postgres"}
if [[ $backends == *postgres* && -z ${SORVANE_TEST_POSTGRES_URL:-} ]]; then
  exec "$root/scripts/with-postgres" "$0" "$@"
fi

build=${BUILD:-$root/build/bench}
students=${STUDENTS:-2000}
server_args=${SERVER_ARGS:-"--threads 2"}
pin=${PIN_CPUS:-}
pin_note=""
[ -n "$pin" ] && pin_note=", server and PostgreSQL pinned to cores $pin"
district=${DISTRICT:-"--teachers 20"}
examday_args=${EXAMDAY_ARGS:-}
port=${PORT:-18481}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server sorvane-bench-gen sorvane-bench-examday >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-examday.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/server/postgres-cores.sh
source "$root/bench/server/postgres-cores.sh"
pinned=()
if [ -n "$pin" ]; then
  pinned=(taskset -c "$pin")
fi

# A connection per student, on both sides.
ulimit -n "$(ulimit -Hn)"

results=$build/bench-results
mkdir -p "$results"
status=0
for backend in $backends; do
  if [ "$backend" = sqlite ]; then
    url="sqlite:$work/examday.db"
  else
    url="postgresql:$SORVANE_TEST_POSTGRES_URL"
  fi
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-gen" --database "$url" --fixtures "$work/fixtures" --reset \
    $district --exam-day-students "$students" 2>>"$results/gen.log"
  # The district is written at full speed; the exam runs on the pinned cores.
  if [ -n "$pin" ] && [ "$backend" = postgres ]; then pin_postgres "$pin"; fi
  # shellcheck disable=SC2086
  "${pinned[@]}" "$build/server/sorvane-server" --listen "127.0.0.1:$port" --database "$url" $server_args \
    2>"$results/access-$backend.log" &
  server_pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "== exam day on $backend, $(nproc) cores, $(date -u +%Y-%m-%d), server $server_args$pin_note" \
    | tee "$results/examday-$backend.txt"
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-examday" --url "http://127.0.0.1:$port" \
    --fixtures "$work/fixtures" --database "$url" --students "$students" $examday_args \
    | tee -a "$results/examday-$backend.txt" || status=1
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done
exit $status
