echo -o no_such_dir/x text
