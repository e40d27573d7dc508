set pp_list nosuchpp
