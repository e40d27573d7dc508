// The LTL tableau of SMT BMC: the bounded semantics of an NNF formula over a
// path of k transitions, either loop-free or a lasso whose state k equals
// state l (the classic bounded LTL encoding). Atoms are put at their step as
// they are. Every future-tableau node is kept in the package's memo table
// under (formula, time, bound, loopback), so the tableaux of later bounds
// and of every loopback share the sub-formulas already built; formulas are
// hash-consed, so a key always means the same formula. With
// bmc_optimized_tableau, the all-loopbacks tableau of a formula of temporal
// depth 0 or 1 (without justice constraints) needs no lasso, or one over the
// loop-condition disjunction only.
#include <string>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

}  // namespace

// The memo table of the package, or, in an environment where the package
// was not started, one that the environment frees with itself.
hash_ptr trux_bmc_tableau_memo_table(TarvoEnv_ptr env, const char* key)
{
  if (TarvoEnv_has_value(env, key)) return (hash_ptr)TarvoEnv_get_value(env, key);
  const std::string own = std::string(key) + "_of_environment";
  return TarvoEnv_get_handled_hash_ptr(env, own.c_str());
}

namespace {

hash_ptr future_memo(TarvoEnv_ptr env) { return trux_bmc_tableau_memo_table(env, ENV_TRUX_BMC_TABLEAU_MEMO); }

// Formulas with past operators, or every formula when forced, take the
// past-time tableau.
bool use_past_tableau(TarvoEnv_ptr env, node_ptr formula)
{
  return !Trux_Bmc_Utils_is_pure_future(formula) || opt_bmc_force_pltl_tableau(OptsHandler_of(env));
}

// The loops vector of the encoder: k empty slots.
std::vector<node_ptr> empty_loops(int k) { return std::vector<node_ptr>((size_t)(k > 0 ? k : 0), nullptr); }
void store_loops(TruxEnc_ptr enc, std::vector<node_ptr>& loops)
{
  TruxEnc_set_loop_conditions(enc, loops.data(), (int)loops.size());
}

// The future tableau of one bound and loopback over the shared memo table.
struct Future {
  TruxEnc_ptr enc;
  TarvoEnv_ptr env;
  ExprMgr_ptr x;
  NodeMgr_ptr nodes;
  hash_ptr memo;
  int k, l;

  Future(TruxEnc_ptr e, int bound, int loop)
      : enc(e), env(env_of(e)), x(exprs_of(env)), nodes(nodes_of(env)), memo(future_memo(env)), k(bound), l(loop)
  {
  }
  bool loop() const { return !Bmc_Utils_IsNoLoopback(l); }
  int succ(int t) const { return Bmc_Utils_GetSuccTime(t, k, l); }
  int low(int t) const { return t < l ? t : l; }

  // Atoms: predicates, variables and references read at their step. A
  // boolean function application and a next() that the property rewriting
  // left in place (the contract checks build such properties) are atoms
  // too.
  static bool is_atom(int type)
  {
    switch (type) {
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: case DOT: case BIT: case CAST_BOOL:
      case NFUNCTION: case NEXT: return true;
      default: return false;
    }
  }

  node_ptr at(node_ptr f, int t)
  {
    const int type = node_get_type(f);
    // The last state of a loop-free path has no input: there an atom (or
    // its negation) that reads one is false.
    if (t == k && (type == ARRAY || type == NOT || is_atom(type)) && trux_bmc_expr_has_input_vars(enc, f)) {
      return ExprMgr_false(x);
    }
    switch (type) {
      case ARRAY: return TruxBmc_untimed_expr_to_time(x, f, t);
      case FALSEEXP: return ExprMgr_false(x);
      case TRUEEXP: return ExprMgr_true(x);
      default: break;
    }
    node_ptr key = trux_bmc_tableau_memoization_get_key(nodes, f, t, k, l);
    node_ptr hit = trux_bmc_tableau_memoization_lookup(memo, key);
    if (hit != nullptr) return hit;
    node_ptr r = is_atom(type) ? TruxBmc_untimed_expr_to_time(x, f, t) : build(f, t);
    trux_bmc_tableau_memoization_insert(memo, key, r);
    return r;
  }

