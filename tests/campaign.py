"""Sizes of the random campaigns of the test suite (see tests/campaign.h).

The default tier runs each campaign as a fixed-seed sample; the campaign
tier sets ZELK_CAMPAIGN=1 and runs it at full size. ZELK_CAMPAIGN_ROUNDS and
ZELK_CAMPAIGN_SEED override the count and the first seed in either tier.
"""
import os


def full():
    """True when the suite runs its campaigns at full size."""
    return os.environ.get("ZELK_CAMPAIGN", "0") not in ("", "0")


def _number(name, fallback):
    text = os.environ.get(name, "")
    try:
        n = int(text)
    except ValueError:
        return fallback
    return n if n > 0 else fallback


def rounds(sample, full_size):
    """SAMPLE rounds in the default tier, FULL_SIZE in the campaign tier."""
    return _number("ZELK_CAMPAIGN_ROUNDS", full_size if full() else sample)


def seed(default):
    """The first seed: DEFAULT unless ZELK_CAMPAIGN_SEED is set."""
    return _number("ZELK_CAMPAIGN_SEED", default)


def solver_options(argv):
    """(ARGV without its -o KEY=VALUE pairs, the smt_run words of those
    pairs): the solver options that a campaign forces on every run of the
    solver, so that a campaign can run again under another option set."""
    rest, words = [], []
    i = 0
    while i < len(argv):
        if argv[i] == '-o' and i + 1 < len(argv):
            words += ['-o', argv[i + 1]]
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    return rest, words


def main(argv):
    """campaign.py SAMPLE FULL COMMAND...: runs COMMAND with the word @N@
    replaced by the campaign's size and a word @SEED:S@ by its first seed."""
    import subprocess
    sample, full_size = int(argv[1]), int(argv[2])
    words = []
    for w in argv[3:]:
        if w == "@N@":
            w = str(rounds(sample, full_size))
        elif w.startswith("@SEED:") and w.endswith("@"):
            w = str(seed(int(w[6:-1])))
        words.append(w)
    status = subprocess.call(words)
    if status == 77:
        missing = missing_oracles()
        if missing and oracles_required():
            print("%s not installed, and the suite requires its oracles (ZELK_REQUIRE_ORACLES is set;"
                  " scripts/deps.sh installs them)" % ", ".join(missing))
            return 1
    return status


# The peer solvers that the campaigns run as oracles. A campaign without
# them is skipped (exit status 77), unless the suite requires them
# (ZELK_REQUIRE_ORACLES=1, which scripts/test.sh sets after installing
# them): then a missing oracle fails it.
ORACLES = ("z3", "cvc5", "picosat", "cadical")


def oracles_required():
    return os.environ.get("ZELK_REQUIRE_ORACLES", "0") not in ("", "0")


def missing_oracles():
    import shutil
    return [o for o in ORACLES if shutil.which(o) is None]


if __name__ == "__main__":
    import sys
    sys.exit(main(sys.argv))
