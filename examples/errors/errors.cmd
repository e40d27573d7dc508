# the commands are given on standard input (see .args): each failed command returns to the prompt
