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
# Then a crowd of bad clients (crowd.py): a 16-connection client's p99 with
# 1,000 idle and 200 slowloris sockets open, beside its p99 alone, measured
# in turns (QUARLEN_BENCH_CROWD_RUNS times, default 5), with the median and
# spread of the ratio; and the service's memory with 10,000 idle sockets.
#
# By default the service, wrk and the crowd share CPUs 0 and 1, like the
# two-core machines the service is meant for (QUARLEN_BENCH_CPUS="" uses
# all). QUARLEN_BENCH_CROWD_ONLY=1 runs only the crowd part.
#
#   bench/substitute/load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${QUARLEN_BUILD_DIR:-$root/build}}
seconds=${2:-5}
cpus=${QUARLEN_BENCH_CPUS-0,1}
crowd_runs=${QUARLEN_BENCH_CROWD_RUNS:-5}
crowd_only=${QUARLEN_BENCH_CROWD_ONLY:-0}
service="$build/substitute/mas-substitute"
database="$build/data/corpus.sqlite"
app_id=7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA
paper=109320040 # J93-2004

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
[ -x "$service" ] && [ -s "$database" ] || { echo "build mas-substitute and quarlen_corpus_db first" >&2; exit 1; }

pin=()
if [ -n "$cpus" ] && command -v taskset >/dev/null; then
    pin=(taskset -c "$cpus")
fi

work=$(mktemp -d)
service_pid=
crowd_pid=
stop_crowd() {
    if [ -n "$crowd_pid" ]; then
        kill "$crowd_pid" 2>/dev/null || true
        wait "$crowd_pid" 2>/dev/null || true
        crowd_pid=
    fi
}
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
        service_pid=
    fi
}
trap 'stop_crowd; stop_service; rm -rf "$work"' EXIT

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

# Prints: requests/s, median, p99, errors, requests. Further arguments go to wrk.
run_wrk() {
    local connections=$1 threads=2
    shift
    [ "$connections" -lt 2 ] && threads=1
    "${pin[@]}" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" "$base$(citing_page 1 100)" \
        >"$work/wrk.out"
    awk '
        function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
        /Requests\/sec/ { rps = $2 }
        / requests in / { requests = $1 }
        $1 == "50%" { p50 = ms($2) }
        $1 == "99%" { p99 = ms($2) }
        /Socket errors/ { gsub(/,/, ""); errors += $4 + $6 + $8 + $10 }
        /Non-2xx/ { errors += $5 }
        END { printf "%10.0f %10.3f %10.3f %8d %10d\n", rps, p50, p99, errors, requests }' "$work/wrk.out"
}

echo "mas-substitute load benchmark: citing pages of 100 of J93-2004, ${seconds}s per run, CPUs: ${cpus:-all}"
# The bare SQL is timed before and after the runs; the faster median is the
# yardstick, so that a slow moment of the machine cannot flatter the ratio.
time_bare_sql() {
    "${pin[@]}" "$service" query-time --db "$database" --id "$paper" --first 1 --last 100 --repeat 3000 \
        | tee -a "$work/query-time"
}
row() { # label connections [wrk arguments]
    local label=$1 connections=$2
    shift 2
    local figures
    figures=$(run_wrk "$connections" "$@")
    printf '%-34s %6s %s\n' "$label" "$connections" "$figures"
    echo "$label $connections $figures" >>"$work/rows"
}

if [ "$crowd_only" != 1 ]; then
    time_bare_sql
    printf '%-34s %6s %10s %10s %10s %8s %10s\n' "answers" "conns" "req/s" "p50 ms" "p99 ms" "errors" "requests"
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
        /^uncached, page 1-100 1 / { single = $(NF - 3) }
        /^uncached, page 1-100 64 / { p99 = $(NF - 2); errors = $(NF - 1) }
        END {
            printf "uncached, 1 connection: median %.3f ms = %.1f x the bare SQL (%.3f ms; target: at most 2 x)\n",
                   single, single * 1000 / bare, bare / 1000
            printf "uncached, 64 connections: p99 %.3f ms (target: under 10 ms), %d errors (target: none)\n", p99, errors
        }' "$work/rows"
fi

# --- A crowd of idle and slowloris clients beside a normal one.
start_crowd() { # idle slow
    rm -f "$work/crowd"
    "${pin[@]}" python3 "$root/bench/substitute/crowd.py" 127.0.0.1 "${base##*:}" "$1" "$2" "$work/crowd" &
    crowd_pid=$!
    for _ in $(seq 600); do
        [ -s "$work/crowd" ] && return 0
        kill -0 "$crowd_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "the crowd of $1 idle and $2 slow clients did not connect" >&2
    exit 1
}
crowd_open() { tail -1 "$work/crowd" | awk '{ print $2 }'; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$service_pid/status"; }

echo
echo "16 connections, cached page 1-100, alone and with 1000 idle + 200 slowloris sockets open, ${crowd_runs} runs in turns"
printf '%4s %12s %12s %12s %8s %12s %12s\n' "run" "alone p99" "crowd p99" "ratio" "errors" "requests" "crowd open"
start_service
row "warm-up" 16 >/dev/null
: >"$work/crowd-rows"
for run in $(seq "$crowd_runs"); do
    alone=$(run_wrk 16)
    start_crowd 1000 200
    crowded=$(run_wrk 16)
    open=$(crowd_open)
    stop_crowd
    # A run in which the client made no request has no p99: it counts as
    # an error, and its ratio as infinite.
    echo "$alone $crowded" | awk -v run="$run" -v open="$open" '{
        errors = $4 + $9 + ($5 == 0) + ($10 == 0)
        ratio = $10 > 0 && $3 > 0 ? $8 / $3 : 1e9
        printf "%4d %12.3f %12.3f %12s %8d %5d+%-6d %12d\n", run, $3, $8,
               ratio < 1e9 ? sprintf("%.2f", ratio) : "none", errors, $5, $10, open
        print ratio, errors, open > "/dev/stderr" }' 2>>"$work/crowd-rows"
done
sort -g "$work/crowd-rows" | awk '
    function shown(r) { return r < 1e9 ? sprintf("%.2f", r) : "none (no request answered)" }
    { ratio[NR] = $1; errors += $2; if (NR == 1 || $3 < fewest) fewest = $3 }
    END {
        median = NR % 2 ? ratio[(NR + 1) / 2] : (ratio[NR / 2] + ratio[NR / 2 + 1]) / 2
        printf "crowd p99 / alone p99: median %s, spread %s..%s over %d runs (target: under 3), %d errors (target: none)\n",
               shown(median), shown(ratio[1]), shown(ratio[NR]), NR, errors
        if (fewest < 1200)
            printf "measured nothing: only %d of the 1200 crowd sockets were open at the end of a run\n", fewest
    }'

# Memory with 10,000 idle sockets, and a normal client beside them.
before=$(resident_kib)
start_crowd 10000 0
sleep 1
during=$(resident_kib)
crowded=$(run_wrk 16)
open=$(crowd_open)
stop_crowd
echo "$crowded" | awk -v before="$before" -v during="$during" -v open="$open" '{
    printf "10000 idle sockets (%d open): service memory %.1f MB -> %.1f MB (%.1f KB per socket); 16 connections beside them: %d requests, p99 %.3f ms, %d errors\n",
           open, before / 1024, during / 1024, (during - before) / open, $5, $3, $4 + ($5 == 0) }'
stop_service
