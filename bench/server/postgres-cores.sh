# Sourced by the server benchmarks. pin_postgres CPUS pins the running processes
# of with-postgres's throw-away cluster (its data folder is beside the socket);
# the backends it starts later inherit that.
pin_postgres() {
  local host pm child
  host=$(printf '%s' "$SORVANE_TEST_POSTGRES_URL" | sed -n 's/.*host=\([^ ]*\).*/\1/p')
  pm=$(head -1 "$host/data/postmaster.pid")
  taskset -a -p -c "$1" "$pm" >/dev/null
  for child in $(ps -o pid= --ppid "$pm"); do taskset -a -p -c "$1" "$child" >/dev/null; done
}
