/*
 * Gathers candidate expressions for the factor of the k-zeno check from the hybrid network behind
 * a translation. The weak candidates are constants and frozen variables read by the automata. The
 * model candidates come from solving linear predicates for the time step, separately in each mode
 * of the dynamics: conjunction_step and combination_step take invariants and transitions apart,
 * predicate_bound solves what they find, and the results collect in one vector shared through
 * ModelWalk. DravinLtlBounds_compute_bound joins the two kinds according to its mode.
 */
#include "dravin/core/ltl/DravinLtlBounds.h"

#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/flow/DravinDynHandler.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

struct DravinLtlBounds_TAG {
  // Borrowed: DravinLtlBounds_destroy frees only this record, so the translation must outlive it.
  DravinTranslateBase_ptr hyb2disc;
  // The source environment of the translation, whose symbol table and managers belong to the
  // hybrid model and not to its discrete result.
  TarvoEnv_ptr env;
};

namespace {

// Adds the numbers of an expression and the frozen variables it reads;
// explicit stack, so deep expressions do not grow the call stack.
void collect_constants(SymbTable_ptr st, node_ptr expr, Set_t* set)
{
  std::vector<node_ptr> todo{expr};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    // Unary operators leave a child null, so null entries are expected here.
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case NUMBER:
      case NUMBER_FRAC:
      case NUMBER_REAL:
      case NUMBER_EXP: *set = Set_AddMember(*set, n); break;
      case ATOM:
      case DOT:
      case BIT:
      case ARRAY:
        // A variable node is taken whole and its parts are not visited, so the index in a[3] does
        // not add 3. A name that is not a frozen variable adds nothing, and a define is not
        // expanded. From x + 5 >= p, with p frozen and x a state variable, the set gains 5 and p.
        if (SymbTable_is_symbol_frozen_var(st, n)) *set = Set_AddMember(*set, n);
        break;
      case FAILURE:
      case TRUEEXP:
      case FALSEEXP:
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD:
      case UWCONST:
      case SWCONST: break;
      default:
        todo.push_back(cdr(n));
        todo.push_back(car(n));
        break;
    }
  }
}

// The automaton keeps its assignments apart from its formulas; as
// constraints, an invariant assignment belongs to the invariant and a next
// assignment to the transition relation.
node_ptr with_assignments(TarvoEnv_ptr env, DravinSymbolicHA_ptr ha, node_ptr base, int kind)
{
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr out = base;
  // Each assignment is conjoined to the base as an equality; without assignments the base comes
  // back unchanged.
  for (Oiter it = DravinSymbolicHAAssignIter_get_first(ha, kind); !DravinSymbolicHAAssignIter_is_end(it);
       it = DravinSymbolicHAAssignIter_get_next(it)) {
    Pair_ptr a = DravinSymbolicHAAssignIter_elem(it);
    node_ptr v = (node_ptr)Pair_get_first(a);
    // The pair holds the plain variable, so a next assignment of e to x has to become next(x) = e;
    // otherwise it would constrain the current state.
    if (kind == DRAVIN_SHA_NEXT_ASSIGN) v = NodeMgr_find_node(nodes, NEXT, v, nullptr);
    out = ExprMgr_and(x, out, ExprMgr_equal(x, v, (node_ptr)Pair_get_second(a), nullptr));
  }
  return out;
}

node_ptr invariant_of(TarvoEnv_ptr env, DravinSymbolicHA_ptr ha)
{
  return with_assignments(env, ha, DravinSymbolicHA_get_invar_expr(ha), DRAVIN_SHA_INVAR_ASSIGN);
}

node_ptr transition_of(TarvoEnv_ptr env, DravinSymbolicHA_ptr ha)
{
  return with_assignments(env, ha, DravinSymbolicHA_get_trans_expr(ha), DRAVIN_SHA_NEXT_ASSIGN);
}

}  // namespace

