# the commands are given on standard input (see .args)
# The tightening refuses ports of infinite types (there is no machine of
# decision diagrams over them); its clean-up starts the flattening packages
# again, and the walkers of the transcendental functions go into the new
# ones, so the checks after it still read pow.
