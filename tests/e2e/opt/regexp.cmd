set traces_regexp [a
echo never
