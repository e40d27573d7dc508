# A hybrid model without a run on which time diverges satisfies every contract vacuously: the checks warn. Commands on standard input (see .args)
