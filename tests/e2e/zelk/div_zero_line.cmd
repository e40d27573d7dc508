# A division by a port that can be 0 names the line of the division (line 8
# of specs/div_zero_line.jov) on every engine that stops on it, in both time
# domains; the commands are given on standard input (see .args). The
# automatic engine of hybrid time, the k-zeno check, does not stop on it.
