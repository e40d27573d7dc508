"""The peer solvers the suite runs as oracles are installed: with
ZELK_REQUIRE_ORACLES set (scripts/test.sh sets it after installing them),
a missing one fails this test and names it, as the tests that would use
it skip their checks or fail one by one; without it the test only lists
what is missing and is skipped (exit status 77) when something is."""
import sys

import campaign

missing = campaign.missing_oracles()
if not missing:
    print("oracles installed: %s" % ", ".join(campaign.ORACLES))
    sys.exit(0)
print("not installed: %s (scripts/deps.sh installs them)" % ", ".join(missing))
sys.exit(1 if campaign.oracles_required() else 77)