DravinLtlBounds_ptr DravinLtlBounds_create(DravinTranslateBase_ptr hyb2disc)
{
  return new DravinLtlBounds_TAG{hyb2disc, DravinTranslateBase_get_src_env(hyb2disc)};
}

void DravinLtlBounds_destroy(DravinLtlBounds_ptr self) { delete self; }

// One set serves the whole network, so a constant used by several processes counts once and the
// integer kept is the largest of them all. The caller owns the list, which is empty when no
// constant or frozen variable was found.
Olist_ptr DravinLtlBounds_compute_weak_bound(DravinLtlBounds_ptr self)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env, ENV_SYMB_TABLE);
  DravinNetwork_ptr net = DravinHyb2Disc_get_src_net(self->hyb2disc);
  Set_t constants = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha(DravinNetworkHybridAsyncIter_get_proc(it));
    if (ha == nullptr) continue;
    collect_constants(st, invariant_of(self->env, ha), &constants);
    collect_constants(st, transition_of(self->env, ha), &constants);
  }
  Olist_ptr out = Olist_create();
  node_ptr largest = nullptr;
  for (Set_Iterator_t i = Set_GetFirstIter(constants); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
    auto n = (node_ptr)Set_GetMember(constants, i);
    // Only plain integers can be compared through node_get_int, so they are reduced to their
    // maximum while fractions, reals and frozen variables are all kept. From 3, 10, 0.5 and p the
    // list gets 0.5 and p in the set's order, then 10.
    if (node_get_type(n) != NUMBER) {
      Olist_append(out, n);
    } else if (largest == nullptr || node_get_int(n) > node_get_int(largest)) {
      largest = n;
    }
  }
  if (largest != nullptr) Olist_append(out, largest);
  Set_ReleaseSet(constants);
  return out;
}

namespace {

struct ModelWalk {
  TarvoEnv_ptr env;
  // Used to compare numbers that are not plain integers with zero.
  TruxEnc_ptr enc;  // the translation's SMT encoder
  SymbTable_ptr st;
  ExprMgr_ptr x;
  NodeMgr_ptr nodes;
  // The continuous variables of the process being walked, borrowed from the loop that releases
  // them.
  Set_t cont;
  // The dynamics of one mode: the rates and step variable used by predicate_bound.
  DravinDynSys_ptr sys;
  // Shared by the walks of all processes and modes, so it can hold duplicates until the walks are
  // over.
  std::vector<node_ptr>* out;
};

bool is_var_kind(int k) { return k == ATOM || k == DOT || k == BIT || k == ARRAY; }

// Stops at the first continuous variable found. A variable is tested as a whole and its parts are
// not visited.
bool reads_cont(const ModelWalk& w, node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (is_var_kind(node_get_type(n))) {
      if (Set_IsMember(w.cont, n)) return true;
      continue;
    }
    // Leaves (numbers, word constants) hold no child nodes.
    if (node_is_leaf(n)) continue;
    todo.push_back(car(n));
    todo.push_back(cdr(n));
  }
  return false;
}

// Whether the expression depends on anything at all: variables of every
// kind, defines, functions and symbolic constants.
bool depends_on_anything(const ModelWalk& w, node_ptr e)
{
  Set_t deps = Formula_GetDependenciesByType(w.st, e, nullptr, VFT_CNIF | VFT_DEFINE | VFT_FUNCTION | VFT_CONSTANTS, false);
  const bool any = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return any;
}

bool negative(const ModelWalk& w, node_ptr c)
{
  // Accepts number nodes only. The caller takes products, minus signs and variables apart first;
  // any other factor, such as a sum inside a product, ends in the unreachable branch.
  switch (node_get_type(c)) {
    case NUMBER: return node_get_int(c) < 0;
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP: return dravin_utils_compare_node_num_zero(w.enc, c) < 0;
    default: UTILS_UNREACHABLE();
  }
}

