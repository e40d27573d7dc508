#!/usr/bin/env bash
# Builds the contract-reader fuzzer with clang, libFuzzer and AddressSanitizer
# in its own build tree (default build-fuzz/ beside the sources) and prints
# how to run it. Not part of the default build or of CI.
#   tests/fuzz/build_contract_parser_fuzz.sh [build-dir]
#   build-fuzz/contract_parser_fuzz -max_total_time=600 -max_len=4096 tests/fuzz/corpus/contract
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
ninja -C "$out" -j"${JOBS:-4}" zelkcore tarvo bdd zsat
clang++ -std=c++20 -fsanitize=fuzzer,address -fno-omit-frame-pointer -g -O1 \
  -I"$src" -I"$out/generated" "$src/tests/fuzz/contract_parser_fuzz.cpp" \
  -Wl,--start-group "$out/libzelkcore.a" "$out/libtarvo.a" "$out/libbdd.a" "$out/libzsat.a" -Wl,--end-group \
  -lgmpxx -lgmp -lxml2 -ledit -lz -lpthread -o "$out/contract_parser_fuzz"
echo "built $out/contract_parser_fuzz"
