# From verbose level 3 the flow of a continuous variable is printed as a
# matrix while the check runs; the check gives its own verdict line, with
# the output stream detached meanwhile, and the printout has nowhere to go
# (it once wrote to the detached stream and crashed). The filter keeps the
# answer.
set verbose_level 3
zelk_check_validation_prop -i hybrid_eventuality_large.jov -s -P up_near
quit
