# a whole-line comment
echo a ; echo b
echo a # echo b
echo 'a ; b'
echo "a   b" "it's" f'1/2 "  lead"
echo x;echo y;
   
echo "abc
quit
