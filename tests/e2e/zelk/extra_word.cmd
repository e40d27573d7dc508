go_zelk specs/pipeline.jov