  node_ptr build(node_ptr f, int t)
  {
    const int type = node_get_type(f);
    node_ptr a = car(f), b = cdr(f);
    switch (type) {
      case AND: return ExprMgr_and(x, at(a, t), at(b, t));
      case OR: return ExprMgr_or(x, at(a, t), at(b, t));
      case IFF: return ExprMgr_iff(x, at(a, t), at(b, t));
      case NOT: return ExprMgr_not(x, at(a, t));
      case OP_NEXT: {
        const int s = succ(t);
        return Bmc_Utils_IsNoLoopback(s) ? ExprMgr_false(x) : at(a, s);
      }
      case OP_FUTURE:
      case OP_GLOBAL: {
        if (b != nullptr) break;  // a bounded operator
        const bool some = type == OP_FUTURE;
        if (!some && !loop()) return ExprMgr_false(x);
        node_ptr r = some ? ExprMgr_false(x) : ExprMgr_true(x);
        for (int i = loop() ? k - 1 : k; i >= (loop() ? low(t) : t); --i) {
          node_ptr v = at(a, i);
          if (some ? ExprMgr_is_true(x, v) : ExprMgr_is_false(x, v)) return v;
          r = some ? ExprMgr_or(x, v, r) : ExprMgr_and(x, v, r);
        }
        return r;
      }
      case UNTIL: {
        // t and the d following positions of the lasso, each once:
        // b at one of them, a at every one before it.
        const int d = loop() ? k - low(t) - 1 : k - t;
        std::vector<int> points{t};
        for (int i = 0; i < d; ++i) points.push_back(succ(points.back()));
        node_ptr r = at(b, points.back());
        for (size_t i = points.size() - 1; i-- > 0;) r = ExprMgr_or(x, at(b, points[i]), ExprMgr_and(x, at(a, points[i]), r));
        return r;
      }
      case RELEASES: {
        // b at every position up to the one where a releases it; on a
        // lasso b may also hold for ever.
        const int d = loop() ? k - low(t) : k - t + 1;
        std::vector<int> points{t};
        for (int i = 1; i < d; ++i) points.push_back(succ(points.back()));
        const int last = points.back();
        node_ptr r = loop() ? at(b, last) : ExprMgr_and(x, at(a, last), at(b, last));
        for (size_t i = points.size() - 1; i-- > 0;) r = ExprMgr_and(x, at(b, points[i]), ExprMgr_or(x, at(a, points[i]), r));
        return r;
      }
      case IMPLIES: ErrorMgr_internal_error(ErrorMgr_of(env), "'Implies' should had been nnf-ed away!\n");
      case ATOM: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG: case ABF: case ABG:
        ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected CTL operator, node type %d\n", type);
      default: break;
    }
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "unsupported node: ");
    StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N", f);
    StreamMgr_print_error(streams, "\n");
    UTILS_UNREACHABLE();
  }
};

node_ptr past_tableau(TruxEnc_ptr enc, node_ptr formula, int k, int l)
{
  return TruxBmc_TableauPLTL_GetTableau(enc, formula, k, l);
}

}  // namespace

/* ------------------------------------------------------- memo table keys */

node_ptr trux_bmc_tableau_memoization_get_key(NodeMgr_ptr nodes, node_ptr formula, int time, int k, int l)
{
  return NodeMgr_find_node(
      nodes, CONS, formula,
      NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(time),
                        NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(k), NODE_FROM_INT(l))));
}

void trux_bmc_tableau_memoization_insert(hash_ptr table, node_ptr key, node_ptr formula)
{
  insert_assoc(table, key, formula);
}

node_ptr trux_bmc_tableau_memoization_lookup(hash_ptr table, node_ptr key) { return (node_ptr)find_assoc(table, key); }

/* --------------------------------------------------------- LTL preparation */

