// Hybrid quantifier elimination. Predicates are canonicalised before they
// get an abstraction variable (a < b is not (b <= a), equalities order
// their operands), and normalised through the solver (to a term and back)
// before the predicate map is consulted, so that x < y and
// y > x share one variable. During a walk every theory predicate on the
// path is an assumption of the consistency store; a branch is cut when the
// store reports a conflict (an undecided check cuts nothing), and a path
// reaching TRUE is confirmed by a full solve of the path's literals by the
// SMT solver, so an incomplete consistency check (integers) never makes the
// result larger than the projection.
#include "kavri/core/qe/hybrid/qeHybrid.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/enc/TCCTruxEnc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/utils/BddArray.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kLayer = "__qehybrid_balayer__";
const char* const kPrefix = "__qehybrid_a";

// The record every callback of one call gets. The predicate map pairs each
// normalised theory predicate with its abstraction variable; the terms of
// the variables' predicates are kept beside it, in the variables' order, so
// that the walk does not translate a predicate again.
struct Call {
  TarvoEnv_ptr env;
  Set_t keep;
  hash_ptr cache;
  TruxEnc_ptr enc;
  BiMap_ptr map;
  SymbLayer_ptr layer;
  std::unordered_map<node_ptr, trux_term> by_var;      // abstraction variable -> its predicate's term
  std::unordered_map<node_ptr, trux_term> bool_terms;  // boolean variable -> its term (backjumping)
  std::vector<trux_term> terms;
};

ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

/* ------------------------------------------------------ abstraction */

// The abstraction variable of a normalised predicate: the one already in
// the map, or a new one, numbered in order of creation.
node_ptr abs_var(Call& c, node_ptr pred)
{
  auto known = (node_ptr)BiMap_get(c.map, pred);
  if (known != nullptr) return known;
  char name[64];
  snprintf(name, sizeof name, "%s%010d", kPrefix, (int)BiMap_size(c.map));
  NodeMgr_ptr nodes = nodes_of(c.env);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(c.env, ENV_STRING_MGR);
  node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr, atom);
  SymbLayer_declare_state_var(c.layer, var, SymbTablePkg_boolean_type(c.env));
  trux_term t = TruxEnc_expr_to_term(c.enc, pred);
  if (TRUX_ERROR_TERM(t)) Qe_error(c.env, "Quantifier elimination: cannot encode a predicate\n");
  BiMap_put(c.map, pred, var);
  c.by_var.emplace(var, t);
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

node_ptr predicate_to_bool(node_ptr p, void* data)
{
  Call& c = *(Call*)data;
  if (Compile_is_expr_booleanizable(st_of(c.env), p, false, c.cache)) return p;
  check_no_kept(c, p);
  // The predicate as the solver reads it: the translation to a term and
  // back makes x < y and y > x, or a = b and b = a, one node. A predicate
  // whose variables cancel (x = x + 3), or one with no integer solution
  // (2 * n = 1), is a constant, not an atom for the walk to assume: as an
  // atom the store takes it as consistent (a & 2 * n = 1 gave a).
  node_ptr normal = TruxEnc_normalize_expr(c.enc, p);
  if (normal == nullptr) Qe_error(c.env, "Quantifier elimination: cannot encode a predicate\n");
  if (node_get_type(normal) == TRUEEXP) return ExprMgr_true(em_of(c.env));
  if (node_get_type(normal) == FALSEEXP) return ExprMgr_false(em_of(c.env));
  return abs_var(c, normal);
}

// The managers of one abstraction or refinement: nodes are read in the
// source and connectives built in the destination; canonical predicates are
// built in the source before the callback sees them.
struct Abs {
  ExprMgr_ptr sem, dem;
  SymbTable_ptr sst, dst;
  NodeMgr_ptr snodes, dnodes;
  TarvoEnv_ptr senv, denv;
  QeHybridPredicateFun cb;
  void* data;
  Abs(ExprMgr_ptr se, SymbTable_ptr ss, ExprMgr_ptr de, SymbTable_ptr ds, QeHybridPredicateFun f, void* d)
      : sem(se), dem(de), sst(ss), dst(ds), cb(f), data(d)
  {
    senv = EnvObject_get_environment(ENV_OBJECT(se));
    denv = EnvObject_get_environment(ENV_OBJECT(de));
    snodes = nodes_of(senv);
    dnodes = nodes_of(denv);
  }
};

