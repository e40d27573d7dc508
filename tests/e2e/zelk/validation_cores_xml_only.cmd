# Unsat cores in an XML document written to standard output (-f xml_no_text
# -o -): the cores are elements of the document, and no text line of them
# breaks it.
set zelk_discrete_time
zelk_check_validation_prop -i specs/comps_mixed.jov -T consistency -c Sub -r "c.GUARANTEE, d.GUARANTEE" -a bdd -u -f xml_no_text -o -
