help zelk_show_property
zelk_show_property -h