node_ptr with_next(Abs& a, node_ptr e, bool next) { return next ? NodeMgr_find_node(a.snodes, NEXT, e, nullptr) : e; }

node_ptr ordered_equal(Abs& a, node_ptr l, node_ptr r)
{
  if ((uintptr_t)r < (uintptr_t)l) std::swap(l, r);
  return NodeMgr_find_node(a.snodes, EQUAL, l, r);
}

[[noreturn]] void invalid(Abs& a) { ErrorMgr_internal_error(ErrorMgr_of(a.senv), "reached invalid code"); }

// The normal input form of a term: variables at the step of the NEXT above
// them, defines by their bodies; constants, function symbols and numbers
// stay.
node_ptr input_form(Abs& a, node_ptr e, bool next)
{
  if (e == nullptr) return e;
  switch (node_get_type(e)) {
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      if (SymbTable_is_symbol_constant(a.sst, e)) return e;
      if (SymbTable_is_symbol_var(a.sst, e)) return with_next(a, e, next);
      if (SymbTable_is_symbol_define(a.sst, e)) return input_form(a, SymbTable_get_define_flatten_body(a.sst, e), next);
      if (SymbTable_is_symbol_function(a.sst, e)) return e;
      invalid(a);
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case TRUEEXP:
    case FALSEEXP:
    case FAILURE:
      return e;
    case NEXT: return input_form(a, car(e), true);
    case SMALLINIT: return input_form(a, car(e), false);
    default:
      return NodeMgr_find_node(a.snodes, node_get_type(e), input_form(a, car(e), next), input_form(a, cdr(e), next));
  }
}

// A failure rest of a case, made again in the destination environment.
node_ptr failure_in_destination(Abs& a, node_ptr failure)
{
  ErrorMgr_ptr src = ErrorMgr_of(a.senv);
  node_ptr f = ErrorMgr_failure_make(ErrorMgr_of(a.denv), ErrorMgr_failure_get_msg(src, failure),
                                     ErrorMgr_failure_get_kind(src, failure), ErrorMgr_failure_get_lineno(src, failure));
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(a.denv, ENV_NODE_NORMALIZER), f);
}

node_ptr predicate(Abs& a, node_ptr f, bool next)
{
  auto L = [&] { return input_form(a, car(f), next); };
  auto R = [&] { return input_form(a, cdr(f), next); };
  auto le = [&](node_ptr x, node_ptr y) { return a.cb(NodeMgr_find_node(a.snodes, LE, x, y), a.data); };
  switch (node_get_type(f)) {
    case FALSEEXP: return ExprMgr_false(a.dem);
    case TRUEEXP: return ExprMgr_true(a.dem);
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      if (SymbTable_is_symbol_define(a.sst, f)) invalid(a);
      return a.cb(with_next(a, f, next), a.data);
    case EQDEF:
    case EQUAL:
    case SETIN:
      if (cdr(f) != nullptr && node_get_type(cdr(f)) == UNION) {
        node_ptr r = ExprMgr_false(a.dem);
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
        for (node_ptr e : elems) r = ExprMgr_or(a.dem, r, a.cb(ordered_equal(a, L(), input_form(a, e, next)), a.data));
        return r;
      }
      // A range is no value the solver can compare with: the membership is
      // the two bounds.
      if (node_get_type(f) == SETIN && cdr(f) != nullptr && node_get_type(cdr(f)) == TWODOTS) {
        node_ptr v = L();
        return ExprMgr_and(a.dem, le(input_form(a, car(cdr(f)), next), v), le(v, input_form(a, cdr(cdr(f)), next)));
      }
      return a.cb(ordered_equal(a, L(), R()), a.data);
    case CAST_BOOL:
      return a.cb(ordered_equal(a, L(), ExprMgr_number(a.sem, 1)), a.data);
    case NOTEQUAL: return ExprMgr_not(a.dem, a.cb(ordered_equal(a, L(), R()), a.data));
    case LT: return ExprMgr_not(a.dem, le(R(), L()));
    case GT: return ExprMgr_not(a.dem, le(L(), R()));
    case LE: return le(L(), R());
    case GE: return le(R(), L());
    default: invalid(a);
  }
}

