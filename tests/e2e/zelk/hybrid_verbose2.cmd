# At verbose level 2 a hybrid-time check writes its model, continuous
# variables included, to zelk.log in the hybrid language, and answers as at
# level 1 (the filter keeps the answer and any internal error of the log).
set verbose_level 2
zelk_check_consistency -i specs/ramp_verbose.jov
quit