// The crossing time of one linear predicate in the mode, or null.
node_ptr predicate_bound(const ModelWalk& w, node_ptr pred)
{
  // Works in two passes: the first builds q, the value reached after a step, from the rates of the
  // mode; the second splits q into the coefficient d of the step and the remainder c. For x <= 10
  // with rate 2, q is 2 * delta + x, so d is 2, c is x and the bound amounts to (10 - x) / 2.
  const int k = node_get_type(pred);
  if (k != EQUAL && k != LT && k != GT && k != LE && k != GE) return nullptr;
  // Without a continuous variable the truth of the predicate does not change as time passes, so
  // there is no crossing time to solve for.
  if (!reads_cont(w, pred)) return nullptr;
  Pair_ptr parts = dravin_dyn_utils_separate(w.x, w.st, pred, dravin_dyn_utils_term_is_cont_var);
  auto cont_part = (node_ptr)Pair_get_first(parts);
  auto rest = (node_ptr)Pair_get_second(parts);
  Pair_destroy(parts);
  // Selects which rate to ask for: true for > and >=, false for <, <= and =. A term with a
  // negative sign asks for the opposite one.
  const bool up = k == GT || k == GE;
  node_ptr ind = DravinDynSys_get_ind_var(w.sys);
  // q: for each continuous term, rate times the step plus the variable.
  node_ptr q = nullptr;
  auto add_term = [&](node_ptr var, bool direction) {
    node_ptr r = DravinDynSys_get_rate(w.sys, var, direction);
    // A variable with no rate or a zero rate adds no term; if this happens to all of them, q stays
    // null and the predicate gives no bound.
    if (r == nullptr || dravin_utils_compare_node_num_zero(w.env, r) == 0) return;
    node_ptr term = ExprMgr_plus(w.x, ExprMgr_times(w.x, r, ind), var);
    q = q == nullptr ? term : ExprMgr_plus(w.x, q, term);
  };
  // Each entry carries the sign under which its subterm counts. In x - (y - z), y is reached with
  // -1 and z with 1. The right operand is pushed first, so the terms of q keep their order from
  // left to right.
  std::vector<std::pair<node_ptr, int>> todo{{cont_part, 1}};
  while (!todo.empty()) {
    auto [n, sign] = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case PLUS: todo.push_back({cdr(n), sign}); todo.push_back({car(n), sign}); break;
      case MINUS: todo.push_back({cdr(n), -sign}); todo.push_back({car(n), sign}); break;
      case UMINUS: todo.push_back({car(n), -sign}); break;
      // Looks for the variable of the product among its factors and counts the sign changes on the
      // way: in -2 * x the sign flips once, so x is looked up with the opposite direction. A
      // product without a variable of this mode adds nothing.
      case TIMES: {
        node_ptr var = nullptr;
        int s = sign;
        std::vector<node_ptr> factors{n};
        while (!factors.empty()) {
          node_ptr f = factors.back();
          factors.pop_back();
          if (node_get_type(f) == TIMES) {
            factors.push_back(cdr(f));
            factors.push_back(car(f));
          } else if (node_get_type(f) == UMINUS) {
            s = -s;
            factors.push_back(car(f));
          } else if (is_var_kind(node_get_type(f)) && DravinDynSys_has_var(w.sys, f)) {
            var = f;
          } else if (!is_var_kind(node_get_type(f)) && negative(w, f)) {
            s = -s;
          }
        }
        if (var != nullptr) add_term(var, s > 0 ? up : !up);
        break;
      }
      // What remains must be a variable: a bare number in the continuous part is not accepted.
      default:
        if (!is_var_kind(node_get_type(n))) UTILS_UNREACHABLE();
        add_term(n, sign > 0 ? up : !up);
        break;
    }
  }
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(w.env, ENV_WFF_PRINTER);
  OptsHandler_ptr opts = OptsHandler_of(w.env);
  if (q == nullptr) {
    if (opt_verbose_level_ge(opts, 2))
      StreamMgr_nprint_error(StreamMgr_of(w.env), printer, "No bound for predicate predicate %N.\n", pred);
    return nullptr;
  }
  // (rest - c) / d, where q = d * step + c.
  node_ptr d = ExprMgr_number(w.x, 0), c = ExprMgr_number(w.x, 0);
  // Walks q with the same sign scheme as the first pass.
  std::vector<std::pair<node_ptr, int>> sum{{q, 1}};
  while (!sum.empty()) {
    auto [n, sign] = sum.back();
    sum.pop_back();
    switch (node_get_type(n)) {
      case PLUS: sum.push_back({cdr(n), sign}); sum.push_back({car(n), sign}); break;
      case MINUS: sum.push_back({cdr(n), -sign}); sum.push_back({car(n), sign}); break;
      case UMINUS: sum.push_back({car(n), -sign}); break;
      // The products of q are rates times the step, so the factor that is the step is left out and
      // the others are multiplied into d. For 2 * delta, coef goes from 1 to 1 * 2.
      case TIMES: {
        node_ptr coef = ExprMgr_number(w.x, sign);
        std::vector<node_ptr> factors{n};
        while (!factors.empty()) {
          node_ptr f = factors.back();
          factors.pop_back();
          if (node_get_type(f) == TIMES) {
            factors.push_back(cdr(f));
            factors.push_back(car(f));
          } else if (node_get_type(f) == UMINUS) {
            coef = ExprMgr_unary_minus(w.x, coef);
            factors.push_back(car(f));
          } else if (f != ind) {
            switch (node_get_type(f)) {
              case DIVIDE:
                // A division such as 1/3 is taken as one constant factor. One that reads any
                // symbol is reported as an internal error.
                if (depends_on_anything(w, f))
                  ErrorMgr_internal_error(ErrorMgr_of(w.env), "Found non-constant division while extracting bounds.\n");
                break;
              case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case ATOM: case DOT: case BIT:
              case ARRAY:
                break;
              default: UTILS_UNREACHABLE();
            }
            coef = ExprMgr_times(w.x, coef, f);
          }
        }
        d = ExprMgr_plus(w.x, d, coef);
        break;
      }
      default:
        if (!is_var_kind(node_get_type(n))) UTILS_UNREACHABLE();
        // The step itself with a negative sign (q = -delta + x, from a rate
        // -1) counts -1 in the coefficient of the step: taking its negation
        // as a constant would leave d at 0 and divide by zero.
        if (n == ind) {
          // This also covers a step that stands alone with a positive sign: q = delta + x gives d
          // = 1 and c = x.
          d = ExprMgr_plus(w.x, d, ExprMgr_number(w.x, sign));
        } else {
          c = ExprMgr_plus(w.x, c, sign > 0 ? n : ExprMgr_unary_minus(w.x, n));
        }
        break;
    }
  }
  // The bound can read variables of the model through c and rest, so it is an expression whose
  // value may differ from state to state.
  node_ptr bound = ExprMgr_divide(w.x, ExprMgr_minus(w.x, rest, c), d);
  if (opt_verbose_level_ge(opts, 2))
    StreamMgr_nprint_error(StreamMgr_of(w.env), printer, "Bound for predicate %N: %N\n", pred, bound);
  return bound;
}

