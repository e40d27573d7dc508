#!/usr/bin/env bash
# The default hybrid time domain against discrete time on contract files
# without continuous ports: for each file the same checks (syntax,
# consistency, and refinement when the file has a refinement) run in
# hybrid time and after "set zelk_discrete_time", in one paired run per file
# (bench/paired_cpu.py: the two in turn, CPU seconds of whole processes,
# ratio pair by pair). The answer columns are digests of the verdict lines
# (in order of their text, the error stream being interleaved with the output):
# equal digests, equal verdicts. The last line is the largest ratio.
# Usage: hybrid_default.sh BUILD_DIR [RUNS] [FILE.jov...]
#   (default 3 runs over the examples without continuous ports and the
#   larger contract files of the tests)
set -euo pipefail
build=$(cd "${1:?usage: hybrid_default.sh BUILD_DIR [RUNS] [FILE.jov...]}" && pwd)
runs=${2:-3}
shift $(($# >= 2 ? 2 : 1))
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$root"/examples/language/{ports,behaviour,precedence,validation}.jov "$root"/examples/first/relay.jov \
    "$root"/examples/contracts/{async,counters,delays,pipeline,pressure_sensors,redundant_sensors,stages,temperature_sensors}.jov \
    "$root"/tests/e2e/zelk/specs/{chain_reorder,levels_ok,cores,sys_contracts,finite_domains}.jov
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
zelk="$build/zelk"
worst=0
for f in "$@"; do
  f=$(readlink -f "$f")
  name=$(basename "${f%.jov}")
  for domain in hybrid discrete; do
    {
      [ "$domain" = discrete ] && echo "set zelk_discrete_time"
      echo "zelk_check_syntax -i $f"
      echo "zelk_check_consistency"
      grep -q 'REFINEMENT' "$f" && echo "zelk_check_refinement"
      echo "quit"
    } > "$dir/$name.$domain.cmd"
  done
  # The verdict lines of one run, as a digest (trace numbers aside).
  side() {
    echo "cd $dir && HOME=$dir $zelk -quiet -source $dir/$name.$1.cmd < /dev/null 2>&1" \
      "| grep -E '\\[(OK|NOT OK|BOUND OK)|^Success|^Summary|^Error' | sed 's/trace [0-9]*/trace N/' | sort | md5sum"
  }
  line=$(python3 "$here/../paired_cpu.py" -n "$runs" -t 600 -l "$name hybrid/discrete" \
    bash -c "$(side hybrid)" --vs bash -c "$(side discrete)")
  echo "$line"
  worst=$(python3 -c "import sys; print(max(float('$worst'), float('$line'.split(',')[3])))")
done
echo "largest ratio,$worst"
