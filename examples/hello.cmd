echo "zelk is up"
quit
