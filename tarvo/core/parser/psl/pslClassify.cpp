// Classification of PSL formulas: propositional and transition-propositional
// expressions, the LTL and OBE (branching) fragments, and the supported
// subset with its SERE and repetition rules. Every predicate only reads the
// tree; the supported-subset test prints why a formula is refused.
#include <initializer_list>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

inline int op_of(PslNode_ptr e) { return node_get_type(e); }

bool is_leaf_or_id(PslNode_ptr e) { return psl_node_is_leaf(e) || psl_node_is_id(e); }

bool is_relational(int op) { return (op >= EQUAL && op <= DIVIDE) || op == PSL_EQEQ; }

bool is_binary_boolean(int op)
{
  return op == IMPLIES || op == IFF || op == OR || op == XOR || op == AND || op == PSL_OR ||
         op == PSL_CARET;
}

bool is_ctl(int op)
{
  return (op >= EX && op <= AG) || op == EU || op == AU;
}

// A SERE element that is a boolean expression, bracketed or not.
bool is_propositional_element(PslNode_ptr e)
{
  if (psl_node_is_sere(e)) return psl_node_sere_is_propositional(e);
  return PslNode_is_propositional(e);
}

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env)
{
  return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
}

bool refuse(TarvoEnv_ptr env, PslNode_ptr e, const char* reason)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_nprint_error(streams, wff_printer(env), "In PSL expression '%N", e);
  StreamMgr_print_error_text(streams, reason);
  return false;
}

[[noreturn]] void expected_number(TarvoEnv_ptr env, PslNode_ptr where)
{
  StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "In expression %N", where);
  ErrorMgr_error_expected_number(ErrorMgr_of(env));
}

template <typename Pred>
bool case_parts(PslNode_ptr e, Pred pred)
{
  while (psl_node_is_case(e)) {
    if (!pred(psl_node_get_case_cond(e)) || !pred(psl_node_get_case_then(e))) return false;
    e = psl_node_get_case_next(e);
  }
  return pred(e);
}

template <typename Pred>
bool ite_parts(PslNode_ptr e, Pred pred)
{
  return pred(psl_node_get_ite_cond(e)) && pred(psl_node_get_ite_then(e)) &&
         pred(psl_node_get_ite_else(e));
}

}  // namespace

/* ------------------------------------------------------------ propositional */

bool psl_node_is_propositional(PslNode_ptr e, bool n)
{
  if (e == nullptr || is_leaf_or_id(e)) return true;
  const int op = op_of(e);
  if (op == EQDEF || is_relational(op)) return true;
  auto prop = [n](PslNode_ptr x) { return psl_node_is_propositional(x, n); };
  if (is_binary_boolean(op)) return prop(car(e)) && prop(cdr(e));
  switch (op) {
    case CONTEXT:
      return prop(cdr(e));
    case NOT:
    case PSL_TILDE:
      return prop(car(e));
    case SMALLINIT:
      return psl_node_is_propositional(car(e), false);
    case NEXT:
      return n && psl_node_is_propositional(car(e), false);
    case CASE:
      return case_parts(e, prop);
    case PSL_ITE:
      return ite_parts(e, prop);
    case PSL_REPLPROP:
      return prop(psl_node_repl_prop_get_property(e));
    default:
      return false;
  }
}

bool PslNode_is_propositional(PslNode_ptr e) { return psl_node_is_propositional(e, false); }

// A NEXT or SMALLINIT at the root clears the flag for its operand; any other
// root passes it on, so exactly one NEXT level is admitted below.
bool PslNode_is_trans_propositional(PslNode_ptr e) { return psl_node_is_propositional(e, true); }

bool PslNode_propositional_contains_next(PslNode_ptr e)
{
  while (e != nullptr && !is_leaf_or_id(e)) {
    const int op = op_of(e);
    if (op == CASE) {
      if (PslNode_propositional_contains_next(psl_node_get_case_cond(e)) ||
          PslNode_propositional_contains_next(psl_node_get_case_then(e)))
        return true;
      e = psl_node_get_case_next(e);
    }
    else if (op == PSL_ITE) {
      if (PslNode_propositional_contains_next(psl_node_get_ite_cond(e)) ||
          PslNode_propositional_contains_next(psl_node_get_ite_then(e)))
        return true;
      e = psl_node_get_ite_else(e);
    }
    else if (is_binary_boolean(op) || is_relational(op)) {
      // Arithmetic operands are searched too: a + next(b) refers to the next state.
      if (PslNode_propositional_contains_next(car(e))) return true;
      e = cdr(e);
    }
    else if (op == CONTEXT || op == PSL_REPLPROP) {
      e = cdr(e);
    }
    else if (op == NOT || op == PSL_TILDE) {
      e = car(e);
    }
    else {
      return op == NEXT;
    }
  }
  return false;
}

