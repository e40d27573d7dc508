set verbose_level 3
reset
quit
