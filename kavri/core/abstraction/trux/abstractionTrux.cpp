// The SMT back end: the predicate abstraction of a concrete sexp machine,
// which may have integer and real variables, computed with the SMT solver
// either by all-SMT enumeration of the important variables (predicate
// variables and mirrors) or by quantifier elimination of every other
// variable. The abstract predicate variables are copied into a temporary
// layer of the concrete table for the duration of one call. An input
// predicate (its abstract variable is an input) reads the inputs or the
// next state: its equivalence enters the transitions only, without a next
// version, and the initial states not at all. Taken as a state predicate,
// the atom of INVARSPEC next(x) != x would be tied to every state and its
// next version would read two steps ahead, so the refinement loop over
// such an invariant ended without a verdict.
#include <tuple>
#include <vector>

#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/parvend/bmc/truxBmcModels.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/compile/compileFlatten.h"

namespace {

const char* const kLayer = "abstraction_trux_alayer";

struct SmtAbsContext {
  TarvoEnv_ptr concrete_env;
  TarvoEnv_ptr abstract_env;
  TruxEnc_ptr enc;
  BiMap_ptr predicates;
  Set_t important_vars;
  Set_t important_trans_vars;
  // Every predicate in map order: (P, its ported variable a, whether it is
  // an input predicate). An input predicate reads the inputs or the next
  // state, so in a machine its equivalence holds on a transition only.
  std::vector<std::tuple<node_ptr, node_ptr, bool>> all;
};

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
BddEnc_ptr bdd_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }

void log_at(TarvoEnv_ptr env, const char* text)
{
  if (opt_verbose_level_ge((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER), 1))
    OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
}

void init_ctx(SmtAbsContext& c, TarvoEnv_ptr cenv, TarvoEnv_ptr aenv, BiMap_ptr predicates, NodeList_ptr mirrors)
{
  c.concrete_env = cenv;
  c.abstract_env = aenv;
  c.predicates = predicates;
  SymbTable_ptr cst = st_of(cenv);
  c.enc = TruxEnc_create(bdd_of(cenv), true);
  abstraction_commit_layer_class(cst, ABSTRACTION_MODEL_CLASS, BASE_ENC(c.enc));

  SymbLayer_ptr layer = SymbTable_create_layer(cst, kLayer, SYMB_LAYER_POS_TOP);
  NodeList_ptr preds = BiMap_domain(predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(preds, it);
    auto av = (node_ptr)BiMap_get(predicates, p);
    node_ptr v = E2E_port_node(aenv, cenv, av);
    const bool input = SymbTable_is_symbol_input_var(st_of(aenv), av);
    c.all.emplace_back(p, v, input);
    if (input) {
      SymbLayer_declare_input_var(layer, v, SymbTablePkg_boolean_type(cenv));
    } else {
      SymbLayer_declare_state_var(layer, v, SymbTablePkg_boolean_type(cenv));
    }
  }
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER)), kLayer);
  BaseEnc_commit_layer(BASE_ENC(bdd_of(cenv)), kLayer);
  BaseEnc_commit_layer(BASE_ENC(c.enc), kLayer);

  ExprMgr_ptr em = em_of(cenv);
  c.important_vars = Set_MakeEmpty();
  c.important_trans_vars = Set_MakeEmpty();
  for (ListIter_ptr it = NodeList_get_first_iter(mirrors); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto m = (node_ptr)NodeList_get_elem_at(mirrors, it);
    c.important_vars = Set_AddMember(c.important_vars, m);
    c.important_trans_vars = Set_AddMember(c.important_trans_vars, m);
    node_ptr scalar = node_get_type(m) == BIT ? car(m) : m;
    if (!SymbTable_is_symbol_input_var(cst, scalar)) {
      c.important_trans_vars = Set_AddMember(c.important_trans_vars, ExprMgr_next(em, m, cst));
    }
  }
  for (auto& [p, v, input] : c.all) {
    c.important_vars = Set_AddMember(c.important_vars, v);
    c.important_trans_vars = Set_AddMember(c.important_trans_vars, v);
    if (!input) c.important_trans_vars = Set_AddMember(c.important_trans_vars, ExprMgr_next(em, v, cst));
  }
}

void quit(SmtAbsContext& c)
{
  Set_ReleaseSet(c.important_vars);
  Set_ReleaseSet(c.important_trans_vars);
  SymbTable_ptr cst = st_of(c.concrete_env);
  BaseEnc_remove_layer(BASE_ENC(c.enc), kLayer);
  BaseEnc_remove_layer(BASE_ENC(bdd_of(c.concrete_env)), kLayer);
  BaseEnc_remove_layer(BASE_ENC(TarvoEnv_get_value(c.concrete_env, ENV_BOOL_ENCODER)), kLayer);
  SymbTable_remove_layer(cst, SymbTable_get_layer(cst, kLayer));
  TruxEnc_destroy(c.enc);
}

