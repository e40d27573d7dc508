# the standard input is /dev/zero
