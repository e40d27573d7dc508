echo "a hybrid-language model that names an undefined variable is refused with the reader's message"
zelk_check_implementation -i specs/plain_leaf.jov -I lumo_undefined.lumo -c Leaf
quit
