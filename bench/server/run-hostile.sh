#!/usr/bin/env bash
# Replays the hostile-input list (hostile.py) against a Release server on SQLite
# and PostgreSQL and prints tried / handled / faulty per case.
#
#   bench/server/run-hostile.sh
#
# Builds a Release tree in build/bench unless BUILD is given; SORVANE_BENCH_BACKENDS=sqlite
# leaves PostgreSQL out. About a minute. Exits non-zero when a case was faulty.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
backends=${SORVANE_BENCH_BACKENDS:-"sqlite postgres"}
if [[ $backends == *postgres* && -z ${SORVANE_TEST_POSTGRES_URL:-} ]]; then
  exec "$root/scripts/with-postgres" "$0" "$@"
fi
build=${BUILD:-$root/build/bench}
port=${PORT:-18490}
if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-hostile.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

status=0
for backend in $backends; do
  case $backend in
    sqlite) database="sqlite:$work/hostile.db" ;;
    postgres) database="postgresql:$SORVANE_TEST_POSTGRES_URL" ;;
  esac
  # Trusting this machine as a proxy lets hostile.py send from many addresses.
  "$build/server/sorvane-server" --listen "127.0.0.1:$port" --database "$database" \
    --trusted-proxy 127.0.0.1 \
    2>"$work/access-$backend.log" &
  server_pid=$!
  for _ in $(seq 100); do
    if curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  echo "== $backend"
  python3 "$root/bench/server/hostile.py" "http://127.0.0.1:$port" || status=1
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "the server died" >&2; status=1; fi
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  server_pid=""
done
exit $status
