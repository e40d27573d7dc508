# zelk_check_composite_impl warns that -f is ignored only when -f is given;
# -j of zelk_check_refinement needs -w. The commands are given on standard
# input (see .args).
