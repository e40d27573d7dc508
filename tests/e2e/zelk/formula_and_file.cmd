zelk_check_syntax -p "G req" -i specs/pipeline.jov
