#!/usr/bin/env bash
# Builds the program, its search service and the corpus database (not the
# tests or the benchmarks: tools/test.sh builds those) and runs Quarlen
# Search. The program starts the search service for its data source itself.
#
#   tools/run.sh              the data source chosen last (at first the shipped corpus)
#   tools/run.sh --acl        answer from the shipped ACL Anthology Network corpus
#   tools/run.sh --openalex   answer from OpenAlex (online; the key goes in Session > Settings...)
#
# The choice is kept, as if made in Session > Settings...; other arguments go
# to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARLEN_BUILD_DIR:-$root/build}

arguments=()
for argument in "$@"; do
    case "$argument" in
        --acl) arguments+=(--data-source acl) ;;
        --openalex) arguments+=(--data-source openalex) ;;
        *) arguments+=("$argument") ;;
    esac
done

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarlen-search mas-substitute quarlen_corpus_db

# The program runs as a child the script waits for, so that a signal to the
# script reaches it too; it stops its service when it ends.
"$build/app/quarlen-search" ${arguments[@]+"${arguments[@]}"} &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM HUP
status=0
while :; do
    wait "$app_pid" && status=0 || status=$?
    kill -0 "$app_pid" 2>/dev/null || break
done
exit "$status"
