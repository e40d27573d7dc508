#!/usr/bin/env bash
# Builds the SMT-LIB 2 and SMT-LIB 1 reader fuzzers with clang, libFuzzer and
# AddressSanitizer in its own build tree (default build-fuzz-smt/ beside the
# sources) and prints how to run it. Not part of the default build or of CI.
#   tests/fuzz/build_smtlib2_fuzz.sh [build-dir]
#   build-fuzz-smt/smtlib2_fuzz -max_total_time=600 -max_len=4096 -dict=tests/fuzz/smtlib2.dict tests/fuzz/corpus/smtlib2
#   build-fuzz-smt/smtlib1_fuzz -max_total_time=600 -max_len=4096 -dict=tests/fuzz/smtlib1.dict tests/fuzz/corpus/smtlib1
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-fuzz-smt}
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$out" -j"${JOBS:-3}" smt
clang++ -std=c++20 -fsanitize=fuzzer,address -fno-omit-frame-pointer -g -O1 \
  -I"$src" -I"$out/generated" "$src/tests/fuzz/smtlib2_fuzz.cpp" \
  "$out/libsmt.a" -lgmpxx -lgmp -lpthread -o "$out/smtlib2_fuzz"
clang++ -std=c++20 -fsanitize=fuzzer,address -fno-omit-frame-pointer -g -O1 \
  -I"$src" -I"$out/generated" "$src/tests/fuzz/smtlib1_fuzz.cpp" \
  "$out/libsmt.a" -lgmpxx -lgmp -lpthread -o "$out/smtlib1_fuzz"
echo "built $out/smtlib2_fuzz and $out/smtlib1_fuzz"
