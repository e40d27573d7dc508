echo the script runs
set verbose_level 0
alias greet "echo hello again"
greet
quit
