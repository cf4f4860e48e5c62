#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libgl1-mesa-dev
    libsqlite3-dev libcpp-httplib-dev nlohmann-json3-dev
    libbenchmark-dev libsimdjson-dev wrk
    libxml2-utils
    libcurl4-openssl-dev zlib1g-dev qtkeychain-qt6-dev
    libigraph-dev qt6-svg-dev
    libbibutils-dev bibutils python3
    libxxhash-dev
    stress-ng
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
