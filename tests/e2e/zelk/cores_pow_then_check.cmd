# the commands are given on standard input (see .args)
# The minimal sets of the unsat cores start the flattening packages again;
# the walkers of the transcendental functions go into the new ones, so the
# consistency check after the cores still reads pow.
