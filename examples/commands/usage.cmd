usage
quit
