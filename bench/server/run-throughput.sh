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
# On PostgreSQL each list action is also measured as pgbench -M prepared running
# the same query with as many connections as the server has (PGBENCH_CLIENTS,
# default the --db-connections of SERVER_ARGS), in the same rounds.
# BEFORE_SERVER=<another sorvane-server binary, e.g. an older one>: each round
# also measures the ceiling and the actions on it, on the same database.
# PG_CPUS, SERVER_CPUS, LOAD_CPUS (e.g. 0-3, 4-7, 8-11): PostgreSQL, the server
# and wrk each on cores of their own; pgbench then runs on the server's and wrk's
# cores together, so both sides have the same cores and the same database.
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
pgbench_clients=${PGBENCH_CLIENTS:-$(echo "$server_args" | sed -n 's/.*--db-connections \([0-9]*\).*/\1/p')}
pgbench_clients=${pgbench_clients:-16}
server_pin=() load_pin=() pgbench_pin=()
[ -n "${SERVER_CPUS:-}" ] && server_pin=(taskset -c "$SERVER_CPUS")
[ -n "${LOAD_CPUS:-}" ] && load_pin=(taskset -c "$LOAD_CPUS")
if [ -n "${SERVER_CPUS:-}" ] && [ -n "${LOAD_CPUS:-}" ]; then
  pgbench_pin=(taskset -c "$SERVER_CPUS,$LOAD_CPUS")
fi
# shellcheck source=bench/server/postgres-cores.sh
source "$root/bench/server/postgres-cores.sh"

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

