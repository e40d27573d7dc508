# Hybrid time: the automatic engine is the k-zeno check, also for plain LTL
# over finite domains (the log of each request names the engine).
set verbose_level 2
zelk_check_refinement -i specs/refine_ok.jov
