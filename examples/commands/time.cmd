time
quit
