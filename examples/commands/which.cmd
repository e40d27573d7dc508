which line.jov
quit
