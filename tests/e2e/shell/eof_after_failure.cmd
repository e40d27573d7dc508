# A failing command aborts the script; the prompt that follows reads an
# input that has ended: five reminders of quit, and the sixth end of input
# leaves with status 0.
no_such_command
echo not reached