// The conjuncts of an expression, left to right (an expression that is
// no conjunction is its own single conjunct).
void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == AND) {
      // The right side is pushed first, so the left one is popped first and the order is kept.
      todo.push_back(cdr(n));
      todo.push_back(car(n));
    } else {
      out.push_back(n);
    }
  }
}

void predicates_of(const ModelWalk& w, node_ptr e)
{
  std::vector<node_ptr> parts;
  conjuncts(e, parts);
  for (node_ptr c : parts) {
    // Conjuncts that are no relation, or have no crossing time in this mode, come back null and
    // are dropped here.
    if (node_ptr b = predicate_bound(w, c)) w.out->push_back(b);
  }
}

// A case gives the step to the value of each alternative, an implication
// the predicates of its consequent, anything else the predicates of its
// conjuncts.
void conjunction_step(const ModelWalk& w, node_ptr e)
{
  // A null or true expression restricts nothing and yields no bound.
  if (e == nullptr || node_get_type(e) == TRUEEXP) return;
  switch (node_get_type(e)) {
    case CASE:
      // Each link of the chain holds a pair of condition and value in its car; only the value is
      // followed. The loop ends at the first tail that is not another case.
      for (node_ptr c = e; c != nullptr && node_get_type(c) == CASE; c = cdr(c)) conjunction_step(w, cdr(car(c)));
      return;
    case IMPLIES: predicates_of(w, cdr(e)); return;
    // A disjunction is not accepted at this level. The transition relation may contain them, which
    // is why combination_step splits it down to single relations before calling this function.
    case OR: UTILS_UNREACHABLE();
    default: predicates_of(w, e);
  }
}

