# Relations over derivatives whose rate changes while time passes are
# refused in hybrid time, by the contract checks and by implementation
# checks (see specs/moving_rate.jov); the commands are given on standard
# input (see .args), so that each refusal is followed by the next command.
