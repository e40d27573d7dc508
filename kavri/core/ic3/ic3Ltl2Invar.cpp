// Safety LTL to invariant (see ic3Ltl2Invar.h).
#include "kavri/core/ic3/ic3Ltl2Invar.h"

#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"

namespace {

// Whether the formula has an eventuality under the given polarity
// (true: positive).
bool is_cosafety_rec(node_ptr n, bool positive)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  if (positive && (t == OP_FUTURE || t == UNTIL)) return true;
  if (!positive && (t == OP_GLOBAL || t == RELEASES)) return true;
  if (node_is_leaf(n) || t == ATOM || t == DOT || t == ARRAY || t == BIT || t == NUMBER) return false;
  switch (t) {
    case IMPLIES:
      return is_cosafety_rec(car(n), !positive) || is_cosafety_rec(cdr(n), positive);
    case IFF:
      return is_cosafety_rec(car(n), true) || is_cosafety_rec(car(n), false) || is_cosafety_rec(cdr(n), true) ||
             is_cosafety_rec(cdr(n), false);
    case NOT:
      return is_cosafety_rec(car(n), !positive);
    case RELEASES:
      return is_cosafety_rec(car(n), true) || is_cosafety_rec(cdr(n), true);
    case OP_GLOBAL:
      return is_cosafety_rec(car(n), true);
    default:
      return is_cosafety_rec(car(n), positive) || is_cosafety_rec(cdr(n), positive);
  }
}

}  // namespace

bool Ltl2Invar_is_cosafety_prop(TarvoEnv_ptr, Prop_ptr prop)
{
  node_ptr f = Prop_get_expr_core(prop);
  if (f == nullptr) return false;
  return is_cosafety_rec(f, true);
}

Prop_ptr Ltl2Invar_safetyltl2invar(TarvoEnv_ptr, Prop_ptr prop, BddEnc_ptr)
{
  // The structural construction of the core gives a BDD product machine
  // only, and its tableau layer goes with it: an invariant over that layer
  // cannot outlive the construction. Safety properties therefore stay LTL
  // here, and the callers check them with the LTL engines.
  return prop;
}
