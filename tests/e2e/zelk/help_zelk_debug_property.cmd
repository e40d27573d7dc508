help zelk_debug_property
zelk_debug_property -h
