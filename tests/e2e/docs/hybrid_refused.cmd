# the commands are given on standard input (see .args): each refused command returns to the prompt
