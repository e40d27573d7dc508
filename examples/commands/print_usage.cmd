print_usage
quit
