alias ls "ls -l"
ls