node_ptr abstract(Abs& a, node_ptr f, bool next)
{
  TarvoEnv_ptr env = a.senv;
  switch (node_get_type(f)) {
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      if (SymbTable_is_symbol_define(a.sst, f)) return abstract(a, SymbTable_get_define_flatten_body(a.sst, f), next);
      if (!qe_is_formula(env, f)) Qe_error(env, "Quantifier elimination: a non-boolean formula\n");
      return predicate(a, f, next);
    case FALSEEXP:
    case TRUEEXP:
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case CAST_BOOL:
      return predicate(a, f, next);
    case EQDEF:
    case EQUAL:
    case NOTEQUAL:
      if (qe_is_formula(env, car(f))) {
        node_ptr r = ExprMgr_iff(a.dem, abstract(a, car(f), next), abstract(a, cdr(f), next));
        return node_get_type(f) == NOTEQUAL ? ExprMgr_not(a.dem, r) : r;
      }
      return predicate(a, f, next);
    case CASE:
    case IFTHENELSE: {
      node_ptr rest = cdr(f);
      node_ptr r = rest != nullptr && node_get_type(rest) == FAILURE ? failure_in_destination(a, rest) : abstract(a, rest, next);
      return ExprMgr_ite(a.dem, abstract(a, car(car(f)), next), abstract(a, cdr(car(f)), next), r, a.dst);
    }
    case IMPLIES:
    case IFF:
    case OR:
    case XOR:
    case XNOR:
    case AND:
      return NodeMgr_find_node(a.dnodes, node_get_type(f), abstract(a, car(f), next), abstract(a, cdr(f), next));
    case NOT: return ExprMgr_not(a.dem, abstract(a, car(f), next));
    case NEXT: return abstract(a, car(f), true);
    case SMALLINIT: return abstract(a, car(f), false);
    default: invalid(a);
  }
}

node_ptr refine(Abs& a, node_ptr f)
{
  switch (node_get_type(f)) {
    case ARRAY:
    case ATOM:
    case EQUAL:
    case LE:
    case SETIN:
    case DOT:
    case BIT:
      return a.cb(f, a.data);
    case TRUEEXP: return ExprMgr_true(a.dem);
    case FALSEEXP: return ExprMgr_false(a.dem);
    case CASE:
    case IFTHENELSE: {
      node_ptr rest = cdr(f);
      node_ptr r = rest != nullptr && node_get_type(rest) == FAILURE ? failure_in_destination(a, rest) : refine(a, rest);
      return ExprMgr_ite(a.dem, refine(a, car(car(f))), refine(a, cdr(car(f))), r, a.dst);
    }
    case IMPLIES:
    case IFF:
    case OR:
    case XOR:
    case XNOR:
    case AND:
      return NodeMgr_find_node(a.dnodes, node_get_type(f), refine(a, car(f)), refine(a, cdr(f)));
    case NOT: return ExprMgr_not(a.dem, refine(a, car(f)));
    case NEXT: return ExprMgr_next(a.dem, a.cb(car(f), a.data), a.dst);
    default: invalid(a);
  }
}

/* ------------------------------------------------------------ walks */

// What every walk carries: the encoding, the store, the callbacks and their
// data, the pruning flag and the cofactor stack of the list variants.
struct Traversal {
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  trux_tcc_env tcc;
  QeHybridVarFun important;
  QeHybridVarFun boolean_atom;
  QeHybridConstraintFun constraint;
  void* data;
  bool dagostino;
  BddArrayStack_ptr stack;
};

struct Walk : Traversal {
  trux_env solver;
  std::vector<trux_term> assumed;  // the predicates on the path, as literals
};

bdd_handle child(DDMgr_ptr dd, bdd_handle f, bool then_side)
{
  bdd_handle c = then_side ? bdd_then(dd, f) : bdd_else(dd, f);
  return bdd_iscomplement(dd, f) ? (bdd_handle)((uintptr_t)c ^ 1u) : c;
}

// The leaf TRUE of a walk: true when the assumed predicates have a model.
// The store checks without branching and takes some sets of integer
// predicates as consistent: without this solve the hybrid abstraction of
// an integer model (x = 0 & y = 2, next(x) = x + 1, next(y) = y - 1 or
// y + x) got a larger transition relation than the exact projection.
bdd_handle accept(Walk& w)
{
  if (w.assumed.empty()) return bdd_true(w.dd);
  if (w.solver.object != nullptr &&
      trux_solve_with_assumptions(w.solver, w.assumed.data(), w.assumed.size()) == TRUX_UNSAT)
    return bdd_false(w.dd);
  return bdd_true(w.dd);
}

