# The session itself comes from history.stdin (the interactive loop records
# the lines it reads; scripts are not recorded).
