zelk_check_syntax -i specs/pipeline.jov -i specs/pipeline.jov
