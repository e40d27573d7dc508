alias syntax zelk_check_syntax -i
unalias syntax
alias
quit
