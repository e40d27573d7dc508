# the commands are given on standard input (see .args)
# The tightening's clean-up starts the flattening packages again; the
# walkers of the transcendental functions go into the new ones, so the
# checks after it and a second tightening still read pow.
