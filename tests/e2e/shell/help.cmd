help
help -a
help -p quit
alias q quit
help -p q
help nosuch