/* ------------------------------------------------------------- OBE and LTL */

bool PslNode_is_obe(PslNode_ptr e)
{
  if (e == nullptr) return true;
  const int op = op_of(e);
  if (op == PSL_X || op == PSL_X_STRONG || op == OP_NEXT || op == UNTIL || op == OP_GLOBAL ||
      op == OP_FUTURE || (op >= PSL_ALWAYS && op <= PSL_W))
    return false;
  if (is_leaf_or_id(e) || is_relational(op)) return true;
  if (is_binary_boolean(op) || op == EU || op == AU) return PslNode_is_obe(car(e)) && PslNode_is_obe(cdr(e));
  switch (op) {
    case NOT:
    case EX:
    case AX:
    case EF:
    case AF:
    case EG:
    case AG:
    case PSL_TILDE:
      return PslNode_is_obe(car(e));
    case CONTEXT:
      return PslNode_is_obe(cdr(e));
    case CASE:
      return case_parts(e, PslNode_is_obe);
    case PSL_ITE:
      return ite_parts(e, PslNode_is_obe);
    case PSL_REPLPROP:
      return PslNode_is_obe(psl_node_repl_prop_get_property(e));
    default:
      return false;
  }
}

bool PslNode_is_ltl(PslNode_ptr e)
{
  if (e == nullptr) return true;
  const int op = op_of(e);
  if (is_ctl(op)) return false;
  if (is_leaf_or_id(e) || is_relational(op)) return true;
  if (is_binary_boolean(op) || op == UNTIL || (op >= PSL_BEFORE_STRONG && op <= PSL_UNTIL_INCL) ||
      op == PSL_W)
    return PslNode_is_ltl(car(e)) && PslNode_is_ltl(cdr(e));
  if (op == OP_NEXT || psl_node_is_extended_next(e)) {
    if (!PslNode_is_ltl(car(e))) return false;
    if (cdr(e) == nullptr) return true;
    PslNode_ptr when = psl_node_extended_next_get_when(e);
    PslNode_ptr cond = psl_node_extended_next_get_condition(e);
    if (cond != nullptr && !PslNode_is_ltl(cond)) return false;
    return when == nullptr || psl_node_is_range(when) || PslNode_is_ltl(when);
  }
  switch (op) {
    case NOT:
    case OP_GLOBAL:
    case OP_FUTURE:
    case PSL_ALWAYS:
    case PSL_NEVER:
    case PSL_EVENTUALLY_STRONG:
    case PSL_TILDE:
      return PslNode_is_ltl(car(e));
    case CONTEXT:
      return PslNode_is_ltl(cdr(e));
    case CASE:
      return case_parts(e, PslNode_is_ltl);
    case PSL_ITE:
      return ite_parts(e, PslNode_is_ltl);
    case PSL_REPLPROP:
      return PslNode_is_ltl(psl_node_repl_prop_get_property(e));
    default:
      return false;
  }
}

/* ------------------------------------------------------- supported subset */

bool PslNode_is_handled_psl(TarvoEnv_ptr env, PslNode_ptr e)
{
  for (;;) {
    if (e == nullptr || PslNode_is_propositional(e)) return true;
    const int op = op_of(e);
    if (is_ctl(op)) return false;  // left to the branching-time route, silently

    if (psl_node_is_suffix_implication_weak(e)) {
      return refuse(env, e, "'\nWeak suffix implications are not currently supported.\n");
    }
    if ((op >= PSL_WITHIN_STRONG && op <= PSL_WHILENOT_INCL) || op == PSL_ABORT) {
      return refuse(env, e, "'\nPSL operator not currently supported.\n");
    }
    if (psl_node_is_extended_next(e)) {
      PslNode_ptr operand = psl_node_extended_next_get_expr(e);
      PslNode_ptr cond = psl_node_extended_next_get_condition(e);
      if (operand == nullptr || !PslNode_is_handled_psl(env, operand) ||
          (cond != nullptr && !PslNode_is_propositional(cond))) {
        return refuse(env, e, "'\nPSL next expression contains an unsupported feature.\n");
      }
      PslNode_ptr when = psl_node_extended_next_get_when(e);
      if (psl_node_is_range(when) && (!psl_node_is_number(psl_node_range_get_low(when)) ||
                                      !psl_node_is_number(psl_node_range_get_high(when)))) {
        expected_number(env, when);
      }
      // The operand is known to be supported: go on with the when/condition pair.
      e = cdr(e);
      continue;
    }
    if (psl_node_is_suffix_implication(e)) {
      PslNode_ptr premise = psl_node_suffix_implication_get_premise(e);
      if (!psl_node_is_unbound_star_free(env, premise)) {
        return refuse(env, e, "'\nPremise in suffix implication contains an unsupported feature.\n");
      }
      if (!PslNode_is_handled_psl(env, premise)) return false;
      e = psl_node_suffix_implication_get_consequence(e);
      continue;
    }
    if (psl_node_is_sere(e)) {
      if (psl_node_is_handled_sere(env, e, true)) return true;
      return refuse(env, e, "'\nPSL SERE expression contains an unsupported feature.\n");
    }
    if (!PslNode_is_handled_psl(env, car(e))) return false;
    e = cdr(e);
  }
}

