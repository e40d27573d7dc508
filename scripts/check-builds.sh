#!/usr/bin/env bash
# Builds and runs the default test tier with the two builds CI does not make
# (CI compiles the sources with clang for syntax only and runs no test built
# by it), both with warnings as errors: clang (into ./build-clang) and g++ with
# AddressSanitizer and UndefinedBehaviorSanitizer, leak detection on (into
# ./build-asan, about five times slower than the plain build).
#   --clang      only the clang build
#   --sanitize   only the sanitizer build
# Run it before landing a change to the build files, to code that compilers
# may read differently (evaluation order, overloads, undefined behaviour) or
# to memory handling.
set -euo pipefail
cd "$(dirname "$0")/.."
clang=1 sanitize=1
for arg in "$@"; do
  case "$arg" in
    --clang) sanitize=0 ;;
    --sanitize) clang=0 ;;
    *) echo "usage: $0 [--clang | --sanitize]" >&2; exit 2 ;;
  esac
done
if [ $clang = 1 ] && ! command -v clang++ >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang
fi
status=0
if [ $clang = 1 ]; then
  echo "== clang, warnings as errors"
  ZELK_CLANG=1 ZELK_WERROR=1 bash scripts/test.sh || status=1
fi
if [ $sanitize = 1 ]; then
  echo "== sanitizers, warnings as errors"
  ZELK_SANITIZE=1 ZELK_WERROR=1 bash scripts/test.sh || status=1
fi
exit $status
