# Without "set zelk_discrete_time" the time domain is hybrid: a specification
# without continuous variables, derivatives or event clocks reads as plain
# LTL and gets the verdicts of discrete time, whatever the engine.
# The commands are given on standard input (see .args).