node_ptr conj(ExprMgr_ptr em, node_ptr a, node_ptr b)
{
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  return ExprMgr_and(em, a, b);
}

bool reads_next(SmtAbsContext& c, node_ptr e)
{
  int32_t* interval = ExprMgr_get_time_interval(em_of(c.concrete_env), st_of(c.concrete_env), e);
  const bool next = interval != nullptr && interval[1] == EXPR_UNTIMED_NEXT;
  MMfree(interval);
  return next;
}

// (P <-> a) for each state predicate, and for each input predicate too
// when `inputs` is set, in map order.
void assert_predicates(SmtAbsContext& c, bool inputs = false)
{
  ExprMgr_ptr em = em_of(c.concrete_env);
  for (auto& [p, v, input] : c.all) {
    if (!input || inputs) TruxEnc_assert_expr(c.enc, ExprMgr_iff(em, p, v));
  }
}

// next(P <-> a) for each state predicate, and for each input predicate
// too when `inputs` is set, except an input predicate that reads the next
// state itself: its next version would read two steps ahead, and
// abstracting "next(x) = x" under the input predicate "next(x) != x" ended
// the run.
void assert_post_predicates(SmtAbsContext& c, bool inputs = false)
{
  ExprMgr_ptr em = em_of(c.concrete_env);
  SymbTable_ptr cst = st_of(c.concrete_env);
  for (auto& [p, v, input] : c.all) {
    if (input && (!inputs || reads_next(c, p))) continue;
    TruxEnc_assert_expr(c.enc, ExprMgr_next(em, ExprMgr_iff(em, p, v), cst));
  }
}

void assert_step_predicates(SmtAbsContext& c)
{
  ExprMgr_ptr em = em_of(c.concrete_env);
  for (auto& [p, v, input] : c.all) {
    if (input) TruxEnc_assert_expr(c.enc, ExprMgr_iff(em, p, v));
  }
}

// The conjunction of the input predicates' equivalences, or null.
node_ptr step_equivalences(SmtAbsContext& c)
{
  ExprMgr_ptr em = em_of(c.concrete_env);
  node_ptr r = nullptr;
  for (auto& [p, v, input] : c.all) {
    if (input) r = conj(em, r, ExprMgr_iff(em, p, v));
  }
  return r;
}

node_ptr flat_norm(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  e = abstraction_expr_to_wff(env, e);
  return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st_of(env), e, nullptr));
}

// The abstract BDD of a concrete expression over the important variables.
bdd_handle to_abstract_bdd(SmtAbsContext& c, node_ptr e)
{
  return BddEnc_expr_to_bdd(bdd_of(c.abstract_env), E2E_port_node(c.concrete_env, c.abstract_env, e), nullptr);
}

// The conjunctions (P <-> a) and next(P <-> a), each conjunct at the end.
// `cur` takes the input predicates too when `inputs` is set; `nxt` never.
void build_equivalences(SmtAbsContext& c, node_ptr* cur, node_ptr* nxt, bool inputs = false)
{
  ExprMgr_ptr em = em_of(c.concrete_env);
  SymbTable_ptr cst = st_of(c.concrete_env);
  *cur = nullptr;
  *nxt = nullptr;
  for (auto& [p, v, input] : c.all) {
    node_ptr eq = ExprMgr_iff(em, p, v);
    if (!input || inputs) *cur = conj(em, *cur, eq);
    if (!input) *nxt = conj(em, *nxt, ExprMgr_next(em, eq, cst));
  }
  if (*cur == nullptr) *cur = ExprMgr_true(em);
  if (*nxt == nullptr) *nxt = ExprMgr_true(em);
}

// The variables of `f`, finite non-Boolean ones replaced by their bits
// (and next(v) by the nexts of v's bits), minus `keep`.
Set_t vars_to_eliminate(SmtAbsContext& c, node_ptr f, Set_t keep)
{
  TarvoEnv_ptr env = c.concrete_env;
  SymbTable_ptr cst = st_of(env);
  ExprMgr_ptr em = em_of(env);
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  Set_t all = qe_get_variables(env, f);
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(all); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(all, it);
    const bool next = node_get_type(v) == NEXT;
    node_ptr base = next ? car(v) : v;
    SymbType_ptr t = SymbTable_is_symbol_var(cst, base) ? SymbTable_get_var_type(cst, base) : nullptr;
    if (t != nullptr && !SymbType_is_boolean(t) && !SymbType_is_infinite_precision(t) &&
        BoolEnc_is_var_scalar(benc, base)) {
      NodeList_ptr bits = BoolEnc_get_var_bits(benc, base);
      for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
        auto bit = (node_ptr)NodeList_get_elem_at(bits, b);
        node_ptr x = next ? ExprMgr_next(em, bit, cst) : bit;
        if (!Set_IsMember(keep, x)) out = Set_AddMember(out, x);
      }
      NodeList_destroy(bits);
    } else if (!Set_IsMember(keep, v)) {
      out = Set_AddMember(out, v);
    }
  }
  Set_ReleaseSet(all);
  return out;
}

