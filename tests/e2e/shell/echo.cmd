echo -n a b
echo
echo -2n to err
echo -o echo_out.tmp first
echo -a -o echo_out.tmp second
!cat echo_out.tmp ; rm -f echo_out.tmp
echo -h
