# An option whose value refers to itself is expanded once, not forever.
set loop "$loop/x"
echo $loop
echo after
