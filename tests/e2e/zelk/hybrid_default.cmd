# Without "set zelk_discrete_time" the time domain is hybrid: the checks say
# so and name the option that selects discrete time, whatever the engine.
# The commands are given on standard input (see .args).
