# Timed time: a non-continuous port may change while time elapses, a
# continuous one keeps its value then; with time diverging, only the first
# can change at every step.
set zelk_timed
go_zelk -i specs/timed_noncontinuous.jov
zelk_check_validation_prop -T consistency -r jumps.GUARANTEE -s
zelk_check_validation_prop -T consistency -r holds.GUARANTEE -s