// Assumes the predicate with a value; `live` tells whether the branch has a
// formula left to walk, and only then is the store checked: false when the
// branch is cut (nothing left, or the store reports a conflict).
bool assume(Walk& w, trux_term p, bool value, bool live)
{
  trux_tcc_assume(w.tcc, p, value ? 1 : 0);
  w.assumed.push_back(value ? p : trux_make_not(w.solver, p));
  return live && trux_tcc_check(w.tcc, 0, nullptr) != 0;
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
  if (assume(w, p, true, !bdd_is_false(w.dd, t))) {
    bdd_free(w.dd, rt);
    rt = walk_one(w, t);
  }
  undo(w, p);
  bdd_handle re = bdd_false(w.dd);
  if (assume(w, p, false, !bdd_is_false(w.dd, e))) {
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
  else if (assume(w, p, true, !BddArray_any_zero(tarr))) rt = walk_list(w, tarr);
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
  else if (assume(w, p, false, !BddArray_any_zero(earr))) re = walk_list(w, earr);
  else re = bdd_false(w.dd);
  if (!atom) undo(w, p);
  BddArray_clear(earr);
  BddArrayStack_pop(w.stack);
  return combine(w, var, index, rt, re);
}

/* ------------------------------------------------- backjumping walks */

// A backjumping walk: the store holds the refinement of the walked formula,
// so a full solve of the store under the path's assumptions tells whether
// the path extends to a model. Levels of the walk are BDD levels; a
// conflict is returned with the level of the assumption it names (0 when
// that is not a variable of the walk).
struct BjWalk : Traversal {
  int deepest;                                // deepest level of a kept variable, 0 when none
  std::unordered_map<size_t, int> level_of;   // constraint term id -> level
  std::unordered_map<int, trux_term> term_at;  // level -> constraint term
};

struct BjResult {
  bdd_handle r;
  int conflict;  // -1 none
};

int bj_level(BjWalk& w, trux_term t)
{
  if (t.object == nullptr) return 0;
  auto it = w.level_of.find(trux_term_id(t));
  return it != w.level_of.end() ? it->second : 0;
}

// A full solve of the store: (true, -1), or (false, level of the conflict).
BjResult bj_solve(BjWalk& w)
{
  trux_term why{};
  const int r = trux_tcc_solve(w.tcc, &why);
  return r == 1 ? BjResult{bdd_true(w.dd), -1} : BjResult{bdd_false(w.dd), bj_level(w, why)};
}

// The formula walked: one BDD or a conjunction of BDDs from the stack.
struct OneBdd {
  bdd_handle f;
};
struct ListBdd {
  BddArray_ptr f;
};

bool bj_zero(BjWalk& w, const OneBdd& f) { return bdd_is_false(w.dd, f.f); }
bool bj_one(BjWalk& w, const OneBdd& f) { return bdd_is_true(w.dd, f.f); }
int bj_top_level(BjWalk& w, const OneBdd& f) { return dd_get_level_at_index(w.dd, bdd_index(w.dd, f.f)); }
bool bj_zero(BjWalk&, const ListBdd& f) { return BddArray_any_zero(f.f) != 0; }
bool bj_one(BjWalk&, const ListBdd& f) { return BddArray_all_one(f.f) != 0; }
int bj_top_level(BjWalk&, const ListBdd& f) { return BddArray_level(f.f); }

// 1 only the positive cofactor is possible, 2 only the negative, 3 both,
// 0 neither.
int bj_forced(BjWalk& w, const OneBdd& f, int)
{
  const bool t = !bdd_is_false(w.dd, child(w.dd, f.f, true));
  const bool e = !bdd_is_false(w.dd, child(w.dd, f.f, false));
  return t && e ? 3 : t ? 1 : e ? 2 : 0;
}
int bj_forced(BjWalk& w, const ListBdd& f, int index)
{
  bdd_handle v = bdd_new_var_with_index(w.dd, index);
  const int r = BddArray_get_value(f.f, v);
  bdd_free(w.dd, v);
  return r;
}

template <typename Formula>
BjResult bj(BjWalk& w, const Formula& f);

// The cofactor of `f` on the side, narrowed by `narrow` (a BDD, or null),
// walked; the cofactor's storage lives for the call only.
BjResult bj_cofactor(BjWalk& w, const OneBdd& f, int, bool then_side, bdd_handle narrow)
{
  bdd_handle c = child(w.dd, f.f, then_side);
  if (narrow == nullptr) return bj(w, OneBdd{c});
  bdd_handle n = bdd_and(w.dd, c, narrow);
  BjResult r = bj(w, OneBdd{n});
  bdd_free(w.dd, n);
  return r;
}
BjResult bj_cofactor(BjWalk& w, const ListBdd& f, int level, bool then_side, bdd_handle narrow)
{
  BddArrayStack_push(w.stack);
  BddArray_ptr arr = BddArrayStack_top(w.stack);
  BddArray_clear(arr);
  if (then_side) BddArray_then_at_level(f.f, arr, level);
  else BddArray_else_at_level(f.f, arr, level);
  if (narrow != nullptr) BddArray_insert(arr, narrow);
  BjResult r = bj(w, ListBdd{arr});
  BddArray_clear(arr);
  BddArrayStack_pop(w.stack);
  return r;
}

template <typename Formula>
BjResult bj(BjWalk& w, const Formula& f)
{
  if (bj_zero(w, f)) return {bdd_false(w.dd), -1};
  trux_term why{};
  // The whole path is a model of the walked formula's abstraction: the
  // store's consistency check decides whether the theory agrees.
  if (bj_one(w, f)) {
    if (trux_tcc_check(w.tcc, 0, &why) != 0) return {bdd_true(w.dd), -1};
    return {bdd_false(w.dd), bj_level(w, why)};
  }
  const int consistent = trux_tcc_check(w.tcc, 0, &why);
  if (consistent == 0) return {bdd_false(w.dd), bj_level(w, why)};
  const int level = bj_top_level(w, f);
  if (level > w.deepest) return bj_solve(w);
  const int index = dd_get_index_at_level(w.dd, level);
  node_ptr var = BddEnc_get_var_name_from_index(w.enc, index);
  const bool important = w.boolean_atom(var, w.data) && w.important(var, w.data);
  trux_term t = w.term_at.at(level);
  const int fv = bj_forced(w, f, index);
  const int tv = trux_tcc_get_value(w.tcc, t);
  BjResult rt{bdd_false(w.dd), -2}, re{bdd_false(w.dd), -2};
  bool done = false;
  auto keep_or_undo = [&](int c) {
    // No conflict, or one of this level: the assumption goes; a conflict
    // above stays with its assumptions until the walk is back there.
    if (c == -1 || c == level) trux_tcc_undo(w.tcc, t);
    if (c == -1) done = true;
  };
  if ((fv == 1 || fv == 3) && tv == 1) {
    bdd_free(w.dd, rt.r);
    rt = bj_cofactor(w, f, level, true, nullptr);
    done = rt.conflict == -1;
  } else if ((fv == 2 || fv == 3) && tv == 0) {
    bdd_free(w.dd, re.r);
    re = bj_cofactor(w, f, level, false, nullptr);
    done = re.conflict == -1;
  } else if ((fv == 1 || fv == 2) && tv == -1) {
    const bool side = fv == 1;
    trux_tcc_assume(w.tcc, t, side ? 1 : 0);
    BjResult& r = side ? rt : re;
    bdd_free(w.dd, r.r);
    r = bj_cofactor(w, f, level, side, nullptr);
    keep_or_undo(r.conflict);
  } else if ((fv == 1 && tv == 0) || (fv == 2 && tv == 1)) {
    done = true;  // the formula and the theory disagree on this variable
  } else if (fv == 3 && tv == -1) {
    trux_tcc_assume(w.tcc, t, 1);
    bdd_free(w.dd, rt.r);
    rt = bj_cofactor(w, f, level, true, nullptr);
    trux_tcc_undo(w.tcc, t);
    trux_tcc_assume(w.tcc, t, 0);
    // What the positive side gave need not be found again.
    bdd_handle narrow = w.dagostino && !important && !bdd_is_false(w.dd, rt.r) ? bdd_not(w.dd, rt.r) : nullptr;
    bdd_free(w.dd, re.r);
    re = bj_cofactor(w, f, level, false, narrow);
    if (narrow != nullptr) bdd_free(w.dd, narrow);
    done = rt.conflict == -1;
    keep_or_undo(re.conflict);
  }
  bdd_handle r;
  if (important) {
    bdd_handle v = bdd_new_var_with_index(w.dd, index);
    r = bdd_ite(w.dd, v, rt.r, re.r);
    bdd_free(w.dd, v);
  } else {
    r = bdd_or(w.dd, rt.r, re.r);
  }
  bdd_free(w.dd, rt.r);
  bdd_free(w.dd, re.r);
  return {r, done ? -1 : std::max(rt.conflict, re.conflict)};
}

// The levels of the walk (1 up to the number of variables minus one): the
// constraint terms of their variables and the deepest kept one.
void bj_levels(BjWalk& w)
{
  w.deepest = 0;
  const int size = dd_get_size(w.dd);
  for (int level = 1; level < size; ++level) {
    const int index = dd_get_index_at_level(w.dd, level);
    node_ptr var = BddEnc_get_var_name_from_index(w.enc, index);
    if (var == nullptr) continue;
    const bool atom = w.boolean_atom(var, w.data);
    if (atom && w.important(var, w.data)) w.deepest = level;
    if (!atom && node_get_type(var) == NEXT) continue;
    trux_term t = w.constraint(var, w.data);
    w.term_at[level] = t;
    w.level_of[trux_term_id(t)] = level;
  }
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

/* ------------------------------------- finite domains in predicates */

// A finite-domain variable read by a theory predicate (x = s, s : 0..3) has
// bits in the diagram and a term in the solver, and nothing ties the two
// together: the walk could assume s = 1 by its bits and x = s = 2 in the
// solver at once. Such a variable is read in the predicate as the case over
// its values, which the predicate normaliser then splits by conditions on
// the bits.
bool finite_domain_var(SymbTable_ptr st, node_ptr v)
{
  node_ptr base = node_get_type(v) == NEXT ? car(v) : v;
  if (base == nullptr || !SymbTable_is_symbol_var(st, base)) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, base);
  return t != nullptr && SymbType_is_enum(t) && !SymbType_is_boolean(t);
}

node_ptr values_of_domain_vars(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e)
{
  if (e == nullptr) return e;
  const int t = node_get_type(e);
  const bool leaf = t == ATOM || t == DOT || t == ARRAY || t == BIT || t == NEXT;
  if (leaf && finite_domain_var(st, e)) {
    ExprMgr_ptr em = em_of(env);
    node_ptr base = t == NEXT ? car(e) : e;
    std::vector<node_ptr> values;
    for (node_ptr l = SymbType_get_enum_type_values(SymbTable_get_var_type(st, base)); l != nullptr; l = cdr(l))
      values.push_back(car(l));
    if (values.empty()) return e;
    node_ptr r = values.back();
    for (size_t i = values.size() - 1; i-- > 0;) r = ExprMgr_ite(em, ExprMgr_equal(em, e, values[i], st), values[i], r, st);
    return r;
  }
  if (leaf || (car(e) == nullptr && cdr(e) == nullptr)) return e;
  switch (t) {
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case FAILURE:
      return e;
    default:
      return NodeMgr_find_node(nodes_of(env), t, values_of_domain_vars(env, st, car(e)),
                               values_of_domain_vars(env, st, cdr(e)));
  }
}

node_ptr split_domain_predicates(Call& c, node_ptr f)
{
  if (f == nullptr) return f;
  SymbTable_ptr st = st_of(c.env);
  switch (node_get_type(f)) {
    case AND:
    case OR:
    case NOT:
    case IMPLIES:
    case IFF:
    case XOR:
    case XNOR:
      return NodeMgr_find_node(nodes_of(c.env), node_get_type(f), split_domain_predicates(c, car(f)),
                               split_domain_predicates(c, cdr(f)));
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
      if (Compile_is_expr_booleanizable(st, f, false, c.cache)) return f;
      return values_of_domain_vars(c.env, st, f);
    default:
      return f;
  }
}

/* -------------------------------------------------------- callbacks */

node_ptr strip_next(node_ptr v) { return node_get_type(v) == NEXT ? car(v) : v; }

bool is_abstraction_var(Call* c, node_ptr v) { return c->by_var.count(strip_next(v)) != 0; }

// A kept variable, or a bit of a kept finite-domain variable: the diagram
// holds only the bits of s : 0..3, and without them a kept s would be
// quantified away (s = 2 kept onto s gave TRUE).
bool is_important_var(node_ptr v, void* data)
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

bool boolean_atom(node_ptr v, void* data) { return !is_abstraction_var((Call*)data, v); }

trux_term var_to_constraint(node_ptr v, void* data)
{
  auto c = (Call*)data;
  return c->by_var.at(strip_next(v));
}

// The constraint of a variable of a backjumping walk: the predicate of an
// abstraction variable, the boolean variable itself otherwise.
trux_term backjumping_var_to_constraint(node_ptr v, void* data)
{
  auto c = (Call*)data;
  if (node_get_type(v) != NEXT) {
    auto it = c->by_var.find(v);
    if (it != c->by_var.end()) return it->second;
  }
  auto it = c->bool_terms.find(v);
  if (it != c->bool_terms.end()) return it->second;
  trux_term t = TruxEnc_expr_to_term(c->enc, v);
  c->bool_terms.emplace(v, t);
  return t;
}

node_ptr bool_to_predicate(node_ptr v, void* data)
{
  auto c = (Call*)data;
  auto pred = (node_ptr)BiMap_inverse_get(c->map, v);
  return pred != nullptr ? pred : v;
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
  Walk w{{enc, dd, tcc, important, boolean_atom, constraint, user_data, false, nullptr}, solver, {}};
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
  Walk w{{enc, dd, tcc, important, boolean_atom, constraint, user_data, dagostino, stack}, solver, {}};
  bdd_handle r = walk_list(w, f);
  BddArrayStack_destroy(stack);
  restore_reordering(dd, was_on, method);
  return r;
}

namespace {

template <typename Formula>
bdd_handle bj_entry(const Formula& f, bdd_handle support, int elements, BddEnc_ptr enc, trux_tcc_env tcc,
                    QeHybridVarFun important, QeHybridVarFun boolean_atom, QeHybridConstraintFun constraint,
                    bool dagostino, void* user_data)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  BjWalk w{{enc, dd, tcc, important, boolean_atom, constraint, user_data, dagostino, nullptr}, 0, {}, {}};
  // A formula the store finds unsatisfiable as a whole has nothing to walk.
  trux_term why{};
  if (trux_tcc_solve(tcc, &why) == 0) return bdd_false(dd);
  bool was_on;
  int method;
  suspend_reordering(dd, &was_on, &method);
  const int nodes = bdd_size(dd, support);
  if (elements >= 0) w.stack = BddArrayStack_create(dd, 2 * nodes + 2, 2 * nodes + elements);
  bdd_handle r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(enc))), [&] {
    bj_levels(w);
    BjResult res = bj(w, f);
    r = res.r;
  });
  trux_tcc_undo_all(tcc);
  if (w.stack != nullptr) BddArrayStack_destroy(w.stack);
  restore_reordering(dd, was_on, method);
  if (!ok) Qe_pass_on_error(EnvObject_get_environment(ENV_OBJECT(enc)));
  return r;
}

}  // namespace

