#!/usr/bin/env bash
# A bystander student's answerquestion p50/p99, quiet and under a flood of
# costly uploads (upload_flood.py), against a Release server on SQLite.
#
#   PIN_CPUS=0,1 bench/server/run-upload-flood.sh
#
# Builds a Release tree in build/bench unless BUILD is given. Knobs, with their
# defaults: PIN_CPUS="" (the server, and so its reader children, on those cores
# only), UPLOADERS=8, SECONDS_EACH=30 (each phase), SERVER_ARGS="". The load
# client stays outside the pinned cores. About SECONDS_EACH * 2 + 20 seconds.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/bench}
pin=${PIN_CPUS:-}
uploaders=${UPLOADERS:-8}
seconds=${SECONDS_EACH:-30}
server_args=${SERVER_ARGS:-}
port=${PORT:-18491}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-flood.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

pinned=()
client=()
if [ -n "$pin" ]; then
  pinned=(taskset -c "$pin")
  # The client on every other core.
  others=$(python3 -c "import os; p=set(int(c) for c in '$pin'.split(',')); print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c not in p))")
  [ -n "$others" ] && client=(taskset -c "$others")
fi
# Trusting this machine as a proxy lets each uploader come from an address of its own.
"${pinned[@]}" "$build/server/sorvane-server" --listen "127.0.0.1:$port" \
  --database "sqlite:$work/flood.db" --trusted-proxy 127.0.0.1 $server_args 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
  if curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
echo "== ${pin:+cores $pin, }$uploaders uploaders, $("$build/server/sorvane-server" --version)"
"${client[@]}" python3 "$root/bench/server/upload_flood.py" "http://127.0.0.1:$port" "$uploaders" "$seconds"
