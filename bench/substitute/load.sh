#!/usr/bin/env bash
# Load benchmark of mas-substitute with wrk on loopback: citing pages of 100
# of J93-2004 (the corpus's most cited paper) at 1, 8 and 64 connections,
# beside the time of the service's own SQL for such a page run bare.
#
# Uncached figures come first: the service runs with --answer-cache-mb 0, so
# every request reads the database and builds its answer. They are given for
# page 1-100 repeated and for pages 1-100 to 601-700 in turn (a wrk Lua
# script), so that no one page's rows staying hot decides them. The cached
# figures (page 1-100 repeated, answer cache on: cache hits after the first)
# show what the HTTP transfer of the 117 KB answer costs alone.
#
# By default the service and wrk share CPUs 0 and 1, like the two-core
# machines the service is meant for (QUARLEN_BENCH_CPUS="" uses all).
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

citing_page() { # first last
    echo "/json.svc/search?AppId=$app_id&PublicationID=$paper&PublicationContent=AllInfo&ReferenceType=Citation&StartIdx=$1&EndIdx=$2&OrderBy=CitationCount"
}

# Seven pages of 100 in turn, each wrk thread on its own round; the requests
# are written once, so that wrk spends no more on them than on a fixed URL.
{
    echo 'local paths = {'
    for first in 1 101 201 301 401 501 601; do
        echo "  \"$(citing_page "$first" $((first + 99)))\","
    done
    echo '}'
    echo 'local requests = {}'
    echo 'local next = 0'
    echo 'init = function(args)'
    echo '  for i, path in ipairs(paths) do requests[i] = wrk.format("GET", path) end'
    echo 'end'
    echo 'request = function()'
    echo '  next = next % #requests + 1'
    echo '  return requests[next]'
    echo 'end'
} >"$work/pages.lua"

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
}

# Prints: requests/s, median, p99, errors. Further arguments go to wrk.
run_wrk() {
    local connections=$1 threads=2
    shift
    [ "$connections" -lt 2 ] && threads=1
    "${pin[@]}" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" "$base$(citing_page 1 100)" \
        >"$work/wrk.out"
    awk '
        function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
        /Requests\/sec/ { rps = $2 }
        $1 == "50%" { p50 = ms($2) }
        $1 == "99%" { p99 = ms($2) }
        /Socket errors/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
        /Non-2xx/ { errors += $5 }
        END { printf "%10.0f %10.3f %10.3f %8d\n", rps, p50, p99, errors }' "$work/wrk.out"
}

echo "mas-substitute load benchmark: citing pages of 100 of J93-2004, ${seconds}s per run, CPUs: ${cpus:-all}"
# The bare SQL is timed before and after the runs; the faster median is the
# yardstick, so that a slow moment of the machine cannot flatter the ratio.
time_bare_sql() {
    "${pin[@]}" "$service" query-time --db "$database" --id "$paper" --first 1 --last 100 --repeat 3000 \
        | tee -a "$work/query-time"
}
time_bare_sql

printf '%-34s %6s %10s %10s %10s %8s\n' "answers" "conns" "req/s" "p50 ms" "p99 ms" "errors"
row() { # label connections [wrk arguments]
    local label=$1 connections=$2
    shift 2
    local figures
    figures=$(run_wrk "$connections" "$@")
    printf '%-34s %6s %s\n' "$label" "$connections" "$figures"
    echo "$label $connections $figures" >>"$work/rows"
}
start_service --answer-cache-mb 0
for connections in 1 8 64; do row "uncached, page 1-100" "$connections"; done
for connections in 1 8 64; do row "uncached, pages 1-100..601-700" "$connections" -s "$work/pages.lua"; done
stop_service
start_service
for connections in 1 8 64; do row "cached hits, page 1-100" "$connections"; done
stop_service

time_bare_sql
bare=$(sed -n 's/^bare citing-page SQL: .* median \([0-9.]*\) us.*/\1/p' "$work/query-time" | sort -g | head -1)
awk -v bare="$bare" '
    /^uncached, page 1-100 1 / { single = $(NF - 2) }
    /^uncached, page 1-100 64 / { p99 = $(NF - 1); errors = $NF }
    END {
        printf "uncached, 1 connection: median %.3f ms = %.1f x the bare SQL (%.3f ms; target: at most 2 x)\n",
               single, single * 1000 / bare, bare / 1000
        printf "uncached, 64 connections: p99 %.3f ms (target: under 10 ms), %d errors (target: none)\n", p99, errors
    }' "$work/rows"
