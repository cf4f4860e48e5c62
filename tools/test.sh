#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARLEN_BUILD_DIR:-$root/build}
"$root/tools/build.sh" -DQUARLEN_WARNINGS_AS_ERRORS=ON -DQUARLEN_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)"
