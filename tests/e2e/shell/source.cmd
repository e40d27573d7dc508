source -s no_such_file
echo after silent
source -x ok.script
source -h
