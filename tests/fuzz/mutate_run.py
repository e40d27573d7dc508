#!/usr/bin/env python3
"""Blind mutation campaign over a replay harness (the <harness>_replay
binaries of the test build, e.g. under ZELK_SANITIZE): no coverage
guidance, for hosts where the libFuzzer build (tests/fuzz/build.sh) is not
at hand. Mutants of the seed corpus (bit and byte changes, cut and doubled
chunks, splices of two seeds, dictionary words, extreme numbers) are handed
to the harness in batches; a batch that crashes, leaks or hangs is replayed
input by input, and each failing input is kept under <out>/artifacts.
The last line gives the runs, the time and the findings.
  tests/fuzz/mutate_run.py <replay-binary> <seed-dir> <seconds> <out-dir> [dict] [seed]
"""
import os
import random
import re
import shutil
import subprocess
import sys
import time


def read_dict(path):
    words = []
    if not path:
        return words
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = re.match(r'^\s*(?:\w+=)?"(.*)"\s*$', line)
            if m:
                words.append(bytes(m.group(1), "latin-1").decode("unicode_escape").encode("latin-1"))
    return words


NUMBERS = [b"0", b"-1", b"1", b"2147483647", b"2147483648", b"-2147483648", b"4294967296",
           b"99999999999999999999", b"1000000000", b"0x7fffffff", b"00", b"-0"]


def mutate(data, seeds, words, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        op = rng.randrange(10)
        n = len(data)
        if op == 0 and n:  # flip a bit
            i = rng.randrange(n)
            data[i] ^= 1 << rng.randrange(8)
        elif op == 1 and n:  # set a byte
            data[rng.randrange(n)] = rng.choice([0, 10, 32, 34, 40, 41, 59, 60, 62, 255, rng.randrange(256)])
        elif op == 2 and n:  # delete a chunk
            i = rng.randrange(n)
            del data[i:i + rng.randint(1, 32)]
        elif op == 3 and n:  # double a chunk
            i = rng.randrange(n)
            chunk = data[i:i + rng.randint(1, 64)]
            data[i:i] = chunk * rng.randint(1, 8)
        elif op == 4:  # splice with another seed
            other = rng.choice(seeds)
            if other:
                i = rng.randrange(n + 1)
                j = rng.randrange(len(other))
                data[i:] = other[j:]
        elif op == 5 and words:  # insert a dictionary word
            i = rng.randrange(n + 1)
            data[i:i] = rng.choice(words)
        elif op == 6:  # replace a number by an extreme one
            nums = [m for m in re.finditer(rb"-?\d+", bytes(data))]
            if nums:
                m = rng.choice(nums)
                data[m.start():m.end()] = rng.choice(NUMBERS)
        elif op == 7 and n:  # truncate
            del data[rng.randrange(n):]
        elif op == 8 and n:  # swap two chunks' bytes
            i, j = rng.randrange(n), rng.randrange(n)
            data[i], data[j] = data[j], data[i]
        elif op == 9 and n:  # new selector byte
            data[0] = rng.randrange(256)
    return bytes(data)


def run(binary, path, timeout):
    try:
        p = subprocess.run([binary, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return "timeout", ""


def main():
    binary, seed_dir, seconds, out = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    words = read_dict(sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] else None)
    rng = random.Random(int(sys.argv[6]) if len(sys.argv) > 6 else 1)
    seeds = []
    for root, _, files in os.walk(seed_dir):
        for name in sorted(files):
            with open(os.path.join(root, name), "rb") as f:
                seeds.append(f.read())
    batch_dir = os.path.join(out, "batch")
    art = os.path.join(out, "artifacts")
    os.makedirs(art, exist_ok=True)
    start = time.time()
    runs = batches = findings = 0
    while time.time() - start < seconds:
        shutil.rmtree(batch_dir, ignore_errors=True)
        os.makedirs(batch_dir)
        for k in range(100):
            with open(os.path.join(batch_dir, "m%03d" % k), "wb") as f:
                f.write(mutate(rng.choice(seeds), seeds, words, rng))
        code, err = run(binary, batch_dir, 300)
        runs += 100
        batches += 1
        if code == 0:
            continue
        for name in sorted(os.listdir(batch_dir)):
            path = os.path.join(batch_dir, name)
            c, e = run(binary, path, 60)
            if c != 0:
                findings += 1
                kept = os.path.join(art, "crash-%d-%s" % (findings, name))
                shutil.copy(path, kept)
                with open(kept + ".log", "w") as f:
                    f.write("exit %s\n%s" % (c, e[-20000:]))
                print("finding %d: exit %s, %s" % (findings, c, kept), flush=True)
    shutil.rmtree(batch_dir, ignore_errors=True)
    print("runs: %d in %d s, %d batches, findings: %d" % (runs, time.time() - start, batches, findings))


if __name__ == "__main__":
    main()
