#!/usr/bin/env bash
# Builds the libFuzzer harness of the SMT solver's infix formula reader with
# clang and AddressSanitizer in its own build tree (default
# build-fuzz-truxtext/ beside the sources) and prints how to run it. Not part
# of the default build or of CI (which replays tests/fuzz/corpus/truxtext).
#   tests/fuzz/build_trux_text_fuzz.sh [build-dir]
#   build-fuzz-truxtext/trux_text_fuzz -max_total_time=600 -max_len=512 -dict=tests/fuzz/truxtext.dict tests/fuzz/corpus/truxtext
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-fuzz-truxtext}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$out" -j"${JOBS:-3}" smt
clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -g -O1 \
  -I"$src" -I"$out/generated" "$src/tests/fuzz/trux_text_fuzz.cpp" "$src/kavri/core/parvend/enc/truxparser.cpp" \
  "$out/libsmt.a" -lgmpxx -lgmp -lpthread -o "$out/trux_text_fuzz"
echo "built $out/trux_text_fuzz"
