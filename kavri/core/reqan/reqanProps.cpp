// Property builders of requirements analysis. Requirements of mixed kinds
// are brought to one common type: CTL with CTL and invariants, LTL with LTL
// and invariants (an invariant becomes G of its formula, or AG under CTL).
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/reqan/reqanInt.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

}  // namespace

// Folds the set into one type held in t, which starts at NoType and is then only ever Ctl, Ltl or
// Invar. An invariant, an LTL formula and another invariant take it through Invar, Ltl, Ltl.
PropType Reqan_common_prop_type(TarvoEnv_ptr env, Set_t set)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  PropType t = Prop_NoType;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    switch (Prop_get_type((Prop_ptr)Set_GetMember(set, it))) {
      case Prop_Ctl:
        // Given the values t can hold, this fires only when an LTL or PSL member came earlier; the
        // LTL case below catches the opposite order.
        if (t != Prop_NoType && t != Prop_Ctl && t != Prop_Invar) {
          ErrorMgr_rpterr(errors, "CTL can occur only with other CTL or INVAR properties");
        }
        t = Prop_Ctl;
        break;
      case Prop_Psl:
        if (!Prop_is_psl_ltl((Prop_ptr)Set_GetMember(set, it))) {
          ErrorMgr_rpterr(errors, "Only PSL convertible to LTL are supported");
        }
        // PSL counts as LTL from here on, so the common type is never Psl and LTL after PSL is no
        // conflict.
        [[fallthrough]];
      case Prop_Ltl:
        if (t == Prop_Ctl) ErrorMgr_rpterr(errors, "LTL/PSL can occur only with other LTL/PSL/INVAR properties");
        t = Prop_Ltl;
        break;
      case Prop_Invar:
        // An invariant sets the type only while nothing else has, since it can still be lifted to
        // CTL or LTL but neither of those can be lowered to it.
        if (t == Prop_NoType) t = Prop_Invar;
        break;
      default: ErrorMgr_internal_error(errors, "Invalid property type");
    }
  }
  return t;
}

namespace {

// CTL and PSL formulas are returned without a look at the target, so the target must be p's own
// type or the common type of a set holding p.
node_ptr convert(TarvoEnv_ptr env, Prop_ptr p, PropType target)
{
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr f = Prop_get_expr(p);
  switch (Prop_get_type(p)) {
    case Prop_Ctl: return f;
    case Prop_Psl: return Prop_get_expr_core(p);
    case Prop_Ltl:
      if (target == Prop_Ltl) return f;
      break;
    case Prop_Invar:
      if (target == Prop_Invar) return f;
      if (target == Prop_Ltl) return NodeMgr_find_node(nodes, OP_GLOBAL, f, nullptr);
      if (target == Prop_Ctl) return NodeMgr_find_node(nodes, AG, f, nullptr);
      break;
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid property type");
  }
  ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid result property type");
}

// The formula of one property at the common type of its set.
node_ptr converted(TarvoEnv_ptr env, Prop_ptr p, PropType target)
{
  node_ptr out = convert(env, p, target);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_ge(opts, 3)) {
    Logger_ptr log = Logger_of(env);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    Logger_log(log, "reqan_get_converted_prop_expr\n");
    Logger_log(log, "Prop Res type: %d\n", (int)target);
    Logger_log(log, "Prop type %d\n", (int)Prop_get_type(p));
    Logger_nlog(log, printer, "Input:\n%N\n", Prop_get_expr(p));
    Logger_nlog(log, printer, "Output:\n%N\n", out);
  }
  return out;
}

// The common type comes first because each member's conversion depends on it: invariant p with LTL
// q gives G p & q at LTL. An empty set gives TRUE at NoType.
Prop_ptr conjunction(TarvoEnv_ptr env, Set_t set, bool negate)
{
  const PropType t = Reqan_common_prop_type(env, set);
  ExprMgr_ptr exprs = exprs_of(env);
  node_ptr f = ExprMgr_true(exprs);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    f = ExprMgr_and(exprs, f, converted(env, (Prop_ptr)Set_GetMember(set, it), t));
  }
  if (negate) f = ExprMgr_not(exprs, f);
  return Prop_create_partial(env, f, t);
}

}  // namespace

// Negated so that a refutation is the good news: for LTL, a counterexample to !(r1 & r2) is a path
// meeting both requirements.
Prop_ptr Reqan_get_conjunction(TarvoEnv_ptr env, Set_t requirements) { return conjunction(env, requirements, true); }

Prop_ptr Reqan_get_plain_conjunction(TarvoEnv_ptr env, Set_t requirements)
{
  return conjunction(env, requirements, false);
}

Prop_ptr Reqan_get_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula)
{
  Set_t pair = Set_MakeSingleton(formula);
  Prop_ptr c = nullptr;
  // An empty set is left out, as its conjunction would have NoType, which the type switch rejects.
  if (!Set_IsEmpty(requirements)) {
    c = conjunction(env, requirements, false);
    pair = Set_AddMember(pair, c);
  }
  Prop_ptr result = conjunction(env, pair, true);
  Set_ReleaseSet(pair);
  // Only the intermediate conjunction is owned here, and it must outlive the call above that reads
  // it through the pair; the formula stays the caller's.
  if (c != nullptr) Prop_destroy(c);
  return result;
}

Prop_ptr Reqan_get_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion)
{
  if (Set_IsEmpty(requirements)) {
    return Prop_create_partial(env, converted(env, assertion, Prop_get_type(assertion)), Prop_get_type(assertion));
  }
  Prop_ptr c = conjunction(env, requirements, false);
  Set_t pair = Set_AddMember(Set_MakeSingleton(assertion), c);
  // The type is worked out again because the assertion can raise it: invariants p and q with LTL
  // assertion f give G (p & q) -> f.
  const PropType t = Reqan_common_prop_type(env, pair);
  Set_ReleaseSet(pair);
  node_ptr f = ExprMgr_implies(exprs_of(env), converted(env, c, t), converted(env, assertion, t));
  Prop_destroy(c);
  return Prop_create_partial(env, f, t);
}
