# the commands are given on standard input (see .args): history lists the lines typed at the prompt
