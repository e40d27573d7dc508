go_zelk -z
