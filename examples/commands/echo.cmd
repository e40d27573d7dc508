echo "written to the shell's output"
echo -o echo_note.txt "written to a file"
echo -a -o echo_note.txt "and added to it"
!cat echo_note.txt
!rm -f echo_note.txt
quit
