usage
time
time
print_usage
_print_tool_compilation_mode
which ok.script
which no_such_file
reset
quit
