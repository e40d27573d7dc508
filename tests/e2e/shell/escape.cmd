!echo one ; echo two # not a comment for the shell
echo $verbose_level/x $program_name:y $undefined $ end
echo $a$b
set foo bar
set ref $foo
echo $ref $foo/z
!exit 3
echo not reached
