set zelk_discrete_time
echo "a correct refinement, checked with BDDs"
zelk_check_refinement -i stages.jov -a bdd
reset
set zelk_discrete_time
echo "the same obligations by SAT bounded model checking up to 8 steps"
zelk_check_refinement -i stages.jov -a bmc -k 8
reset
set zelk_discrete_time
echo "the pipeline: stage b may see its input twice in a row; only the failures"
zelk_check_refinement -i pipeline.jov -a bdd -s
echo "the traces the failing checks stored"
zelk_show_traces -t
quit