// Whether a predicate reads a variable in the next state.
bool reads_next(const ModelWalk& w, node_ptr e)
{
  Set_t deps = Formula_GetDependenciesByType(w.st, e, nullptr, VFT_NEXT, false);
  const bool next = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return next;
}

// Walks a transition formula while tracking polarity: positive is true under an even number of
// negations. Relations are handed on in the form that holds at that polarity, so in !(x < 5) the
// relation used is x >= 5.
void combination_step(const ModelWalk& w, node_ptr e, bool positive)
{
  if (e == nullptr) return;
  const int k = node_get_type(e);
  auto relation = [&](int kind) {
    node_ptr p = NodeMgr_find_node(w.nodes, kind, car(e), cdr(e));
    // A relation that reads the next state describes the value after the jump and not when the
    // jump becomes possible, so only relations over the current state are solved.
    if (!reads_next(w, p)) conjunction_step(w, p);
  };
  switch (k) {
    case TRUEEXP:
    case FALSEEXP:
    case ATOM:
    case DOT:
    case BIT:
    case ARRAY:
    case NUMBER:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case SETIN:
    case FAILURE: return;
    case NOT: combination_step(w, car(e), !positive); return;
    case AND:
    case OR:
      combination_step(w, car(e), positive);
      combination_step(w, cdr(e), positive);
      return;
    case IMPLIES:
      // a -> b means !a | b, so the left side is walked with the opposite polarity.
      combination_step(w, car(e), !positive);
      combination_step(w, cdr(e), positive);
      return;
    case IFF:
      // An equivalence holds with both sides true or both false, so each side is walked in both
      // polarities.
      for (bool p : {true, false}) {
        combination_step(w, car(e), p);
        combination_step(w, cdr(e), p);
      }
      return;
    case NEXT: combination_step(w, car(e), positive); return;
    case CASE:
      for (node_ptr c = e; c != nullptr && node_get_type(c) == CASE; c = cdr(c)) {
        // A condition must hold for its own alternative and fail for the later ones, so it is
        // walked in both polarities; the value keeps the polarity of the whole case.
        combination_step(w, car(car(c)), !positive);
        combination_step(w, car(car(c)), positive);
        combination_step(w, cdr(car(c)), positive);
      }
      return;
    // A negated equality is a disequality, for which there is no crossing time to solve, so it is
    // dropped. A negated disequality, in turn, is used as an equality.
    case EQUAL: if (positive) relation(EQUAL); return;
    case NOTEQUAL: if (!positive) relation(EQUAL); return;
    case LT: relation(positive ? LT : GE); return;
    case GT: relation(positive ? GT : LE); return;
    case LE: relation(positive ? LE : GT); return;
    case GE: relation(positive ? GE : LT); return;
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

// Solves the predicates of each hybrid process in each of its modes. The caller owns the list,
// which is empty when nothing could be solved.
Olist_ptr DravinLtlBounds_compute_bound_model(DravinLtlBounds_ptr self)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env, ENV_SYMB_TABLE);
  DravinNetwork_ptr net = DravinHyb2Disc_get_src_net(self->hyb2disc);
  std::vector<node_ptr> found;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcHybrid_ptr proc = DravinNetworkHybridAsyncIter_get_proc(it);
    Set_t cont = Set_Freeze(DravinNetworkProcHybrid_get_cont_vars(proc));
    DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha(proc);
    // Without continuous variables or an automaton there are no dynamics to solve against. The set
    // has to be released on this path as well.
    if (Set_IsEmpty(cont) || ha == nullptr) {
      Set_ReleaseSet(cont);
      continue;
    }
    // The time step is looked up by process name, so each process is solved for its own step
    // variable.
    node_ptr delta = dravin_utils_get_delta_var(self->env, DravinNetworkProcess_get_name((DravinNetworkProcess_ptr)proc));
    DravinDynHandler_ptr h = DravinDynHandler_create(
        self->env, DravinHyb2Disc_get_menc(self->hyb2disc), DravinSymbolicHA_get_flow_expr(ha),
        DravinSymbolicHA_get_explicit_flow_expr(ha), DravinSymbolicHA_get_invar_expr(ha), cont, delta);
    // Has to come before the mode count and the dynamics of a mode are read below.
    DravinDynHandler_enumerate_modes(h);
    // Rates can differ between modes, so the same guard can give several bounds: x >= 10 amounts
    // to (10 - x) / 1 where x grows at rate 1 and (10 - x) / 2 where it grows at rate 2.
    for (int m = 0; m < DravinDynHandler_get_mode_count(h); ++m) {
      ModelWalk w{self->env, DravinHyb2Disc_get_menc(self->hyb2disc), st, (ExprMgr_ptr)TarvoEnv_get_value(self->env, ENV_EXPR_MANAGER),
                  (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR), cont, DravinDynHandler_get_dyn_sys(h, m),
                  &found};
      std::vector<node_ptr> invariant;
      conjuncts(DravinDynSys_get_invariant(w.sys), invariant);
      // The invariant is split first, so each conjunct can itself be a case or an implication.
      for (node_ptr c : invariant) conjunction_step(w, c);
      // The transition relation belongs to the whole automaton and not to one mode, so it is
      // walked again with the rates of each mode.
      combination_step(w, transition_of(self->env, ha), true);
    }
    // The handler was given cont, so it is destroyed before the set is released.
    DravinDynHandler_destroy(h);
    Set_ReleaseSet(cont);
  }
  // Modes with equal rates produce the same expression repeatedly; the set keeps one of each, and
  // the list then follows the set's order.
  Set_t distinct = Set_MakeEmpty();
  for (node_ptr b : found) distinct = Set_AddMember(distinct, b);
  Olist_ptr out = Olist_create();
  for (Set_Iterator_t i = Set_GetFirstIter(distinct); !Set_IsEndIter(i); i = Set_GetNextIter(i))
    Olist_append(out, Set_GetMember(distinct, i));
  Set_ReleaseSet(distinct);
  return out;
}

// Mode 0 or less gives only the number 1, mode 1 puts the weak candidates before it, and mode 2 or
// more also appends the model candidates. With a weak candidate 10 and a model candidate (10 - x)
// / 2, mode 2 gives 10, 1, (10 - x) / 2. The caller owns the list.
Olist_ptr DravinLtlBounds_compute_bound(DravinLtlBounds_ptr self, int mode)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(self->env, ENV_EXPR_MANAGER);
  Olist_ptr out = mode >= 1 ? DravinLtlBounds_compute_weak_bound(self) : Olist_create();
  // Added in every mode, so the result is never empty.
  Olist_append(out, ExprMgr_number(x, 1));
  if (mode >= 2) {
    Olist_ptr model = DravinLtlBounds_compute_bound_model(self);
    // Only the element pointers move over, so the temporary list can be destroyed afterwards.
    for (Oiter it = Olist_first(model); !Oiter_is_end(it); it = Oiter_next(it)) Olist_append(out, Oiter_element(it));
    Olist_destroy(model);
  }
  return out;
}
