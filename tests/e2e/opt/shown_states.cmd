set shown_states 65536