bdd_handle Qe_Hybrid_BddThAbstract_backjumping(bdd_handle f, BddEnc_ptr enc, trux_tcc_env tcc,
                                               QeHybridVarFun important, QeHybridVarFun boolean_atom,
                                               QeHybridConstraintFun constraint, bool dagostino, void* user_data)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle support = bdd_support(dd, f);
  bdd_handle r = bj_entry(OneBdd{f}, support, -1, enc, tcc, important, boolean_atom, constraint, dagostino, user_data);
  bdd_free(dd, support);
  return r;
}

bdd_handle Qe_Hybrid_BddListThAbstract_backjumping(BddArray_ptr f, BddEnc_ptr enc, trux_tcc_env tcc,
                                                   QeHybridVarFun important, QeHybridVarFun boolean_atom,
                                                   QeHybridConstraintFun constraint, bool dagostino,
                                                   void* user_data)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle support = BddArray_get_supportbdd(f);
  bdd_handle r = bj_entry(ListBdd{f}, support, (int)BddArray_get_size(f), enc, tcc, important, boolean_atom,
                          constraint, dagostino, user_data);
  bdd_free(dd, support);
  return r;
}

node_ptr Qe_Hybrid_boolean_abstraction(node_ptr formula, ExprMgr_ptr src_em, SymbTable_ptr src_st, ExprMgr_ptr dst_em,
                                       SymbTable_ptr dst_st, QeHybridPredicateFun predicate, void* user_data)
{
  Abs a(src_em, src_st, dst_em, dst_st, predicate, user_data);
  return abstract(a, formula, false);
}

