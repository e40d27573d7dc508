// Hybrid quantifier elimination. Predicates are canonicalised before they
// get an abstraction variable (a < b is not (b <= a), equalities order
// their operands), and identified by their solver term, so that x < y and
// y > x share one variable. During a walk every theory predicate on the
// path is an assumption of the consistency store; a branch is cut when the
// store reports a conflict, and a path reaching TRUE is confirmed by a full
// solve of the path's literals by the SMT solver, so an incomplete
// consistency check (integers) never makes the result larger than the
// projection.
#include "kavri/core/qe/hybrid/qeHybrid.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/utils/BddArray.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kLayer = "__qehybrid_balayer__";
const char* const kPrefix = "__qehybrid_a";

struct Call {
  TarvoEnv_ptr env;
  Set_t keep;
  hash_ptr cache;
  TruxEnc_ptr enc;
  SymbLayer_ptr layer;
  std::unordered_map<size_t, node_ptr> by_term;      // predicate term id -> abstraction variable
  std::unordered_map<node_ptr, trux_term> by_var;    // abstraction variable -> predicate term
  std::vector<node_ptr> vars;
  std::vector<trux_term> terms;
};

ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

/* ------------------------------------------------------ abstraction */

node_ptr abs_var(Call& c, trux_term t)
{
  auto it = c.by_term.find(trux_term_id(t));
  if (it != c.by_term.end()) return it->second;
  char name[64];
  snprintf(name, sizeof name, "%s%010d", kPrefix, (int)c.vars.size());
  NodeMgr_ptr nodes = nodes_of(c.env);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(c.env, ENV_STRING_MGR);
  node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr, atom);
  SymbLayer_declare_state_var(c.layer, var, SymbTablePkg_boolean_type(c.env));
  c.by_term.emplace(trux_term_id(t), var);
  c.by_var.emplace(var, t);
  c.vars.push_back(var);
  c.terms.push_back(t);
  return var;
}

// Refuses a theory predicate over a kept variable: the engine removes every
// predicate, which is a projection only when no kept variable occurs in one.
void check_no_kept(Call& c, node_ptr pred)
{
  Set_t vars = qe_get_variables(c.env, pred);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    if (Set_IsMember(c.keep, Set_GetMember(vars, it))) {
      Set_ReleaseSet(vars);
      Qe_error(c.env,
                      "Quantifier elimination: the hybrid engine cannot keep a variable that occurs in a theory "
                      "predicate\n");
    }
  }
  Set_ReleaseSet(vars);
}

node_ptr predicate_to_bool(Call& c, node_ptr p)
{
  if (Compile_is_expr_booleanizable(st_of(c.env), p, false, c.cache)) return p;
  check_no_kept(c, p);
  trux_term t = TruxEnc_expr_to_term(c.enc, p);
  if (TRUX_ERROR_TERM(t)) Qe_error(c.env, "Quantifier elimination: cannot encode a predicate\n");
  return abs_var(c, t);
}

node_ptr with_next(Call& c, node_ptr e, bool next)
{
  return next ? NodeMgr_find_node(nodes_of(c.env), NEXT, e, nullptr) : e;
}

node_ptr ordered_equal(Call& c, node_ptr a, node_ptr b)
{
  if ((uintptr_t)b < (uintptr_t)a) std::swap(a, b);
  return NodeMgr_find_node(nodes_of(c.env), EQUAL, a, b);
}

node_ptr predicate(Call& c, node_ptr f, bool next)
{
  ExprMgr_ptr em = em_of(c.env);
  NodeMgr_ptr nodes = nodes_of(c.env);
  auto L = [&] { return with_next(c, car(f), next); };
  auto R = [&] { return with_next(c, cdr(f), next); };
  auto le = [&](node_ptr a, node_ptr b) { return predicate_to_bool(c, NodeMgr_find_node(nodes, LE, a, b)); };
  switch (node_get_type(f)) {
    case FALSEEXP: return ExprMgr_false(em);
    case TRUEEXP: return ExprMgr_true(em);
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT: {
      SymbTable_ptr st = st_of(c.env);
      if (SymbTable_is_symbol_define(st, f)) ErrorMgr_internal_error(ErrorMgr_of(c.env), "reached invalid code");
      return with_next(c, f, next);
    }
    case EQDEF:
    case EQUAL:
    case SETIN:
      if (cdr(f) != nullptr && node_get_type(cdr(f)) == UNION) {
        node_ptr r = ExprMgr_false(em);
        std::vector<node_ptr> elems;
        std::vector<node_ptr> work{cdr(f)};
        while (!work.empty()) {
          node_ptr u = work.back();
          work.pop_back();
          if (u != nullptr && node_get_type(u) == UNION) {
            work.push_back(cdr(u));
            work.push_back(car(u));
          } else {
            elems.push_back(u);
          }
        }
        for (node_ptr e : elems) r = ExprMgr_or(em, r, predicate_to_bool(c, ordered_equal(c, L(), with_next(c, e, next))));
        return r;
      }
      return predicate_to_bool(c, ordered_equal(c, L(), R()));
    case CAST_BOOL:
      return predicate_to_bool(c, ordered_equal(c, L(), ExprMgr_number(em, 1)));
    case NOTEQUAL: return ExprMgr_not(em, predicate_to_bool(c, ordered_equal(c, L(), R())));
    case LT: return ExprMgr_not(em, le(R(), L()));
    case GT: return ExprMgr_not(em, le(L(), R()));
    case LE: return le(L(), R());
    case GE: return le(R(), L());
    default: ErrorMgr_internal_error(ErrorMgr_of(c.env), "reached invalid code");
  }
}