# start_server URL [BINARY]
start_server() {
  # The access log goes to a file, as it would in service.
  # shellcheck disable=SC2086
  "${server_pin[@]}" "${2:-$build/server/sorvane-server}" --listen "127.0.0.1:$port" --database "$1" $server_args \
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

switches() {
  { cat /proc/"$server_pid"/task/*/status 2>/dev/null || true; } |
    awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# Prints "requests/s p50-ms p99-ms non-2xx switches-per-request" for one route:
# the server process's context switches (all threads, from /proc) per request.
measure() {
  local out before after
  before=$(switches)
  out=$(SORVANE_ACTION=$1 SORVANE_FIXTURES=$work/fixtures "${load_pin[@]}" wrk -t"$wrk_threads" -c"$connections" \
    -d"$duration" --latency -s "$root/bench/server/wrk/action.lua" "http://127.0.0.1:$port")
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
    /Non-2xx/ { bad = $NF }
    END { printf "%.0f %.2f %.2f %d %.2f\n", rps, p50, p99, bad, (n > 0 ? sw / n : 0) }'
}

# The run with the median requests/s among the lines given ("rps p50 p99 bad").
median() {
  printf '%s' "$1" | sed '/^$/d' | sort -n -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

# The three lists' queries as the store sends them (server/src/store/class_rooms.cpp,
# students.cpp, exam_rooms.cpp: keep in step), one pgbench script per teacher with
# its token hash (from the database) and first class room, at most 100 (pgbench's
# limit on scripts).
write_pgbench_scripts() {
  local dir=$1 n=0
  rm -rf "$dir"; mkdir -p "$dir"
  while read -r _ _ teacher room _; do
    local h
    h=$(psql -XAtq "$SORVANE_TEST_POSTGRES_URL" -c "SELECT token_hash FROM api_tokens WHERE teacher_id = $teacher LIMIT 1")
    local tok="SELECT t.teacher_id, t.student_id, t.exam_room_id, t.last_used_at"
    cat >"$dir/listclassroom-$n.sql" <<SQL
$tok, COALESCE(c.id, 0), COALESCE(c.teacher_id, 0), COALESCE(c.class_room_name, ''), (SELECT COUNT(*) FROM students s WHERE s.class_room_id = c.id AND s.deleted_at IS NULL) FROM api_tokens t LEFT JOIN class_rooms c ON c.teacher_id = t.teacher_id AND c.deleted_at IS NULL WHERE t.token_hash = '$h' ORDER BY c.id DESC;
SQL
    cat >"$dir/liststudent-$n.sql" <<SQL
$tok, COALESCE(c.id, 0), COALESCE(s.id, 0), COALESCE(s.class_room_id, 0), COALESCE(s.student_code, ''), COALESCE(s.first_name, ''), COALESCE(s.last_name, '') FROM api_tokens t LEFT JOIN class_rooms c ON c.id = $room AND c.teacher_id = t.teacher_id AND c.deleted_at IS NULL LEFT JOIN students s ON s.class_room_id = c.id AND s.deleted_at IS NULL WHERE t.token_hash = '$h' ORDER BY s.id DESC;
SQL
    cat >"$dir/listexam-$n.sql" <<SQL
WITH rooms AS MATERIALIZED (SELECT c.id, c.teacher_id, c.class_room_name, (SELECT COUNT(*) FROM students st WHERE st.class_room_id = c.id AND st.deleted_at IS NULL) AS students FROM api_tokens tk JOIN class_rooms c ON c.teacher_id = tk.teacher_id WHERE tk.token_hash = '$h' AND c.deleted_at IS NULL), exams AS (SELECT e.id AS exam_id, e.subject_id, e.start_time, e.end_time, e.url_answer, e.time_answer, s.id AS subject, s.title, s.score_class_room, s.score_activity, s.score_exam, c.id AS room, c.teacher_id, c.class_room_name, c.students FROM rooms c JOIN subjects s ON s.class_room_id = c.id JOIN exam_rooms e ON e.subject_id = s.id WHERE e.deleted_at IS NULL AND s.deleted_at IS NULL) $tok, COALESCE(x.exam_id, 0), COALESCE(x.subject_id, 0), COALESCE(x.start_time, ''), COALESCE(x.end_time, ''), COALESCE(x.url_answer, ''), COALESCE(x.time_answer, ''), COALESCE(x.subject, 0), COALESCE(x.title, ''), COALESCE(x.score_class_room, ''), COALESCE(x.score_activity, ''), COALESCE(x.score_exam, ''), COALESCE(x.room, 0), COALESCE(x.teacher_id, 0), COALESCE(x.class_room_name, ''), COALESCE(x.students, 0) FROM api_tokens t LEFT JOIN exams x ON 1 = 1 WHERE t.token_hash = '$h' ORDER BY x.exam_id DESC;
SQL
    n=$((n + 1))
    if [ "$n" -ge 100 ]; then break; fi
  done < <(grep '^teacher ' "$work/fixtures")
}

# Prints "transactions/s p50-ms p99-ms 0" for pgbench on one list's scripts.
measure_pgbench() {
  local args=() f
  for f in "$work/pgbench/$1"-*.sql; do args+=(-f "$f@1"); done
  "${pgbench_pin[@]}" pgbench -n -M prepared -c "$pgbench_clients" -j "$wrk_threads" -T "${duration%s}" -r \
    "${args[@]}" "$SORVANE_TEST_POSTGRES_URL" 2>/dev/null |
    awk '/^latency average/ { lat = $4 } /^tps/ { tps = $3 } END { printf "%.0f %.2f - 0 -\n", tps, lat }'
}

is_list() { case $1 in listclassroom | liststudent | listexam) return 0 ;; esac; return 1; }

{
  echo "Throughput on $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg) at the start, $(date -u +%Y-%m-%d); wrk -t$wrk_threads -c$connections -d$duration;"
  echo "server $server_args${SERVER_CPUS:+ on cores $SERVER_CPUS}${LOAD_CPUS:+, wrk on $LOAD_CPUS}${PG_CPUS:+, PostgreSQL on $PG_CPUS}."
  echo "Each route $repeat times, interleaved; the median run. Ratio: the"
  echo "action's requests/s over the ceiling's (GET /health)."
  echo
  echo "On PostgreSQL the lists also against pgbench -M prepared -c $pgbench_clients running the same"
  echo "query (its mean latency in the p50 column)."
  echo
  echo "| database | size | action | requests/s | p50 ms | p99 ms | ratio to ceiling | ratio to pgbench | non-2xx | switches per request |"
  echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|"
} | tee "$table"

for backend in $backends; do
  if [ "$backend" = sqlite ]; then
    url="sqlite:$work/bench.db"
  else
    url="postgresql:$SORVANE_TEST_POSTGRES_URL"
    if [ -n "${PG_CPUS:-}" ]; then pin_postgres "$PG_CPUS"; fi
  fi
  for size in $sizes; do
    gen_args=$small
    [ "$size" = large ] && gen_args=$large
    # shellcheck disable=SC2086
    "$build/bench/server/sorvane-bench-gen" --database "$url" --fixtures "$work/fixtures" --reset \
      $gen_args 2>>"$results/gen.log"
    if [ "$backend" = postgres ]; then write_pgbench_scripts "$work/pgbench"; fi
    # The machine may be shared: each route runs $repeat times, rounds
    # interleaved, and the median round counts.
    declare -A runs=()
    for _ in $(seq "$repeat"); do
      start_server "$url"
      for route in health $actions; do
        runs[$route]+="$(measure "$route")"$'\n'
        if [ "$backend" = postgres ] && is_list "$route"; then
          runs[pgbench-$route]+="$(measure_pgbench "$route")"$'\n'
        fi
      done
      stop_server
      if [ -n "${BEFORE_SERVER:-}" ]; then
        start_server "$url" "$BEFORE_SERVER"
        for route in health $actions; do runs[before-$route]+="$(measure "$route")"$'\n'; done
        stop_server
      fi
    done
    read -r ceiling c1p50 c1p99 c1bad c1sw < <(median "${runs[health]}")
    echo "| $backend | $size | GET /health (ceiling) | $ceiling | $c1p50 | $c1p99 | 1.00 | | $c1bad | $c1sw |" | tee -a "$table"
    for action in $actions; do
      read -r rps p50 p99 bad sw < <(median "${runs[$action]}")
      ratio=$(awk -v a="$rps" -v c="$ceiling" 'BEGIN { printf "%.2f", a / c }')
      vs=""
      if [ -n "${runs[pgbench-$action]:-}" ]; then
        read -r tps lat _ _ < <(median "${runs[pgbench-$action]}")
        vs=$(awk -v a="$rps" -v t="$tps" 'BEGIN { printf "%.2f", a / t }')
      fi
      echo "| $backend | $size | $action | $rps | $p50 | $p99 | $ratio | $vs | $bad | $sw |" | tee -a "$table"
      if [ -n "${runs[pgbench-$action]:-}" ]; then
        echo "| $backend | $size | pgbench: $action's query | $tps | $lat | | | 1.00 | | |" | tee -a "$table"
      fi
    done
    if [ -n "${BEFORE_SERVER:-}" ]; then
      read -r bceiling b1p50 b1p99 b1bad b1sw < <(median "${runs[before-health]}")
      echo "| $backend | $size | before: GET /health | $bceiling | $b1p50 | $b1p99 | 1.00 | | $b1bad | $b1sw |" | tee -a "$table"
      for action in $actions; do
        read -r rps p50 p99 bad sw < <(median "${runs[before-$action]}")
        ratio=$(awk -v a="$rps" -v c="$bceiling" 'BEGIN { printf "%.2f", a / c }')
        vs=""
        if [ -n "${runs[pgbench-$action]:-}" ]; then
          read -r tps _ _ _ < <(median "${runs[pgbench-$action]}")
          vs=$(awk -v a="$rps" -v t="$tps" 'BEGIN { printf "%.2f", a / t }')
        fi
        echo "| $backend | $size | before: $action | $rps | $p50 | $p99 | $ratio | $vs | $bad | $sw |" | tee -a "$table"
      done
    fi
    unset runs
  done
done
echo "load average at the end: $(cut -d' ' -f1 /proc/loadavg)" | tee -a "$table"
echo
echo "table written to $table"
