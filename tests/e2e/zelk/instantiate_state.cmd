# the commands are given on standard input (see .args): what the
# instantiation commands leave in the command state. A partially compiled
# specification is never kept as the built one, so the refinement check
# that follows reads specs/pipeline.jov itself and finds its ports. A built
# specification is not replaced by an instantiation, so that the traces
# stored for it still name its components.