node_ptr abstract(Call& c, node_ptr f, bool next)
{
  ExprMgr_ptr em = em_of(c.env);
  NodeMgr_ptr nodes = nodes_of(c.env);
  SymbTable_ptr st = st_of(c.env);
  switch (node_get_type(f)) {
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      if (SymbTable_is_symbol_define(st, f)) return abstract(c, SymbTable_get_define_flatten_body(st, f), next);
      if (!qe_is_formula(c.env, f)) Qe_error(c.env, "Quantifier elimination: a non-boolean formula\n");
      return predicate(c, f, next);
    case FALSEEXP:
    case TRUEEXP:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case CAST_BOOL:
      return predicate(c, f, next);
    case EQDEF:
    case EQUAL:
    case NOTEQUAL:
      if (qe_is_formula(c.env, car(f))) {
        node_ptr r = ExprMgr_iff(em, abstract(c, car(f), next), abstract(c, cdr(f), next));
        return node_get_type(f) == NOTEQUAL ? ExprMgr_not(em, r) : r;
      }
      return predicate(c, f, next);
    case CASE:
    case IFTHENELSE: {
      node_ptr rest = cdr(f);
      node_ptr r = rest != nullptr && node_get_type(rest) == FAILURE ? ExprMgr_true(em) : abstract(c, rest, next);
      return ExprMgr_ite(em, abstract(c, car(car(f)), next), abstract(c, cdr(car(f)), next), r, st);
    }
    case IMPLIES:
    case IFF:
    case OR:
    case XOR:
    case XNOR:
    case AND:
      return NodeMgr_find_node(nodes, node_get_type(f), abstract(c, car(f), next), abstract(c, cdr(f), next));
    case NOT: return ExprMgr_not(em, abstract(c, car(f), next));
    case NEXT: return abstract(c, car(f), true);
    case SMALLINIT: return abstract(c, car(f), false);
    default: ErrorMgr_internal_error(ErrorMgr_of(c.env), "reached invalid code");
  }
}

/* ------------------------------------------------------------ walks */

struct Walk {
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  trux_tcc_env tcc;
  QeHybridVarFun important;
  QeHybridVarFun boolean_atom;
  QeHybridConstraintFun constraint;
  void* data;
  bool dagostino;
  BddArrayStack_ptr stack;
  trux_env solver;
  std::vector<trux_term> assumed;  // the predicates on the path, as literals
};

bdd_handle child(DDMgr_ptr dd, bdd_handle f, bool then_side)
{
  bdd_handle c = then_side ? bdd_then(dd, f) : bdd_else(dd, f);
  return bdd_iscomplement(dd, f) ? (bdd_handle)((uintptr_t)c ^ 1u) : c;
}

// The leaf TRUE of a walk: true when the assumed predicates have a model.
bdd_handle accept(Walk& w)
{
  if (w.assumed.empty()) return bdd_true(w.dd);
  if (w.solver.object != nullptr &&
      trux_solve_with_assumptions(w.solver, w.assumed.data(), w.assumed.size()) == TRUX_UNSAT)
    return bdd_false(w.dd);
  return bdd_true(w.dd);
}

// Assumes the predicate with a value; false when the store is inconsistent.
bool assume(Walk& w, trux_term p, bool value)
{
  trux_tcc_assume(w.tcc, p, value ? 1 : 0);
  w.assumed.push_back(value ? p : trux_make_not(w.solver, p));
  return trux_tcc_check(w.tcc, 0, nullptr) != 0;
}

void undo(Walk& w, trux_term p)
{
  trux_tcc_undo(w.tcc, p);
  w.assumed.pop_back();
}

