source self_source.cmd
