alias syntax zelk_check_syntax -i
alias syntax
set zelk_discrete_time
syntax line.jov
quit
