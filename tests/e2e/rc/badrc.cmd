echo the script
quit
