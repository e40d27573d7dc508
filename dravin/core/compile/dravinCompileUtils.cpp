// Compile utilities of the hybrid front end.
#include "dravin/core/compile/dravinCompileUtils.h"

#include <cstdint>

#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Walks expression trees to answer what the hybrid passes need to know about der(), linearity and
// variables. The der() walk keeps its answers in a hash held by the symbol table, so a node asked
// about twice is walked once; the other walks compute afresh. Linearity is judged from the shape
// of the tree, with the dependency set of an operand deciding whether a factor counts as constant.
// The remaining functions collect or filter sets of names, and release the dependency sets they
// ask for.
constexpr intptr_t kHasDer = 1;
// Both marks are non-zero because find_assoc gives null, read as 0, for a node not stored yet; a
// mark of 0 would look like a missing entry.
constexpr intptr_t kNoDer = 2;

hash_ptr der_memo(SymbTable_ptr st)
{
  return SymbTable_get_handled_hash_ptr(st, "DRAVIN_COMPILE_UTILS_CHECK_DER_HASH", nullptr, nullptr, nullptr, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

bool has_der(SymbTable_ptr st, hash_ptr memo, node_ptr e, node_ptr context);

// An identifier: constants, variables, functions and undefined names have
// no der(); a define's body (or a parameter's actual) is walked in its own
// context, which fills the memo for it, but the identifier itself counts as
// without der() (the memo is keyed by node, not by context).
bool identifier_has_der(SymbTable_ptr st, hash_ptr memo, node_ptr e, node_ptr context)
{
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, e, context);
  node_ptr name = ResolveSymbol_get_resolved_name(rs);
  // Looked up under the resolved name, which can be a different node from e, the key has_der uses
  // for the identifier as written.
  const intptr_t known = (intptr_t)find_assoc(memo, name);
  if (known != 0) return known == kHasDer;
  if (!ResolveSymbol_is_defined(rs)) return false;
  if (ResolveSymbol_is_array_def(rs))
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(st))), "Array define are NOT suported in DRAVIN!\n");
  if (ResolveSymbol_is_define(rs)) {
    has_der(st, memo, SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name));
  } else if (ResolveSymbol_is_parameter(rs)) {
    has_der(st, memo, SymbTable_get_actual_parameter(st, name), SymbTable_get_actual_parameter_context(st, name));
  }
  return false;
}

bool has_der_uncached(SymbTable_ptr st, hash_ptr memo, node_ptr e, node_ptr context)
{
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT: return identifier_has_der(st, memo, e, context);
    case CONTEXT: return has_der(st, memo, cdr(e), context);
    case DRAVIN_DER: return true;
    // The || stops at the first der(): in der(x) + y the right operand is not walked, so it gets
    // no memo entry from this visit.
    default: return has_der(st, memo, car(e), context) || has_der(st, memo, cdr(e), context);
  }
}

bool has_der(SymbTable_ptr st, hash_ptr memo, node_ptr e, node_ptr context)
{
  // This test comes before anything reads car or cdr as nodes, which a leaf does not have. Null
  // and leaves are answered directly and take no room in the memo.
  if (e == nullptr || node_is_leaf(e)) return false;
  const intptr_t known = (intptr_t)find_assoc(memo, e);
  if (known != 0) return known == kHasDer;
  const bool result = has_der_uncached(st, memo, e, context);
  insert_assoc(memo, e, (void*)(result ? kHasDer : kNoDer));
  return result;
}

bool depends_on_vars(SymbTable_ptr st, node_ptr e)
{
  // The set belongs to this function, so emptiness is read into a local before the release.
  Set_t deps = Formula_GetDependencies(st, e, nullptr);
  const bool some = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return some;
}

// Adds to the two sets in place; they are passed by address because Set_AddMember returns the set
// to use from then on.
void flow_vars(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e, Set_t* ders, Set_t* vars)
{
  switch (node_get_type(e)) {
    case PLUS: case MINUS: case TIMES: case DIVIDE:
      flow_vars(env, st, car(e), ders, vars);
      flow_vars(env, st, cdr(e), ders, vars);
      return;
    case UMINUS: case NEXT: case FLOOR: case ATTIME: flow_vars(env, st, car(e), ders, vars); return;
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return;
    case ARRAY: case ATOM: case DOT:
      // Identifiers that are not variables are dropped without a message.
      if (SymbTable_is_symbol_var(st, e)) *vars = Set_AddMember(*vars, (Set_Element_t)e);
      return;
    // The der() term is stored whole and not entered, so x in der(x) does not appear among the
    // variables unless it also occurs outside.
    case DRAVIN_DER: *ders = Set_AddMember(*ders, (Set_Element_t)e); return;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "dravin_compile_utils_get_flow_var_comb_rec: unknown node type: %d\n",
                              node_get_type(e));
  }
}

}  // namespace