node_ptr eliminate(SmtAbsContext& c, node_ptr f, Set_t keep, QeTruxOptions opts)
{
  Set_t elim = vars_to_eliminate(c, f, keep);
  node_ptr r = Qe_Trux_untimed_exist_elim(c.enc, f, elim, opts);
  Set_ReleaseSet(elim);
  return r;
}

BddFsm_ptr machine(SmtAbsContext& c, bdd_handle init, bdd_handle trans)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(bdd_of(c.abstract_env));
  BddFsm_ptr fsm = abstraction_bddfsm_from_bdd(c.abstract_env, init, trans, JusticeList_create(dd),
                                               CompassionList_create(dd));
  bdd_free(dd, init);
  bdd_free(dd, trans);
  return fsm;
}

void snapshot(TarvoEnv_ptr env, const char* list)
{
  if (TarvoEnv_has_value(env, list) && TarvoEnv_has_value(env, QE_TRUX_MTIMER_CUBES)) {
    Qe_utils_take_mtimer_snapshot(env, QE_TRUX_MTIMER_CUBES, list);
  }
}

void reset_cubes_timer(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, QE_TRUX_MTIMER_CUBES)) Qe_utils_reset_mtimer(env, QE_TRUX_MTIMER_CUBES);
}

}  // namespace

BddFsm_ptr Abstraction_Trux_overapprox_bddfsm_from_sexpfsm(QeTruxOptions opts, TarvoEnv_ptr concrete_env,
                                                           TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                           NodeList_ptr mirrors, SexpFsm_ptr fsm)
{
  SmtAbsContext c;
  node_ptr init = SexpFsm_get_init(fsm);
  node_ptr invar = SexpFsm_get_invar(fsm);
  node_ptr trans = SexpFsm_get_trans(fsm);
  node_ptr input = SexpFsm_get_input(fsm);
  if (opts.engine == QE_TRUX_ALLSMT) {
    init_ctx(c, concrete_env, abstract_env, predicates, mirrors);
    ExprMgr_ptr em = em_of(concrete_env);
    SymbTable_ptr cst = st_of(concrete_env);
    assert_predicates(c);
    if (invar != nullptr) TruxEnc_assert_expr(c.enc, invar);
    reset_cubes_timer(concrete_env);
    TruxEnc_push_backtrack_point(c.enc);
    if (init != nullptr) TruxEnc_assert_expr(c.enc, init);
    bdd_handle ainit = to_abstract_bdd(c, Qe_Trux_untimed_allsmt(c.enc, c.important_vars));
    TruxEnc_pop_backtrack_point(c.enc);
    snapshot(concrete_env, ABSTRACTION_TRUX_MTIMER_INIT_CUBES);
    reset_cubes_timer(concrete_env);
    TruxEnc_push_backtrack_point(c.enc);
    assert_post_predicates(c);
    assert_step_predicates(c);
    if (input != nullptr) TruxEnc_assert_expr(c.enc, input);
    if (invar != nullptr) TruxEnc_assert_expr(c.enc, ExprMgr_next(em, invar, cst));
    if (trans != nullptr) TruxEnc_assert_expr(c.enc, trans);
    bdd_handle atrans = to_abstract_bdd(c, Qe_Trux_untimed_allsmt(c.enc, c.important_trans_vars));
    TruxEnc_pop_backtrack_point(c.enc);
    snapshot(concrete_env, ABSTRACTION_TRUX_MTIMER_TRANS_CUBES);
    BddFsm_ptr result = machine(c, ainit, atrans);
    quit(c);
    return result;
  }
  if (opts.engine != QE_TRUX_FM && opts.engine != QE_TRUX_LW) UTILS_UNREACHABLE();
  init_ctx(c, concrete_env, abstract_env, predicates, mirrors);
  ExprMgr_ptr em = em_of(concrete_env);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(concrete_env, ENV_NODE_NORMALIZER);
  node_ptr ninit = flat_norm(concrete_env, abstraction_remove_smallinit(concrete_env, init));
  node_ptr ninput = flat_norm(concrete_env, input);
  node_ptr ntrans = flat_norm(concrete_env, trans);
  node_ptr ninvar = flat_norm(concrete_env, invar);
  node_ptr nninvar =
      ninvar == nullptr ? nullptr
                        : MasterNormalizer_normalize_node(norm, ExprMgr_next(em, ninvar, st_of(concrete_env)));
  node_ptr cur;
  node_ptr nxt;
  build_equivalences(c, &cur, &nxt);
  cur = MasterNormalizer_normalize_node(norm, cur);
  nxt = MasterNormalizer_normalize_node(norm, nxt);
  node_ptr t = ExprMgr_true(em);
  auto or_true = [t](node_ptr e) { return e == nullptr ? t : e; };

  log_at(concrete_env, "Computing abstract INIT\n");
  node_ptr f = ExprMgr_and(em, ExprMgr_and(em, or_true(ninit), or_true(ninvar)), cur);
  bdd_handle ainit = to_abstract_bdd(c, eliminate(c, f, c.important_vars, opts));
  log_at(concrete_env, "Computation of abstract INIT done\n");
  log_at(concrete_env, "Computing abstract TRANS\n");
  node_ptr g = ExprMgr_and(em, or_true(ntrans), or_true(ninvar));
  g = ExprMgr_and(em, g, cur);
  g = ExprMgr_and(em, g, or_true(nninvar));
  g = ExprMgr_and(em, g, nxt);
  g = ExprMgr_and(em, g, or_true(ninput));
  node_ptr step = step_equivalences(c);
  if (step != nullptr) g = ExprMgr_and(em, g, MasterNormalizer_normalize_node(norm, step));
  g = ExprMgr_move_next_to_leaves(em, st_of(concrete_env), g);
  bdd_handle atrans = to_abstract_bdd(c, eliminate(c, g, c.important_trans_vars, opts));
  log_at(concrete_env, "Computation of abstract TRANS done\n");
  BddFsm_ptr result = machine(c, ainit, atrans);
  quit(c);
  return result;
}

