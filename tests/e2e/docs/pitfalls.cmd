# the commands are given on standard input (see .args): each failing command returns to the prompt
