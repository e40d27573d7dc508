#!/usr/bin/env bash
# Compiles every source of a build's compilation database again with
# clang++, syntax only, with the flags of its entry and warnings as errors:
# what clang rejects or warns about (a lambda capturing a structured
# binding, a char subscript) fails it, at a fraction of a full clang build.
#   scripts/clang-syntax.sh [BUILD_DIR]   (default: build; built first, so
#                                          that the generated sources exist)
# The standard headers of each target go into a clang precompiled header
# first, as the build does with g++. Runs $(nproc) compilers at once
# (ZELK_JOBS=<n> sets another number) and prints the CPU-seconds the pass
# took.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
db=$dir/compile_commands.json
[ -f "$db" ] || { echo "clang-syntax: no $db (configure and build $dir first)" >&2; exit 2; }
command -v clang++ >/dev/null || { echo "clang-syntax: clang++ is not installed" >&2; exit 2; }
work=$(mktemp -d)
cpu_file=$work/times
trap 'rm -rf "$work"' EXIT

# Two lists of commands, NUL-separated: the precompiled headers, then the
# sources. A g++ entry becomes a clang++ one: its flags less the output
# and the g++ precompiled header, which clang reads from its own.
python3 - "$db" "$work" <<'EOF'
import json, os, shlex, sys
db, work = sys.argv[1], sys.argv[2]
pchs, sources = [], []
def pch_of(header):
    return os.path.join(work, header.replace('/', '_') + '.pch')
for entry in json.load(open(db)):
    words = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
    flags, header, is_pch, i = [], None, False, 1
    while i < len(words):
        w = words[i]
        if w in ('-o', '-MF', '-MT', '-MQ'):
            i += 2
            continue
        if w == '-include' and i + 1 < len(words) and words[i + 1].endswith('cmake_pch.hxx'):
            header = words[i + 1]
            i += 2
            continue
        if w == '-x' and i + 1 < len(words) and words[i + 1] == 'c++-header':
            is_pch = True
            i += 2
            continue
        if w in ('-c', '-MD', '-MMD', '-Winvalid-pch') or w == entry['file']:
            i += 1
            continue
        flags.append(w)
        i += 1
    cmd = ['clang++'] + flags
    if is_pch:
        cmd += ['-Xclang', '-emit-pch', '-Xclang', '-include', '-Xclang', header, '-x', 'c++-header',
                '-o', pch_of(header), '-c', entry['file']]
        pchs.append(cmd)
    else:
        if header is not None:
            cmd += ['-Xclang', '-include-pch', '-Xclang', pch_of(header), '-Xclang', '-include', '-Xclang', header]
        cmd += ['-fsyntax-only', entry['file']]
        sources.append(cmd)
for name, cmds in (('pchs', pchs), ('sources', sources)):
    with open(os.path.join(work, name), 'w') as f:
        for c in cmds:
            f.write(shlex.join(c) + '\0')
EOF

# CPU seconds (user + system) of every finished child process so far.
child_cpu() {
  times > "$cpu_file"
  printf -v "$1" '%s' "$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")"
}
t0=$(date +%s); child_cpu c0
jobs=${ZELK_JOBS:-$(nproc)}
status=0
xargs -0 -P "$jobs" -n 1 sh -c < "$work/pchs" || status=1
xargs -0 -P "$jobs" -n 1 sh -c < "$work/sources" || status=1
t1=$(date +%s); child_cpu c1
n=$(tr -cd '\0' < "$work/sources" | wc -c)
if [ $status = 0 ]; then verdict="no warning"; else verdict="FAILED"; fi
echo "clang syntax pass over $n sources: $verdict; $((t1 - t0)) s wall, $((c1 - c0)) CPU-s ($jobs at once)"
exit $status