node_ptr Abstraction_Trux_expr_from_expr(QeTruxOptions opts, TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                         BiMap_ptr predicates, NodeList_ptr mirrors, node_ptr expr)
{
  SmtAbsContext c;
  ExprMgr_ptr em = em_of(concrete_env);
  if (opts.engine == QE_TRUX_ALLSMT) {
    int32_t* interval = ExprMgr_get_time_interval(em, st_of(concrete_env), expr);
    const int earliest = interval != nullptr ? interval[0] : 0;
    const int latest = interval != nullptr ? interval[1] : 0;
    MMfree(interval);
    init_ctx(c, concrete_env, abstract_env, predicates, mirrors);
    if (expr != nullptr) TruxEnc_assert_expr(c.enc, expr);
    assert_predicates(c, true);
    if (earliest != latest) assert_post_predicates(c, true);
    node_ptr result;
    if (Set_IsEmpty(c.important_vars)) {
      result = TruxEnc_solve(c.enc) == 1 ? ExprMgr_true(em) : ExprMgr_false(em);
    } else {
      // Every model over the important variables, at the current step and,
      // for an expression that reads the next state, at the next one too.
      NodeList_ptr vars = NodeList_create();
      for (Set_Iterator_t it = Set_GetFirstIter(c.important_vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        NodeList_append(vars, (node_ptr)Set_GetMember(c.important_vars, it));
      }
      const int bound = latest == EXPR_UNTIMED_NEXT ? 1 : 0;
      result = TruxEnc_expr_to_untimed_expr(c.enc, Trux_get_all_models_as_expr(c.enc, vars, bound));
      NodeList_destroy(vars);
    }
    result = E2E_port_node(concrete_env, abstract_env, result);
    quit(c);
    return result;
  }
  if (opts.engine != QE_TRUX_FM && opts.engine != QE_TRUX_LW) UTILS_UNREACHABLE();
  init_ctx(c, concrete_env, abstract_env, predicates, mirrors);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(concrete_env, ENV_NODE_NORMALIZER);
  node_ptr e = flat_norm(concrete_env, expr);
  node_ptr cur;
  node_ptr nxt;
  build_equivalences(c, &cur, &nxt, true);
  cur = MasterNormalizer_normalize_node(norm, cur);
  log_at(concrete_env, "Computing abstract expression\n");
  node_ptr f = ExprMgr_and(em, e == nullptr ? ExprMgr_true(em) : e, cur);
  node_ptr result = E2E_port_node(concrete_env, abstract_env, eliminate(c, f, c.important_vars, opts));
  log_at(concrete_env, "Computation of abstract expression done\n");
  quit(c);
  return result;
}
