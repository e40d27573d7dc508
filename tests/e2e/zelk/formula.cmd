zelk_check_syntax -p "G (req -> F ack)"
set zelk_discrete_time
zelk_check_syntax -i specs/pipeline.jov
