#!/usr/bin/env bash
# Scale-out: the exam day (STUDENTS, default 2000) through nginx against 1, 2 and 4
# sorvane-server processes on one PostgreSQL database. In the runs with more than one
# process, one of them is killed (SIGKILL) in the middle and started again; afterwards
# the database is compared with what was acknowledged, as in run-exam-day.sh.
#
#   bench/server/run-scale-out.sh
#
# Needs nginx (Debian's nginx-light or nginx package; it is run as a plain process on
# a high port with its own configuration, never as the system's service). Knobs, with
# their defaults:
#   PROCESSES="1 2 4" STUDENTS=2000 KILL_AFTER=10 (seconds into the run)
#   SERVER_ARGS="--threads 2 --db-connections 8" (per process)
#   DISTRICT="--teachers 20" EXAMDAY_ARGS=""
# Exits non-zero when an answer was lost or stored wrong.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${SORVANE_TEST_POSTGRES_URL:-}" ]; then
  exec "$root/scripts/with-postgres" "$0" "$@"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "run-scale-out.sh: install nginx-light (apt-get install nginx-light)" >&2; exit 2; }

build=${BUILD:-$root/build/bench}
processes=${PROCESSES:-"1 2 4"}
students=${STUDENTS:-2000}
kill_after=${KILL_AFTER:-10}
server_args=${SERVER_ARGS:-"--threads 2 --db-connections 8"}
district=${DISTRICT:-"--teachers 20"}
examday_args=${EXAMDAY_ARGS:-}
front_port=${PORT:-18580}

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON \
    -DSORVANE_BUILD_CLIENT=OFF >/dev/null
  cmake --build "$build" --target sorvane-server sorvane-bench-gen sorvane-bench-examday >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-scaleout.XXXXXX")
declare -A server_pids=()
nginx_pid=""
stop_all() {
  for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${server_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  server_pids=()
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=""
}
trap 'stop_all; rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)"

url="postgresql:$SORVANE_TEST_POSTGRES_URL"
results=$build/bench-results
mkdir -p "$results"

start_server() {  # index
  local i=$1
  # shellcheck disable=SC2086
  "$build/server/sorvane-server" --listen "127.0.0.1:$((front_port + i))" --database "$url" \
    $server_args 2>>"$results/scale-out-server-$i.log" &
  server_pids[$i]=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$((front_port + i))/health" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "server $i did not start" >&2
  return 1
}

write_nginx_conf() {  # count
  mkdir -p "$work/nginx/logs"
  {
    echo "daemon off; worker_processes 2; pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log warn;"
    echo "events { worker_connections 8192; }"
    echo "http {"
    echo "  access_log off; client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;"
    echo "  fastcgi_temp_path $work/nginx/fcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;"
    echo "  upstream sorvane {"
    for i in $(seq 1 "$1"); do echo "    server 127.0.0.1:$((front_port + i)) max_fails=1 fail_timeout=2s;"; done
    echo "    keepalive 256;"
    echo "  }"
    echo "  server {"
    echo "    listen 127.0.0.1:$front_port; client_max_body_size 12m;"
    echo "    location / { proxy_pass http://sorvane; proxy_http_version 1.1; proxy_set_header Connection \"\";"
    echo "                 proxy_next_upstream error timeout http_503; proxy_read_timeout 130s; }"
    echo "  }"
    echo "}"
  } >"$work/nginx/nginx.conf"
}

status=0
for n in $processes; do
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-gen" --database "$url" --fixtures "$work/fixtures" --reset \
    $district --exam-day-students "$students" 2>>"$results/gen.log"
  for i in $(seq 1 "$n"); do start_server "$i"; done
  write_nginx_conf "$n"
  "$nginx_bin" -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$front_port/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  out="$results/scale-out-$n.txt"
  killed="no process killed"
  [ "$n" -gt 1 ] && killed="process 1 killed after ${kill_after}s and restarted"
  echo "== exam day through nginx, $n server process(es), PostgreSQL, $(nproc) cores," \
    "$(date -u +%Y-%m-%d), each $server_args; $killed" >"$out"
  # shellcheck disable=SC2086
  "$build/bench/server/sorvane-bench-examday" --url "http://127.0.0.1:$front_port" \
    --fixtures "$work/fixtures" --database "$url" --students "$students" $examday_args \
    >>"$out" &
  client_pid=$!
  if [ "$n" -gt 1 ]; then
    sleep "$kill_after"
    kill -9 "${server_pids[1]}"
    wait "${server_pids[1]}" 2>/dev/null || true
    sleep 1
    start_server 1
  fi
  wait "$client_pid" || status=1
  cat "$out"
  stop_all
done
exit $status
