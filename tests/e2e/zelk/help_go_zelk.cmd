help go_zelk
