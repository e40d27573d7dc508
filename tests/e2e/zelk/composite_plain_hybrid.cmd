# Plain contracts and SMV leaves in hybrid time (the default): the verdicts of the discrete composite check (composite.stdin); commands on standard input (see .args)
