# the script is /dev/zero
