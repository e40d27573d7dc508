# the commands are given on standard input (see .args): the module structure of
# a hybrid-language implementation of a leaf, main holding exactly one module
# instance, of the module named as the component, made by main itself; the
# deprecated layout (zelk_old_smv_format) refuses a model laid out so.