// The predicates of the formula normalised by the symbol table's master
// predicate normaliser (defines expanded), then the negation pushed down to
// the atoms.
node_ptr trux_bmc_make_nnf(SymbTable_ptr st, node_ptr formula)
{
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  node_ptr normalised = MasterCompilePredicateNormaliser_normalise_expr(pn, formula, true);
  MasterCompilePredicateNormaliser_destroy(pn);
  return Wff2Nnf(EnvObject_get_environment(ENV_OBJECT(st)), normalised);
}

// 2 for pure future, 1 for a formula with a past operator, in the memo.
// Bits are leaves: their second child is a raw index, no node.
bool trux_bmc_isPureFuture_aux(node_ptr n, hash_ptr memo)
{
  if (n == nullptr) return true;
  const auto cached = (size_t)find_assoc(memo, n);
  if (cached != 0) return cached == 2;
  bool r;
  switch (node_get_type(n)) {
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN: case MOD: case PLUS:
    case MINUS: case TIMES: case DIVIDE: case NEXT: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
    case BIT_SELECTION: case CONCATENATION: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED:
    case EXTEND: case WAREAD: case WAWRITE: case UWCONST: case SWCONST: case WRESIZE: case WSIZEOF: case CAST_TOINT:
    case NFUNCTION: case COUNT: case FLOOR: case CONST_ARRAY: case TYPEOF: case CAST_TO_UNSIGNED_WORD: case BIT:
      r = true;
      break;
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: case SINCE: case TRIGGERED:
      r = false;
      break;
    case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case UMINUS: r = trux_bmc_isPureFuture_aux(car(n), memo); break;
    case CONTEXT: r = trux_bmc_isPureFuture_aux(cdr(n), memo); break;
    case CASE: case COLON: case IFTHENELSE: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case UNTIL:
    case RELEASES:
      r = trux_bmc_isPureFuture_aux(car(n), memo) && trux_bmc_isPureFuture_aux(cdr(n), memo);
      break;
    default:
      fprintf(stderr, "Warning: unknown node %d in trux_bmc_isPureFuture_aux\n", node_get_type(n));
      r = trux_bmc_isPureFuture_aux(car(n), memo) && trux_bmc_isPureFuture_aux(cdr(n), memo);
      break;
  }
  insert_assoc(memo, n, (node_ptr)(size_t)(r ? 2 : 1));
  return r;
}

bool Trux_Bmc_Utils_is_pure_future(node_ptr formula)
{
  hash_ptr memo = new_assoc();
  const bool r = trux_bmc_isPureFuture_aux(formula, memo);
  free_assoc(memo);
  return r;
}

Prop_ptr trux_bmc_rewrite_ltl_prop(TarvoEnv_ptr, Prop_Rewriter_ptr rewriter, int)
{
  return Prop_Rewriter_rewrite(rewriter);
}

bool trux_bmc_expr_has_input_vars(TruxEnc_ptr enc, node_ptr expr)
{
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  Set_t deps = Formula_GetDependencies(st, expr, nullptr);
  bool r = false;
  SET_FOREACH(deps, d) r = r || SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, d));
  Set_ReleaseSet(deps);
  return r;
}

/* ---------------------------------------------------------------- tableaux */

node_ptr TruxBmcInt_Tableau_GetAtTime(TruxEnc_ptr enc, node_ptr formula, int t, int k, int l)
{
  Future f(enc, k, l);
  return f.at(formula, t);
}

node_ptr TruxBmc_Tableau_GetLoopCondition(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeList_ptr vars = Trux_Bmc_Model_GetStateVars(enc, fsm);
  node_ptr r = ExprMgr_true(x);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (SymbTable_is_symbol_frozen_var(st, v)) continue;
    node_ptr a = TruxBmc_untimed_expr_to_time(x, v, l), b = TruxBmc_untimed_expr_to_time(x, v, k);
    const bool boolean = SymbType_is_boolean(SymbTable_get_var_type(st, v));
    r = ExprMgr_and(x, r, boolean ? ExprMgr_iff(x, a, b) : ExprMgr_equal(x, a, b, st));
  }
  NodeList_destroy(vars);
  return r;
}

