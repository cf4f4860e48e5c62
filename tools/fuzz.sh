#!/usr/bin/env bash
# Builds the fuzzers with Clang, ASan and UBSan into build-fuzz/ (or
# $QUARLEN_FUZZ_BUILD_DIR) and runs one of them for a while on all processors:
#   tools/fuzz.sh resultdecoding|pearllists|openalexworks|substituterequests [SECONDS]
# Its corpus grows in build-fuzz/corpus/NAME; an input that fails is written
# there as crash-*, and replayed with: build-fuzz/tests/fuzz/fuzz_NAME FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARLEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
name=${1:?"which fuzzer: resultdecoding, pearllists, openalexworks or substituterequests"}
seconds=${2:-300}
case "$name" in
    resultdecoding) seeds=("$root/tests/fuzz/seeds/resultdecoding") ;;
    pearllists) seeds=("$root/tests/bibliography/fixtures") ;;
    openalexworks) seeds=("$root/tests/substitute/fixtures/openalex") ;;
    substituterequests) seeds=("$root/tests/fuzz/seeds/substituterequests") ;;
    *) echo "no fuzzer named $name" >&2; exit 2 ;;
esac
"$root/tools/install-deps.sh"
# Clang and its libFuzzer runtime, as tools/install-deps.sh installs the rest.
if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi
CXX=clang++ CC=clang cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLEN_SANITIZE=ON \
    -DQUARLEN_BUILD_FUZZERS=ON -DQUARLEN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$name" -j "$(nproc)"
corpus=$build/corpus/$name
mkdir -p "$corpus"
dictionary=$root/tests/fuzz/dictionaries/$name.dict
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$corpus/")
[ -f "$dictionary" ] && options+=(-dict="$dictionary")
cd "$corpus"
exec "$build/tests/fuzz/fuzz_$name" "${options[@]}" -fork="$(nproc)" "$corpus" "${seeds[@]}"
