#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests.
# ZELK_SANITIZE=1 builds with AddressSanitizer and UBSan into ./build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=build; extra=()
if [ "${ZELK_SANITIZE:-0}" = 1 ]; then dir=build-asan; extra=(-DZELK_SANITIZE=ON -DZELK_BUILD_BENCH=OFF); fi
t0=$(date +%s)
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir"
t1=$(date +%s)
status=0
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
t2=$(date +%s)
echo "build time: $((t1 - t0)) s, test time: $((t2 - t1)) s"
exit $status
