#!/usr/bin/env bash
# Client start-up against a bare Qt window: time from exec to the first paint of the
# screen that stays (the login screen on a first start, the dashboard for a teacher
# who is logged in), its CPU time and peak memory. A probe preloaded into each
# program reports at that paint and ends the process.
#
#   bench/run-start.sh
#
# Builds a Release tree in build/bench unless BUILD is given. Runs under Xvfb (its
# own display) when it is installed, else on Qt's offscreen platform. Knobs:
#   ROUNDS=15 (each round runs every program once, interleaved; medians count)
#   PLATFORM=xcb|offscreen
#   BEFORE=path/to/an/older/sorvane (adds its rows, for a before-and-after)
#   CPUS=2-3 (runs every program pinned to these cores with taskset)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/bench}
rounds=${ROUNDS:-15}
platform=${PLATFORM:-}
if [ -z "$platform" ]; then
  if command -v Xvfb >/dev/null; then platform=xcb; else platform=offscreen; fi
fi

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target sorvane sorvane-start-probe sorvane-bench-bare-window >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-start.XXXXXX")
xvfb_pid=""
token_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$token_pid" ]; then kill "$token_pid" 2>/dev/null || true; wait "$token_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$platform" = xcb ]; then
  display=""
  for n in $(seq 140 180); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
fi
export QT_QPA_PLATFORM=$platform

# The Login button shows once the login screen has its token: a stand-in answers
# "api/apitoken" at the address the client is built for (SORVANE_SERVER_URL's
# default). Nothing else may be listening there.
token_port=${TOKEN_PORT:-8080}
if (exec 3<>"/dev/tcp/127.0.0.1/$token_port") 2>/dev/null; then
  echo "run-start.sh: 127.0.0.1:$token_port is taken; the Login button rows need it free" >&2
  exit 1
fi
python3 - "$token_port" <<'PY' &
import http.server, sys
class Token(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'"bench-token"'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Token).serve_forever()
PY
token_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$token_port") 2>/dev/null && break
  sleep 0.05
done

# A logged-out and a logged-in preference store, each in its own home.
mkdir -p "$work/out" "$work/in/.config/Sorvane" "$work/runtime"
chmod 700 "$work/runtime"
printf '[General]\nuser_id=7\napitoken=t\n' >"$work/in/.config/Sorvane/Sorvane.conf"
probe=$build/bench/libsorvane-start-probe.so

# Prints "wall-ms cpu-ms rss-kb" for one start.
run_once() {
  local home=$1 until=$2 exe=$3 start out
  rm -f "$work/out/.config/Sorvane/Sorvane.conf"
  start=$(date +%s%N)
  # taskset starts the program through env, so that the probe is loaded into it alone.
  out=$(HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work/runtime \
    SORVANE_PROBE_UNTIL=$until env ${CPUS:+taskset -c "$CPUS" env} LD_PRELOAD="$probe" "$exe" 2>&1 |
    grep '^probe:' || true)
  if [ -z "$out" ]; then echo "no first paint from $exe" >&2; exit 1; fi
  echo "$out" | awk -v s="$start" '{
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    printf "%.1f %s %s\n", (v["painted_at_ns"] - s) / 1e6, v["cpu_ms"], v["maxrss_kb"] }'
}

declare -A runs=()
for _ in $(seq "$rounds"); do
  runs[bare]+="$(run_once "$work/out" "" "$build/bench/sorvane-bench-bare-window")"$'\n'
  runs[login]+="$(run_once "$work/out" login "$build/client/sorvane")"$'\n'
  runs[button]+="$(run_once "$work/out" loginButton "$build/client/sorvane")"$'\n'
  runs[home]+="$(run_once "$work/in" home "$build/client/sorvane")"$'\n'
  if [ -n "${BEFORE:-}" ]; then
    runs[login_before]+="$(run_once "$work/out" login "$BEFORE")"$'\n'
    runs[button_before]+="$(run_once "$work/out" loginButton "$BEFORE")"$'\n'
    runs[home_before]+="$(run_once "$work/in" home "$BEFORE")"$'\n'
  fi
done

median() { printf '%s' "$1" | sed '/^$/d' | awk -v c="$2" '{ print $c }' | sort -n |
  awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

read -r bw bc br < <(echo "$(median "${runs[bare]}" 1) $(median "${runs[bare]}" 2) $(median "${runs[bare]}" 3)")
echo "Start-up to the first paint, $platform, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d);"
echo "$rounds rounds, interleaved; medians."
echo
echo "| program | first paint ms | CPU ms | peak memory MB | time ratio | CPU ratio | memory ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
keys="bare login button home"
[ -n "${BEFORE:-}" ] && keys+=" login_before button_before home_before"
for k in $keys; do
  w=$(median "${runs[$k]}" 1); c=$(median "${runs[$k]}" 2); r=$(median "${runs[$k]}" 3)
  case $k in
    bare) name="bare Qt window (reference)" ;;
    login) name="sorvane, first start: login screen" ;;
    button) name="sorvane, first start: Login button" ;;
    home) name="sorvane, logged in: dashboard" ;;
    login_before) name="before: first start, login screen" ;;
    button_before) name="before: first start, Login button" ;;
    home_before) name="before: logged in, dashboard" ;;
  esac
  awk -v n="$name" -v w="$w" -v c="$c" -v r="$r" -v bw="$bw" -v bc="$bc" -v br="$br" 'BEGIN {
    printf "| %s | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |\n", n, w, c, r / 1024, w / bw, c / bc, r / br }'
done