bool dravin_compile_utils_has_der_operator(SymbTable_ptr st, node_ptr expr, node_ptr context)
{
  return has_der(st, der_memo(st), expr, context);
}

bool dravin_compile_utils_is_linear_comb(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr t)
{
  switch (node_get_type(t)) {
    case ATTIME: case UMINUS: case NEXT: case DRAVIN_DER:
      return dravin_compile_utils_is_linear_comb(env, st, car(t));
    // The algebra of flows (fraction pairs, coefficients, polynomials) has
    // no rule for floor: a flow der(x) = floor(r) taken as linear ends the
    // program in it, so such dynamics are refused as ones the tool cannot
    // handle.
    case FLOOR: return false;
    case ARRAY: case ATOM: case DOT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return true;
    case PLUS: case MINUS:
      return dravin_compile_utils_is_linear_comb(env, st, car(t)) && dravin_compile_utils_is_linear_comb(env, st, cdr(t));
    case TIMES: case DIVIDE:
      // A factor without dependencies is not inspected itself: in sin(2) * x the answer comes from
      // x alone.
      if (!depends_on_vars(st, car(t))) return dravin_compile_utils_is_linear_comb(env, st, cdr(t));
      if (!depends_on_vars(st, cdr(t))) return dravin_compile_utils_is_linear_comb(env, st, car(t));
      // Both operands depend on something, as in x * y, so the term is refused.
      return false;
    // Refused as terms even when their argument is constant: x + sin(2) is not linear here.
    case SIN_FUN: case COS_FUN: case TAN_FUN: case LN_FUN: case EXP_FUN: case POW_FUN: case PI_CONST: return false;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "dravin_compile_utils_is_linear_comb: unknown node type: %d\n",
                              node_get_type(t));
  }
}

bool dravin_compile_utils_is_pred_linear(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr pred)
{
  // The constants have no operands to look at. Anything else must be a binary relation with both
  // sides present; the relation's own operator is not examined.
  const int t = node_get_type(pred);
  if (t == FALSEEXP || t == TRUEEXP) return true;
  return dravin_compile_utils_is_linear_comb(env, st, car(pred)) &&
         dravin_compile_utils_is_linear_comb(env, st, cdr(pred));
}

Pair_ptr dravin_compile_utils_get_flow_var(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr relation)
{
  Set_t ders = Set_MakeEmpty();
  Set_t vars = Set_MakeEmpty();
  // Both sides feed the same two sets, so orientation does not matter: der(x) = 2 * y + 1 and 2 *
  // y + 1 = der(x) both give {der(x)} and {y}.
  flow_vars(env, st, car(relation), &ders, &vars);
  flow_vars(env, st, cdr(relation), &ders, &vars);
  return Pair_create(ders, vars);
}

bool dravin_compile_utils_has_var_of_type(TarvoEnv_ptr, SymbTable_ptr st, node_ptr expr, node_ptr context,
                                          bool (*pred)(const SymbType_ptr))
{
  Set_t deps = Formula_GetDependencies(st, expr, context);
  // Stays false for an expression without variables.
  bool found = false;
  SET_FOREACH(deps, it) {
    node_ptr v = (node_ptr)Set_GetMember(deps, it);
    // The type is asked only for names that pass the variable test, since the dependencies are not
    // assumed to be variables.
    if (SymbTable_is_symbol_var(st, v) && pred(SymbTable_get_var_type(st, v))) found = true;
  }
  Set_ReleaseSet(deps);
  return found;
}

bool dravin_compile_utils_all_vars_of_type(TarvoEnv_ptr, SymbTable_ptr st, node_ptr expr, node_ptr context,
                                           bool (*pred)(const SymbType_ptr))
{
  Set_t deps = Formula_GetDependencies(st, expr, context);
  // Stays true for an expression without variables, so a caller that needs at least one must also
  // ask dravin_compile_utils_has_var_of_type.
  bool all = true;
  SET_FOREACH(deps, it) {
    node_ptr v = (node_ptr)Set_GetMember(deps, it);
    if (SymbTable_is_symbol_var(st, v) && !pred(SymbTable_get_var_type(st, v))) all = false;
  }
  Set_ReleaseSet(deps);
  return all;
}