node_ptr TruxBmc_Tableau_GetNoLoop(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k)
{
  ExprMgr_ptr x = exprs_of(env_of(enc));
  const int never = Bmc_Utils_GetNoLoopback();
  node_ptr fair = TruxBmc_Model_GetFairness(enc, fsm, k, never);
  if (ExprMgr_is_false(x, fair)) return fair;
  if (use_past_tableau(env_of(enc), formula)) return past_tableau(enc, formula, k, never);
  return ExprMgr_and(x, fair, TruxBmcInt_Tableau_GetAtTime(enc, formula, 0, k, never));
}

node_ptr TruxBmc_Tableau_GetSingleLoop(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k, int l)
{
  ExprMgr_ptr x = exprs_of(env_of(enc));
  node_ptr loop = TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, l);
  node_ptr fair = TruxBmc_Model_GetFairness(enc, fsm, k, l);
  if (use_past_tableau(env_of(enc), formula)) return ExprMgr_and(x, loop, ExprMgr_and(x, fair, past_tableau(enc, formula, k, l)));
  return ExprMgr_and(x, loop, ExprMgr_and(x, TruxBmcInt_Tableau_GetAtTime(enc, formula, 0, k, l), fair));
}

node_ptr TruxBmc_Tableau_GetAllLoops(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k, int first)
{
  ExprMgr_ptr x = exprs_of(env_of(enc));
  const bool past = use_past_tableau(env_of(enc), formula);
  std::vector<node_ptr> loops = empty_loops(k);
  node_ptr r = ExprMgr_false(x);
  for (int i = first; i < k; ++i) {
    node_ptr loop = TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, i);
    node_ptr fair = TruxBmc_Model_GetFairness(enc, fsm, k, i);
    node_ptr ti;
    if (past) {
      ti = ExprMgr_and(x, loop, ExprMgr_and(x, fair, past_tableau(enc, formula, k, i)));
      if (ExprMgr_is_false(x, ti)) continue;
    } else {
      ti = ExprMgr_and(x, ExprMgr_and(x, TruxBmcInt_Tableau_GetAtTime(enc, formula, 0, k, i), fair), loop);
    }
    r = ExprMgr_or(x, r, ti);
    loops[(size_t)i] = ti;
    if (!past && ExprMgr_is_true(x, r)) break;
  }
  store_loops(enc, loops);
  return r;
}

node_ptr TruxBmc_Tableau_GetAllLoopsDisjunction(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k)
{
  ExprMgr_ptr x = exprs_of(env_of(enc));
  std::vector<node_ptr> loops = empty_loops(k);
  node_ptr d = ExprMgr_false(x);
  for (int i = 0; i < k; ++i) {
    node_ptr li = TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, i);
    d = ExprMgr_or(x, li, d);
    loops[(size_t)i] = li;
  }
  store_loops(enc, loops);
  return d;
}

