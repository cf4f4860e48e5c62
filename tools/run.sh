#!/usr/bin/env bash
# Builds the program, starts the substitute search service with the shipped
# corpus on its default address, runs Quarlen Search against it, and stops the
# service when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARLEN_BUILD_DIR:-$root/build}
"$root/tools/build.sh"

service="$build/substitute/mas-substitute"
database="$build/data/corpus.sqlite"
address=127.0.0.1:8371

# The build makes the database; make it here too if it is missing.
if [ ! -s "$database" ]; then
    mkdir -p "$(dirname "$database")"
    "$service" import --corpus "$root/data" --db "$database"
fi

log="$build/mas-substitute.log"
ready=$(mktemp)
"$service" serve --db "$database" --listen "$address" >"$ready" 2>>"$log" &
service_pid=$!
stop_service() {
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    rm -f "$ready"
}
trap stop_service EXIT
trap 'exit 130' INT TERM HUP

# Wait until it prints its address (it listens from then on), at most 10 s.
for _ in $(seq 100); do
    grep -q '^listening on ' "$ready" && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "mas-substitute did not start; see $log" >&2
        tail -n 5 "$log" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q '^listening on ' "$ready" || { echo "mas-substitute did not start listening on $address" >&2; exit 1; }

# The program runs as a child the script waits for, so that a signal to the
# script reaches it too and the service is stopped only after it has ended.
"$build/app/quarlen-search" "$@" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM HUP
status=0
while :; do
    wait "$app_pid" && status=0 || status=$?
    kill -0 "$app_pid" 2>/dev/null || break
done
exit "$status"