node_ptr Qe_Hybrid_refinement(node_ptr formula, ExprMgr_ptr src_em, SymbTable_ptr src_st, ExprMgr_ptr dst_em,
                              SymbTable_ptr dst_st, QeHybridPredicateFun refine_fun, void* user_data)
{
  Abs a(src_em, src_st, dst_em, dst_st, refine_fun, user_data);
  return refine(a, formula);
}

void Qe_Hybrid_build_diagram(QeHybridOptions opts, BddEnc_ptr enc, node_ptr formula, bdd_handle* bdd,
                             BddArray_ptr* array)
{
  *bdd = nullptr;
  *array = nullptr;
  if (!opts.partitioning) {
    *bdd = BddEnc_expr_to_bdd(enc, formula, nullptr);
    return;
  }
  BddArray_ptr arr = BddArray_create_from_expr(enc, formula);
  if (opts.threshold_enabled) {
    BddArray_ptr grouped = BddArray_apply_threshold(arr, opts.threshold_value);
    BddArray_destroy(arr);
    arr = grouped;
  }
  *array = arr;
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
  // The TCC encoder: its store lives and goes with it.
  c.enc = TCCTruxEnc_create(bdd_enc, 1);
  c.map = BiMap_create();
  c.layer = SymbTable_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM);
  trux_tcc_env tcc{nullptr};
  bdd_handle result = nullptr;
  bool committed = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    qe_commit_language(env, (BaseEnc_ptr)c.enc);
    ExprMgr_ptr em = em_of(env);
    MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
    node_ptr normal = nullptr;
    const bool normalised = ErrorMgr_protect(
        ErrorMgr_of(env),
        [&] { normal = MasterCompilePredicateNormaliser_normalise_expr(pn, split_domain_predicates(c, formula), false); });
    MasterCompilePredicateNormaliser_destroy(pn);
    if (!normalised) Qe_pass_on_error(env);
    node_ptr abs = Qe_Hybrid_boolean_abstraction(normal, em, st, em, st, predicate_to_bool, &c);
    BaseEnc_commit_layer(bool_enc, kLayer);
    BaseEnc_commit_layer((BaseEnc_ptr)bdd_enc, kLayer);
    committed = true;
    tcc = TCCTruxEnc_get_tcc_environment(c.enc);
    BddArray_ptr arr = nullptr;
    bdd_handle b = nullptr;
    Qe_Hybrid_build_diagram(opts, bdd_enc, abs, &b, &arr);
    // Backjumping walks a partitioned formula only.
    if (opts.partitioning && opts.backjumping) {
      // The formula itself, over the theory, is in the store for good.
      node_ptr refined = Qe_Hybrid_refinement(abs, em, st, em, st, bool_to_predicate, &c);
      trux_term t = TruxEnc_expr_to_term(c.enc, refined);
      if (TRUX_ERROR_TERM(t) || trux_tcc_assert_formula(tcc, t) != 0)
        Qe_error(env, "Quantifier elimination: cannot assert the refinement of the formula\n");
      result = arr != nullptr
                   ? Qe_Hybrid_BddListThAbstract_backjumping(arr, bdd_enc, tcc, is_important_var, boolean_atom,
                                                             backjumping_var_to_constraint, opts.dagostino, &c)
                   : Qe_Hybrid_BddThAbstract_backjumping(b, bdd_enc, tcc, is_important_var, boolean_atom,
                                                         backjumping_var_to_constraint, opts.dagostino, &c);
    } else {
      for (trux_term t : c.terms) trux_tcc_add_constraint(tcc, t);
      result = arr != nullptr ? Qe_Hybrid_BddListThAbstract(arr, bdd_enc, tcc, is_important_var, boolean_atom,
                                                            var_to_constraint, opts.dagostino, &c,
                                                            TruxEnc_get_environment(c.enc))
                              : Qe_Hybrid_BddThAbstract(b, bdd_enc, tcc, is_important_var, boolean_atom,
                                                        var_to_constraint, &c, TruxEnc_get_environment(c.enc));
    }
    if (arr != nullptr) BddArray_destroy(arr);
    if (b != nullptr) bdd_free(dd, b);
  });
  TruxEnc_destroy(c.enc);
  if (committed) {
    BaseEnc_remove_layer((BaseEnc_ptr)bdd_enc, kLayer);
    BaseEnc_remove_layer(bool_enc, kLayer);
  }
  SymbTable_remove_layer(st, c.layer);
  BiMap_destroy(c.map);
  free_assoc(c.cache);
  if (!ok) {
    if (result != nullptr) bdd_free(dd, result);
    Qe_pass_on_error(env);
  }
  return result;
}
