#!/usr/bin/env bash
# Load benchmark of mas-substitute with wrk on loopback: a citing page of 100
# (J93-2004, the corpus's most cited paper) at 1, 8 and 64 connections, once
# with the answer cache and once without it, beside the time of the same SQL
# run bare. By default the service and wrk share CPUs 0 and 1, like the
# two-core machines the service is meant for (QUARLEN_BENCH_CPUS="" uses all).
#
#   bench/substitute/load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${QUARLEN_BUILD_DIR:-$root/build}}
seconds=${2:-5}
cpus=${QUARLEN_BENCH_CPUS-0,1}
service="$build/substitute/mas-substitute"
database="$build/data/corpus.sqlite"
app_id=7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA
paper=109320040 # J93-2004

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[ -x "$service" ] && [ -s "$database" ] || { echo "build mas-substitute and quarlen_corpus_db first" >&2; exit 1; }

pin=()
if [ -n "$cpus" ] && command -v taskset >/dev/null; then
    pin=(taskset -c "$cpus")
fi

work=$(mktemp -d)
service_pid=
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
        service_pid=
    fi
}
trap 'stop_service; rm -rf "$work"' EXIT

start_service() {
    # The request log is written as in normal use, to a file.
    "${pin[@]}" "$service" serve --db "$database" --listen 127.0.0.1:0 "$@" \
        >"$work/address" 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 100); do
        grep -q '^listening on ' "$work/address" && break
        sleep 0.05
    done
    base=$(sed -n 's/^listening on //p' "$work/address")
    [ -n "$base" ] || { echo "mas-substitute did not start" >&2; cat "$work/service.log" >&2; exit 1; }
    url="$base/json.svc/search?AppId=$app_id&PublicationID=$paper&PublicationContent=AllInfo&ReferenceType=Citation&StartIdx=1&EndIdx=100&OrderBy=CitationCount"
}

# Prints: requests/s, median, p99, errors.
run_wrk() {
    local connections=$1 threads=2
    [ "$connections" -lt 2 ] && threads=1
    "${pin[@]}" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$url" >"$work/wrk.out"
    awk '
        function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
        /Requests\/sec/ { rps = $2 }
        $1 == "50%" { p50 = ms($2) }
        $1 == "99%" { p99 = ms($2) }
        /Socket errors/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
        /Non-2xx/ { errors += $5 }
        END { printf "%10.0f %10.3f %10.3f %8d\n", rps, p50, p99, errors }' "$work/wrk.out"
}

echo "mas-substitute load benchmark: citing page 1-100 of J93-2004, ${seconds}s per run, CPUs: ${cpus:-all}"
"${pin[@]}" "$service" query-time --db "$database" --id "$paper" --first 1 --last 100 --repeat 3000
printf '%-16s %6s %10s %10s %10s %8s\n' "answers" "conns" "req/s" "p50 ms" "p99 ms" "errors"
for mode in cached uncached; do
    if [ "$mode" = cached ]; then start_service; else start_service --answer-cache-mb 0; fi
    for connections in 1 8 64; do
        printf '%-16s %6s %s\n' "$mode" "$connections" "$(run_wrk "$connections")"
    done
    stop_service
done
