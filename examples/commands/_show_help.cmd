_show_help
quit
