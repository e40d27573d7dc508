set zelk_discrete_time
go_zelk -i precedence.jov
echo "each formula entails its reading and is entailed by it"
zelk_check_validation_prop -T entailment -c Prec -r next_eq.GUARANTEE -p "X (p = q)" -s
zelk_check_validation_prop -T entailment -c Prec -r next_eq.ASSUMPTION -p "X p = q" -s
zelk_check_validation_prop -T entailment -c Prec -r always_imp.GUARANTEE -p "(G p) -> q" -s
zelk_check_validation_prop -T entailment -c Prec -r always_imp.ASSUMPTION -p "G p -> q" -s
zelk_check_validation_prop -T entailment -c Prec -r next_until.GUARANTEE -p "(X p) U q" -s
zelk_check_validation_prop -T entailment -c Prec -r next_until.ASSUMPTION -p "X p U q" -s
zelk_check_validation_prop -T entailment -c Prec -r until_and.GUARANTEE -p "(p U q) & r" -s
zelk_check_validation_prop -T entailment -c Prec -r until_and.ASSUMPTION -p "p U q & r" -s
zelk_check_validation_prop -T entailment -c Prec -r imp_imp.GUARANTEE -p "p -> (q -> r)" -s
zelk_check_validation_prop -T entailment -c Prec -r imp_imp.ASSUMPTION -p "p -> q -> r" -s
zelk_check_validation_prop -T entailment -c Prec -r or_and.GUARANTEE -p "p | (q & r)" -s
zelk_check_validation_prop -T entailment -c Prec -r or_and.ASSUMPTION -p "p | q & r" -s
zelk_check_validation_prop -T entailment -c Prec -r iff_or.GUARANTEE -p "p <-> (q | r)" -s
zelk_check_validation_prop -T entailment -c Prec -r iff_or.ASSUMPTION -p "p <-> q | r" -s
zelk_check_validation_prop -T entailment -c Prec -r cond.GUARANTEE -p "(p -> q) ? r : s" -s
zelk_check_validation_prop -T entailment -c Prec -r cond.ASSUMPTION -p "p -> q ? r : s" -s
echo "a reading it does not have"
zelk_check_validation_prop -T entailment -c Prec -r next_until.GUARANTEE -p "X (p U q)" -s
quit
