source checks.script
quit
