# A configuration in which a refined contract has no refining instance (n = 1
# for s[i].g with 1 <= i < n) is refined by the empty set, on both routes of
# the parametric check: over the largest-size instance, and configuration by
# configuration (the same refinement with a word whose width reads n).
# An item whose guard is false (t.g if (n > 1), at n = 1) does not refine:
# the implementation fails there, and its environment obligation holds.
# The commands are given on standard input (see .args).
-quiet