bdd_handle combine(Walk& w, node_ptr var, int index, bdd_handle rt, bdd_handle re)
{
  bdd_handle r;
  if (w.boolean_atom(var, w.data) && w.important(var, w.data)) {
    bdd_handle v = bdd_new_var_with_index(w.dd, index);
    r = bdd_ite(w.dd, v, rt, re);
    bdd_free(w.dd, v);
  } else {
    r = bdd_or(w.dd, rt, re);
  }
  bdd_free(w.dd, rt);
  bdd_free(w.dd, re);
  return r;
}

bdd_handle walk_one(Walk& w, bdd_handle f)
{
  if (bdd_is_false(w.dd, f)) return bdd_false(w.dd);
  if (bdd_is_true(w.dd, f)) return accept(w);
  const int index = bdd_index(w.dd, f);
  node_ptr var = BddEnc_get_var_name_from_index(w.enc, index);
  bdd_handle t = child(w.dd, f, true);
  bdd_handle e = child(w.dd, f, false);
  if (w.boolean_atom(var, w.data)) return combine(w, var, index, walk_one(w, t), walk_one(w, e));
  trux_term p = w.constraint(var, w.data);
  bdd_handle rt = bdd_false(w.dd);
  if (assume(w, p, true) && !bdd_is_false(w.dd, t)) {
    bdd_free(w.dd, rt);
    rt = walk_one(w, t);
  }
  undo(w, p);
  bdd_handle re = bdd_false(w.dd);
  if (assume(w, p, false) && !bdd_is_false(w.dd, e)) {
    bdd_free(w.dd, re);
    re = walk_one(w, e);
  }
  undo(w, p);
  return combine(w, var, index, rt, re);
}

bdd_handle walk_list(Walk& w, BddArray_ptr f)
{
  if (BddArray_any_zero(f)) return bdd_false(w.dd);
  if (BddArray_all_one(f)) return accept(w);
  const int level = BddArray_level(f);
  const int index = dd_get_index_at_level(w.dd, level);
  node_ptr var = BddEnc_get_var_name_from_index(w.enc, index);
  const bool atom = w.boolean_atom(var, w.data);
  const bool joined = !(atom && w.important(var, w.data));
  trux_term p{};
  if (!atom) p = w.constraint(var, w.data);

  BddArrayStack_push(w.stack);
  BddArray_ptr tarr = BddArrayStack_top(w.stack);
  BddArray_clear(tarr);
  BddArray_then_at_level(f, tarr, level);
  bdd_handle rt;
  if (atom) rt = walk_list(w, tarr);
  else if (assume(w, p, true) && !BddArray_any_zero(tarr)) rt = walk_list(w, tarr);
  else rt = bdd_false(w.dd);
  if (!atom) undo(w, p);
  BddArray_clear(tarr);
  BddArrayStack_pop(w.stack);

  BddArrayStack_push(w.stack);
  BddArray_ptr earr = BddArrayStack_top(w.stack);
  BddArray_clear(earr);
  BddArray_else_at_level(f, earr, level);
  // What the then branch covers need not be found again.
  if (w.dagostino && joined && !bdd_is_false(w.dd, rt)) {
    bdd_handle n = bdd_not(w.dd, rt);
    BddArray_insert(earr, n);
    bdd_free(w.dd, n);
  }
  bdd_handle re;
  if (atom) re = walk_list(w, earr);
  else if (assume(w, p, false) && !BddArray_any_zero(earr)) re = walk_list(w, earr);
  else re = bdd_false(w.dd);
  if (!atom) undo(w, p);
  BddArray_clear(earr);
  BddArrayStack_pop(w.stack);
  return combine(w, var, index, rt, re);
}

void suspend_reordering(DDMgr_ptr dd, bool* was_on, int* method)
{
  *was_on = dd_reordering_status(dd, method) != 0;
  if (*was_on) dd_autodyn_disable(dd);
}

void restore_reordering(DDMgr_ptr dd, bool was_on, int method)
{
  if (was_on) dd_autodyn_enable(dd, method);
}

/* -------------------------------------------------------- callbacks */

node_ptr strip_next(node_ptr v) { return node_get_type(v) == NEXT ? car(v) : v; }

bool is_abstraction_var(Call* c, node_ptr v) { return c->by_var.count(strip_next(v)) != 0; }

bool cb_important(node_ptr v, void* data)
{
  auto c = (Call*)data;
  if (Set_IsMember(c->keep, v)) return true;
  auto bool_enc = (BoolEnc_ptr)TarvoEnv_get_value(c->env, ENV_BOOL_ENCODER);
  node_ptr base = strip_next(v);
  if (bool_enc != nullptr && BoolEnc_is_var_bit(bool_enc, base)) {
    node_ptr scalar = BoolEnc_get_scalar_var_from_bit(bool_enc, base);
    node_ptr s = node_get_type(v) == NEXT ? NodeMgr_find_node(nodes_of(c->env), NEXT, scalar, nullptr) : scalar;
    return Set_IsMember(c->keep, s);
  }
  return false;
}

