_memory_profile -u k
quit
