#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the readers of outside files with clang,
# AddressSanitizer (leaks included) and UBSan, in their own build tree
# (default build-fuzz/ beside the sources). Not part of the default build or
# of CI, which replays the seed corpora instead (tests/fuzz/replay_main.cpp).
#   tests/fuzz/build.sh [build-dir]
# Harnesses (seed corpus under tests/fuzz/corpus/<corpus>):
#   parser_fuzz (parser)          model files, formulas, command strings
#   scenario_fuzz (scenario)      scenario files and strings
#   lumo_fuzz (lumo)              hybrid models (read, written, read back),
#                                 command strings, expressions
#   contract_parser_fuzz (contract) contract specifications, formulas,
#                                 property ids, parameter assignments and files
#   aiger_fuzz (aiger)            AIGER circuits, then a short engine run
#   dimacs_fuzz (dimacs)          DIMACS CNF files, then a short solve
#   order_fuzz (order)            variable-order files
#   aprob_fuzz (aprob)            abstraction-problem files and strings
#   trace_fuzz (trace)            XML traces, then printing and replay
#   timed_trace_fuzz (timed_trace) infinite and timed XML traces, printing
#                                 and the written trace read back
# Run a campaign with tests/fuzz/run.sh.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-fuzz}
# The decision-diagram package calls the core's leaf operators through one
# generic function-pointer type, which the "function" check refuses (the
# sanitizer build of the test suite does not have that check): it is left out.
san="-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined"
flags="-fsanitize=fuzzer-no-link $san -fno-omit-frame-pointer -g -O1"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
# The core's libraries call each other in every direction: the readers of
# the core and of the contract layer link with all of them.
all=(zelkcore rilm dravin kavri ic3smt aigic3 tarvo bdd zsat smt)
ninja -C "$out" -j"${JOBS:-3}" "${all[@]}"
libs() { local a; printf -- '-Wl,--start-group'; for a in "$@"; do printf ' %s/lib%s.a' "$out" "$a"; done; printf ' -Wl,--end-group'; }
link() {
  local name=$1; shift
  # shellcheck disable=SC2046
  clang++ -std=c++20 -fsanitize=fuzzer $san -fno-omit-frame-pointer \
    -g -O1 -I"$src" -I"$out/generated" "$src/tests/fuzz/$name.cpp" "${extra[@]}" \
    $(libs "$@") -lgmpxx -lgmp -lxml2 -ledit -lz -lpthread -o "$out/$name"
  echo "built $out/$name"
}
extra=()
link parser_fuzz "${all[@]}"
link contract_parser_fuzz "${all[@]}"
link lumo_fuzz "${all[@]}"
link scenario_fuzz "${all[@]}"
link aiger_fuzz aigic3 zsat
link dimacs_fuzz zsat
link order_fuzz "${all[@]}"
link aprob_fuzz "${all[@]}"
extra=("$src/tests/tarvo/core/mc/model_env.cpp")
link trace_fuzz "${all[@]}"
extra=("$src/tests/kavri/core/time/timed_env.cpp")
link timed_trace_fuzz "${all[@]}"
