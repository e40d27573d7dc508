// Term classification shared by the floating-point engines: which atoms
// the FP theory owns, which terms it leaves to other theories, which terms
// are leaves of FP reasoning, which rounding-mode terms are constants, and
// the value of an FP term when its leaves have IEEE values.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class TermManager;
struct Symbol;
struct Term_;

namespace fp {

bool should_handle(TermManager *mgr, const Term_ *atom);
bool is_alien(TermManager *mgr, const Term_ *t);
bool is_terminal(TermManager *mgr, const Term_ *t);
bool is_concrete_rounding(TermManager *mgr, const Term_ *t);
// fp.min or fp.max (s) of two zero numerals of opposite sign, which the
// term simplifier leaves open: the argument the minmax_zero_mode semantics
// picks (0: min -0, max +0; 1: +0; 2: the first; 3: the second). Null for
// any other application and under mode 4 (an uninterpreted result).
const Term_ *fold_minmax_zeros(TermManager *mgr, const Symbol *s, const std::vector<const Term_ *> &args,
                               int minmax_zero_mode);
// t rebuilt over the values of its leaves and folded by the term
// simplifier; null when a leaf has no value. The make-time simplification
// switch is on while it runs and comes back as it was.
const Term_ *evaluate_with_model(TermManager *mgr, const hsh::HashMap<const Term_ *, IEEEFloat> &values,
                                 const Term_ *t);

} // namespace fp
} // namespace trux
