#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the default test tier.
#   --campaigns   run the random campaigns at full size instead (ctest label
#                 "campaign"; ZELK_CAMPAIGN_ROUNDS and ZELK_CAMPAIGN_SEED
#                 widen them further)
# ZELK_SANITIZE=1 builds with AddressSanitizer and UBSan into ./build-asan.
# ZELK_CLANG=1 builds with clang into ./build-clang (scripts/check-builds.sh
# runs both).
# ZELK_WERROR=1 makes every compiler warning an error (CI sets it).
# ZELK_CLANG_SYNTAX=1 also compiles every source with clang, syntax only and
# warnings as errors (scripts/clang-syntax.sh), after the build and before
# the tests (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
tier=(-LE campaign)
for arg in "$@"; do
  case "$arg" in
    --campaigns) tier=(-L campaign) ;;
    *) echo "usage: $0 [--campaigns]" >&2; exit 2 ;;
  esac
done
bash scripts/deps.sh
# deps.sh installed the peer solvers: a test that finds one missing fails
# instead of skipping its checks.
export ZELK_REQUIRE_ORACLES=1
# (a test without a time-out of its own stops after 10 minutes, 50 in the
# sanitizer build, which runs the code about five times slower)
dir=build; extra=(); timeout=600
if [ "${ZELK_WERROR:-0}" = 1 ]; then extra+=(-DZELK_WERROR=ON); else extra+=(-DZELK_WERROR=OFF); fi
if [ "${ZELK_SANITIZE:-0}" = 1 ]; then dir=build-asan; timeout=3000; extra+=(-DZELK_SANITIZE=ON -DZELK_BUILD_BENCH=OFF); fi
if [ "${ZELK_CLANG:-0}" = 1 ]; then
  [ "${ZELK_SANITIZE:-0}" = 1 ] && dir=build-asan-clang || dir=build-clang
  export CC=clang CXX=clang++
fi

# CPU seconds (user + system) of every finished child process so far, into
# the variable named by $1 (times runs in this shell: a subshell would see
# none of its children).
cpu_file=$(mktemp); trap 'rm -f "$cpu_file"' EXIT
child_cpu() {
  times > "$cpu_file"
  printf -v "$1" '%s' "$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")"
}

t0=$(date +%s); child_cpu c0
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir"
t1=$(date +%s); child_cpu c1
status=0
if [ "${ZELK_CLANG_SYNTAX:-0}" = 1 ]; then
  bash scripts/clang-syntax.sh "$dir" || status=1
fi
ts=$(date +%s); child_cpu cs
ctest --test-dir "$dir" "${tier[@]}" --output-on-failure -j"$(nproc)" --timeout "$timeout" || status=$?
t2=$(date +%s); child_cpu c2
echo "build: $((t1 - t0)) s wall, $((c1 - c0)) CPU-s; tests: $((t2 - ts)) s wall, $((c2 - cs)) CPU-s ($(nproc) cores)"
exit $status
