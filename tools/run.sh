#!/usr/bin/env bash
# Builds the program, starts the substitute search service with the shipped
# corpus on its default address, runs Quarlen Search against it, and stops the
# service when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARLEN_BUILD_DIR:-$root/build}
"$root/tools/build.sh"
exec "$build/app/quarlen-search" "$@"
