#!/usr/bin/env bash
# The ceiling (GET /health through the whole server) against a trivial RESTinio
# route on the same I/O threads, answered on the I/O thread itself and handed to
# the server's worker pool and back (the hand-off alone). wrk, rounds
# interleaved, the median round; SQLite (the ceiling reads no database).
#
#   bench/server/run-ceiling.sh
#
# Builds a Release tree in build/bench unless BUILD is given. Knobs, with their
# defaults: DURATION=5s REPEAT=5 CONNECTIONS=64 WRK_THREADS=4 THREADS=2
# WORKERS=16 (the worker pool of both), PIN_CPUS="" (e.g. 0,1: the servers run
# on those cores; wrk stays outside them), SERVER_ARGS="" (more server options),
# BEFORE_SERVER="" (another sorvane-server binary, e.g. an older one: its /health
# joins the rounds), BEFORE_TRIVIAL_ROUTE="" (another sorvane-bench-trivial-route,
# e.g. built with an older worker pool: its hand-off joins the rounds).
#
# Beside each route: the server process's context switches (voluntary and not,
# all its threads, from /proc) per request answered; a thread woken to take a
# hand-off is one switch.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/bench}
duration=${DURATION:-5s}
repeat=${REPEAT:-5}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-4}
threads=${THREADS:-2}
workers=${WORKERS:-16}
pin=${PIN_CPUS:-}
server_args=${SERVER_ARGS:-}
port=${PORT:-18482}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server sorvane-bench-trivial-route >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-ceiling.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

pinned=()
wrk_pin=()
if [ -n "$pin" ]; then
  pinned=(taskset -c "$pin")
  # wrk on the other cores
  others=""
  for c in $(seq 0 $(($(nproc) - 1))); do
    [[ ",$pin," == *",$c,"* ]] || others+="${others:+,}$c"
  done
  wrk_pin=(taskset -c "$others")
fi

start() {
  # shellcheck disable=SC2086
  "${pinned[@]}" "$@" 2>"$work/log" &
  pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1 && return
    sleep 0.1
  done
  echo "did not start: $*" >&2
  cat "$work/log" >&2
  exit 1
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

switches() {
  { cat /proc/"$pid"/task/*/status 2>/dev/null || true; } | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# Prints "requests/s p50-ms p99-ms switches-per-request".
measure() {
  local before out after
  before=$(switches)
  out=$("${wrk_pin[@]}" wrk -t"$wrk_threads" -c"$connections" -d"$duration" --latency \
    "http://127.0.0.1:$port/health")
  after=$(switches)
  echo "$out" | awk -v sw=$((after - before)) '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v
    }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    $2 == "requests" && $3 == "in" { n = $1 }
    END { printf "%.0f %.2f %.2f %.2f\n", rps, p50, p99, (n > 0 ? sw / n : 0) }'
}

median() {
  printf '%s' "$1" | sed '/^$/d' | sort -n -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

run_one() {
  case $1 in
    inline) start "$build/bench/server/sorvane-bench-trivial-route" --listen "127.0.0.1:$port" \
      --threads "$threads" ;;
    handoff) start "$build/bench/server/sorvane-bench-trivial-route" --listen "127.0.0.1:$port" \
      --threads "$threads" --handoff --workers "$workers" ;;
    before-handoff) start "$BEFORE_TRIVIAL_ROUTE" --listen "127.0.0.1:$port" \
      --threads "$threads" --handoff --workers "$workers" ;;
    # shellcheck disable=SC2086
    health) start "$build/server/sorvane-server" --listen "127.0.0.1:$port" \
      --database "sqlite:$work/ceiling.db" --threads "$threads" --db-connections "$workers" \
      $server_args ;;
    # shellcheck disable=SC2086
    before) start "$BEFORE_SERVER" --listen "127.0.0.1:$port" \
      --database "sqlite:$work/before.db" --threads "$threads" --db-connections "$workers" \
      $server_args ;;
  esac
  measure
  stop
}

kinds="inline handoff"
[ -n "${BEFORE_TRIVIAL_ROUTE:-}" ] && kinds+=" before-handoff"
kinds+=" health"
[ -n "${BEFORE_SERVER:-}" ] && kinds+=" before"
load_before=$(cut -d' ' -f1 /proc/loadavg)
declare -A runs=()
for _ in $(seq "$repeat"); do
  for kind in $kinds; do runs[$kind]+="$(run_one "$kind")"$'\n'; done
done

read -r base _ _ < <(median "${runs[inline]}")
echo "Ceiling on $(nproc) cores${pin:+, servers pinned to cores $pin}, load average $load_before at the start, $(cut -d' ' -f1 /proc/loadavg) at the end, $(date -u +%Y-%m-%d);"
echo "$threads I/O threads, $workers workers; wrk -t$wrk_threads -c$connections -d$duration; $repeat rounds interleaved, the median."
echo
echo "| route | requests/s | p50 ms | p99 ms | ratio to the trivial route | context switches per request |"
echo "|---|---:|---:|---:|---:|---:|"
for kind in $kinds; do
  read -r rps p50 p99 sw < <(median "${runs[$kind]}")
  case $kind in
    inline) name="trivial RESTinio route, answered on the I/O thread (reference)" ;;
    handoff) name="trivial route handed to the worker pool and back" ;;
    before-handoff) name="the same, $BEFORE_TRIVIAL_ROUTE" ;;
    health) name="sorvane-server GET /health (the ceiling)" ;;
    before) name="the same, $BEFORE_SERVER" ;;
  esac
  awk -v n="$name" -v r="$rps" -v a="$p50" -v b="$p99" -v base="$base" -v sw="$sw" \
    'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f |\n", n, r, a, b, r / base, sw }'
done