bool psl_node_is_handled_sere(TarvoEnv_ptr env, PslNode_ptr r, bool top)
{
  if (r == nullptr) return false;
  if (PslNode_is_propositional(r)) return true;
  switch (op_of(r)) {
    case PSL_SEREBRACKETS:
      return psl_node_is_handled_sere(env, car(r), top);
    case PSL_SERECONCAT:
      if (!psl_node_is_handled_sere(env, car(r), false) || !psl_node_is_handled_sere(env, cdr(r), false))
        return false;
      return !top || psl_node_is_emptystar_free(car(r)) || psl_node_is_emptystar_free(cdr(r));
    case PSL_SEREFUSION:
      return psl_node_is_handled_sere(env, car(r), false) &&
             psl_node_is_handled_sere(env, cdr(r), false) && psl_node_is_emptystar_free(car(r)) &&
             psl_node_is_emptystar_free(cdr(r));
    case PSL_SERECOMPOUND: {
      PslNode_ptr left = psl_node_sere_compound_get_left(r);
      PslNode_ptr right = psl_node_sere_compound_get_right(r);
      const int cop = op_of(car(r));
      if (cop == AND || cop == PSL_2AMPERSAND) {
        // Conjuncts must not repeat: their lengths have to be fixed.
        for (PslNode_ptr part : {left, right}) {
          if (is_leaf_or_id(part)) continue;
          if (!psl_node_is_star_free(part) || psl_node_sere_is_repeated(part)) return false;
        }
        return psl_node_is_handled_sere(env, left, top) && psl_node_is_handled_sere(env, right, top);
      }
      if (cop == OR && !top) {
        return psl_node_is_handled_sere(env, left, false) && psl_node_is_handled_sere(env, right, false);
      }
      return psl_node_is_emptystar_free(left) && psl_node_is_emptystar_free(right) &&
             psl_node_is_handled_sere(env, left, top) && psl_node_is_handled_sere(env, right, top);
    }
    case PSL_SEREREPEATED:
      return psl_node_is_handled_star(env, r, top);
    default:
      return false;
  }
}

bool psl_node_is_handled_star(TarvoEnv_ptr env, PslNode_ptr r, bool top)
{
  PslNode_ptr repeated = car(car(r));
  if (psl_node_sere_is_star_count(r)) {
    PslNode_ptr count = psl_node_sere_star_get_count(r);
    if (!psl_node_is_number(count)) expected_number(env, r);
    if (psl_node_number_get_value(count) <= 0) return false;
    return repeated != nullptr && psl_node_is_handled_sere(env, repeated, top);
  }
  if (psl_node_sere_is_stareq(r) || psl_node_sere_is_starminusgt(r)) return false;
  if (psl_node_sere_is_star(r) && top) return false;
  return repeated == nullptr || is_propositional_element(repeated);
}

/* ---------------------------------------------------------- star analyses */

bool psl_node_is_unbound_star_free(TarvoEnv_ptr env, PslNode_ptr r)
{
  if (is_leaf_or_id(r)) return true;
  if (psl_node_sere_is_repeated(r)) {
    if (!psl_node_sere_is_star_count(r)) return false;
    if (!psl_node_is_number(psl_node_sere_star_get_count(r))) expected_number(env, r);
  }
  return psl_node_is_unbound_star_free(env, car(r)) && psl_node_is_unbound_star_free(env, cdr(r));
}

bool psl_node_is_emptystar_free(PslNode_ptr r)
{
  if (is_leaf_or_id(r)) return true;
  if (psl_node_sere_is_plus(r) || psl_node_sere_is_star_count(r)) return true;
  if (psl_node_sere_is_star(r)) return false;
  if (op_of(r) == PSL_SERECONCAT) {
    return psl_node_is_emptystar_free(car(r)) || psl_node_is_emptystar_free(cdr(r));
  }
  return psl_node_is_emptystar_free(car(r)) && psl_node_is_emptystar_free(cdr(r));
}

bool psl_node_is_star_free(PslNode_ptr r)
{
  if (is_leaf_or_id(r)) return true;
  if (psl_node_sere_is_repeated(r)) return false;
  return psl_node_is_star_free(car(r)) && psl_node_is_star_free(cdr(r));
}