// Formulas of temporal depth one without justice constraints: a lasso adds
// a witness only where the formula reads the loop's positions as a whole
// (G, R), and those are the same for every loopback; every other witness
// is already one of the loop-free path. The loop-condition disjunction,
// made after the tableau part, fills the loops vector, so that the loop of
// a counterexample trace is marked whichever part of the tableau it
// satisfies.
node_ptr TruxBmc_Tableau_GetAllLoopsDepth1(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr formula, int k)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  std::vector<node_ptr> none;
  store_loops(enc, none);
  const bool past = use_past_tableau(env, formula);
  switch (node_get_type(formula)) {
    case ARRAY: case FALSEEXP: case TRUEEXP: case DOT: case BIT:
      ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected formula with depth zero had been found.\n");
    case UNTIL: case OP_FUTURE: return ExprMgr_false(x);
    case RELEASES: {
      node_ptr part;
      if (past) {
        part = TruxBmc_TableauPLTL_GetAllTimeTableau(enc, cdr(formula), k);
      } else {
        node_ptr g = NodeMgr_find_node(nodes_of(env), OP_GLOBAL, cdr(formula), nullptr);
        part = TruxBmcInt_Tableau_GetAtTime(enc, g, 0, k, 0);
      }
      return ExprMgr_and(x, TruxBmc_Tableau_GetAllLoopsDisjunction(enc, fsm, k), part);
    }
    case OP_NEXT: {
      // From bound 2 on, a lasso witness of X a is also a loop-free one (a is
      // read at step 1 < k); at bound 1 a is read at step k, where a
      // loop-free path has no input, so the loop is still needed, and it
      // marks the trace.
      if (k > 1) return ExprMgr_false(x);
      node_ptr part;
      if (past) {
        part = ExprMgr_and(x, TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, 0),
                           ExprMgr_and(x, TruxBmc_Model_GetFairness(enc, fsm, k, 0), past_tableau(enc, formula, k, 0)));
      } else {
        part = ExprMgr_and(x,
                           ExprMgr_and(x, TruxBmcInt_Tableau_GetAtTime(enc, formula, 0, k, 0),
                                       TruxBmc_Model_GetFairness(enc, fsm, k, 0)),
                           TruxBmc_Tableau_GetLoopCondition(enc, fsm, k, 0));
      }
      TruxBmc_Tableau_GetAllLoopsDisjunction(enc, fsm, k);
      return part;
    }
    default: {
      node_ptr part = past ? past_tableau(enc, formula, k, 0) : TruxBmcInt_Tableau_GetAtTime(enc, formula, 0, k, 0);
      return ExprMgr_and(x, TruxBmc_Tableau_GetAllLoopsDisjunction(enc, fsm, k), part);
    }
  }
}

// Whether the temporal depth of f can be computed: every node is one the
// depth walk accepts. The SMT tableau also reads next() of inputs and
// function applications as atoms, which the walk refuses as an internal
// error; such a formula takes the general tableau ("X next(a)"
// would otherwise end the check with "Unexpected node").
static bool depth_is_defined(node_ptr f)
{
  if (f == nullptr) return true;
  switch (node_get_type(f)) {
    case ARRAY: case FALSEEXP: case TRUEEXP: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
    case SETIN: case DOT: case BIT: case CAST_BOOL:
      return true;
    case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE:
      return depth_is_defined(car(f));
    case IFF: case OR: case AND: case SINCE: case UNTIL: case TRIGGERED: case RELEASES:
      return depth_is_defined(car(f)) && depth_is_defined(cdr(f));
    default:
      return false;
  }
}

node_ptr TruxBmc_Tableau_GetLtlTableau(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr formula, int k, int l)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  if (Bmc_Utils_IsAllLoopbacks(l)) {
    node_ptr no_loop = TruxBmc_Tableau_GetNoLoop(enc, fsm, formula, k);
    if (k == 0) return no_loop;
    OptsHandler_ptr opts = OptsHandler_of(env);
    node_ptr loops;
    const bool optimized = OptsHandler_is_option_registered(opts, "bmc_optimized_tableau") && opt_bmc_optimized_tableau(opts);
    const bool no_justice = Bmc_CheckFairnessListForPropositionalFormulae(env, SexpFsm_get_justice(fsm)) == nullptr;
    const int depth = optimized && no_justice && depth_is_defined(formula) ? Wff_get_depth(env, formula) : -1;
    if (depth == 0) {
      // A propositional formula is decided on the loop-free path: no loop
      // is ever needed.
      loops = ExprMgr_false(x);
    } else if (depth == 1) {
      loops = TruxBmc_Tableau_GetAllLoopsDepth1(enc, fsm, formula, k);
    } else {
      loops = TruxBmc_Tableau_GetAllLoops(enc, fsm, formula, k, 0);
    }
    return ExprMgr_or(x, no_loop, loops);
  }
  if (Bmc_Utils_IsNoLoopback(l)) {
    node_ptr r = TruxBmc_Tableau_GetNoLoop(enc, fsm, formula, k);
    std::vector<node_ptr> none;
    store_loops(enc, none);
    return r;
  }
  node_ptr r = TruxBmc_Tableau_GetSingleLoop(enc, fsm, formula, k, l);
  std::vector<node_ptr> loops = empty_loops(k);
  if (l >= 0 && l < k) loops[(size_t)l] = r;
  store_loops(enc, loops);
  return r;
}
