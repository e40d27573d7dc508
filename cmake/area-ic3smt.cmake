# The SMT IC3 library sits on the SMT solver only (its generated parser
# headers must exist before its sources compile).
add_dependencies(${name} smt)
