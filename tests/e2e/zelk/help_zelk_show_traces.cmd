help zelk_show_traces
zelk_show_traces -h
