// Term classification shared by the floating-point engines: which atoms
// the FP theory owns, which terms it leaves to other theories, which terms
// are leaves of FP reasoning, which rounding-mode terms are constants, and
// the value of an FP term when its leaves have IEEE values.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/utils/hashtable.h"

namespace trux {

class TermManager;
struct Term_;

namespace fp {

bool should_handle(TermManager *mgr, const Term_ *atom);
bool is_alien(TermManager *mgr, const Term_ *t);
bool is_terminal(TermManager *mgr, const Term_ *t);
bool is_concrete_rounding(TermManager *mgr, const Term_ *t);
// t rebuilt over the values of its leaves and folded by the term
// simplifier; null when a leaf has no value.
const Term_ *evaluate_with_model(TermManager *mgr, const hsh::HashMap<const Term_ *, IEEEFloat> &values,
                                 const Term_ *t);

} // namespace fp
} // namespace trux