bool cb_boolean_atom(node_ptr v, void* data) { return !is_abstraction_var((Call*)data, v); }

trux_term cb_constraint(node_ptr v, void* data)
{
  auto c = (Call*)data;
  return c->by_var.at(strip_next(v));
}

}  // namespace

bdd_handle Qe_Hybrid_BddThAbstract(bdd_handle f, BddEnc_ptr enc, trux_tcc_env tcc, QeHybridVarFun important,
                                   QeHybridVarFun boolean_atom, QeHybridConstraintFun constraint, void* user_data,
                                   trux_env solver)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bool was_on;
  int method;
  suspend_reordering(dd, &was_on, &method);
  Walk w{enc, dd, tcc, important, boolean_atom, constraint, user_data, false, nullptr, solver, {}};
  bdd_handle r = walk_one(w, f);
  restore_reordering(dd, was_on, method);
  return r;
}

bdd_handle Qe_Hybrid_BddListThAbstract(BddArray_ptr f, BddEnc_ptr enc, trux_tcc_env tcc, QeHybridVarFun important,
                                       QeHybridVarFun boolean_atom, QeHybridConstraintFun constraint, bool dagostino,
                                       void* user_data, trux_env solver)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bool was_on;
  int method;
  suspend_reordering(dd, &was_on, &method);
  bdd_handle support = BddArray_get_supportbdd(f);
  const int nodes = bdd_size(dd, support);
  bdd_free(dd, support);
  // One then and one else array per level of the walk.
  BddArrayStack_ptr stack = BddArrayStack_create(dd, 2 * nodes + 2, 2 * nodes + (int)BddArray_get_size(f));
  Walk w{enc, dd, tcc, important, boolean_atom, constraint, user_data, dagostino, stack, solver, {}};
  bdd_handle r = walk_list(w, f);
  BddArrayStack_destroy(stack);
  restore_reordering(dd, was_on, method);
  return r;
}

bdd_handle Qe_Hybrid_allsmt(QeHybridOptions opts, TarvoEnv_ptr env, Set_t keep, node_ptr formula)
{
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto bool_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(bdd_enc);
  SymbTable_ptr st = st_of(env);
  Call c;
  c.env = env;
  c.keep = keep;
  c.cache = new_assoc();
  c.enc = TruxEnc_create(bdd_enc, true);
  c.layer = SymbTable_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM);
  trux_tcc_env tcc{nullptr};
  bdd_handle result = nullptr;
  bool committed = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    qe_commit_language(env, (BaseEnc_ptr)c.enc);
    node_ptr abs = abstract(c, formula, false);
    BaseEnc_commit_layer(bool_enc, kLayer);
    BaseEnc_commit_layer((BaseEnc_ptr)bdd_enc, kLayer);
    committed = true;
    tcc = trux_create_tcc_env(TruxEnc_get_environment(c.enc), 0);
    for (trux_term t : c.terms) trux_tcc_add_constraint(tcc, t);
    if (opts.partitioning) {
      BddArray_ptr arr = BddArray_create_from_expr(bdd_enc, abs);
      if (opts.threshold_enabled) {
        BddArray_ptr grouped = BddArray_apply_threshold(arr, opts.threshold_value);
        BddArray_destroy(arr);
        arr = grouped;
      }
      result = Qe_Hybrid_BddListThAbstract(arr, bdd_enc, tcc, cb_important, cb_boolean_atom, cb_constraint,
                                           opts.dagostino, &c, TruxEnc_get_environment(c.enc));
      BddArray_destroy(arr);
    } else {
      bdd_handle b = BddEnc_expr_to_bdd(bdd_enc, abs, nullptr);
      result = Qe_Hybrid_BddThAbstract(b, bdd_enc, tcc, cb_important, cb_boolean_atom, cb_constraint, &c,
                                       TruxEnc_get_environment(c.enc));
      bdd_free(dd, b);
    }
  });
  if (tcc.object != nullptr) trux_destroy_tcc_env(tcc);
  TruxEnc_destroy(c.enc);
  if (committed) {
    BaseEnc_remove_layer((BaseEnc_ptr)bdd_enc, kLayer);
    BaseEnc_remove_layer(bool_enc, kLayer);
  }
  SymbTable_remove_layer(st, c.layer);
  free_assoc(c.cache);
  if (!ok) {
    if (result != nullptr) bdd_free(dd, result);
    Qe_pass_on_error(env);
  }
  return result;
}
