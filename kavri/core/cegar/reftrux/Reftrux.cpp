// The SMT refiner: encodes an abstract counterexample on the concrete model
// step by step, decides whether it is genuine, and derives new predicates
// from interpolants, weakest preconditions or an unsat core.
#include "kavri/core/cegar/reftrux/Reftrux.h"

#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

struct Reftrux_TAG {
  int method;
  AbstractionMgr_ptr abstraction_mgr;
  TarvoEnv_ptr concrete_env;
  TarvoEnv_ptr abstract_env;
  Prop_ptr property;
  TruxEnc_ptr encoder;
  MasterCompilePredicateNormaliser_ptr normaliser;
  Trace_ptr trace;
  int solve_result;
  int length;
  hash_ptr concretizations;
  std::vector<int> itp_groups;
  int itp_group_count;
  int wp_step;
  NodeList_ptr wp_queue;
  hash_ptr wp_cache;
  int fairness_result;
  BiMap_ptr fairness_vars;
  SymbLayer_ptr fairness_layer;
  int loopback;  // first loop-back step of the trace, -1 when none
};

namespace {

const char* const kFairnessLayer = "__reftrux_cslay__";

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
BddEnc_ptr bdd_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
SexpFsm_ptr fsm_of(Reftrux_ptr self) { return (SexpFsm_ptr)TarvoEnv_get_value(self->concrete_env, ENV_SEXP_FSM); }
MasterNormalizer_ptr norm_of(TarvoEnv_ptr env)
{
  return (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
}

[[noreturn]] void stop(const char* fun)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, fun);
  exit(4);
}

void min_time(node_ptr e, int* lo)
{
  if (e == nullptr) return;
  switch (node_get_type(e)) {
    case ATTIME: {
      const int t = node_get_int(cdr(e));
      if (*lo < 0 || t < *lo) *lo = t;
      return;
    }
    case ATOM: case DOT: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case ARRAY: case NUMBER_FRAC:
    case FAILURE: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
    case UWCONST: case SWCONST:
      return;
    default:
      min_time(car(e), lo);
      min_time(cdr(e), lo);
  }
}

node_ptr untime_rec(TarvoEnv_ptr env, node_ptr e, int base)
{
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    case ATTIME: {
      const int t = node_get_int(cdr(e));
      node_ptr inner = car(e);
      if (t == base) return inner;
      return ExprMgr_next(em_of(env), inner, st_of(env));
    }
    case ATOM: case DOT: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case ARRAY: case NUMBER_FRAC:
    case FAILURE: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
    case UWCONST: case SWCONST:
      return e;
    default:
      return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), node_get_type(e),
                               untime_rec(env, car(e), base), untime_rec(env, cdr(e), base));
  }
}

// The untimed form of a timed expression (its earliest step as the
// current state, the next step as next).
node_ptr untimed(TarvoEnv_ptr env, node_ptr e)
{
  int lo = -1;
  min_time(e, &lo);
  return untime_rec(env, e, lo < 0 ? 0 : lo);
}

// The steps an expression speaks of.
void time_span(node_ptr e, int* lo, int* hi)
{
  if (e == nullptr) return;
  if (node_get_type(e) == ATTIME) {
    const int t = node_get_int(cdr(e));
    if (*lo < 0 || t < *lo) *lo = t;
    if (t > *hi) *hi = t;
    return;
  }
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case ARRAY: case NUMBER_FRAC:
    case FAILURE: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
    case UWCONST: case SWCONST:
      return;
    default:
      time_span(car(e), lo, hi);
      time_span(cdr(e), lo, hi);
  }
}

// Whether every variable of `e` belongs to the model (not to a layer the
// encoder made for itself, such as determinisation variables).
bool over_model_vars(Reftrux_ptr self, node_ptr e)
{
  TarvoEnv_ptr env = self->concrete_env;
  SymbTable_ptr st = st_of(env);
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  Set_t vars = abstraction_get_vars_of_expr(env, e);
  bool ok = true;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); ok && !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    while (node_get_type(v) == NEXT) v = car(v);
    if (node_get_type(v) == BIT) v = BoolEnc_get_scalar_var_from_bit(benc, v);
    SymbLayer_ptr layer = SymbTable_is_symbol_var(st, v) ? SymbTable_variable_get_layer(st, v) : nullptr;
    ok = layer != nullptr && SymbTable_is_layer_in_class(st, SymbLayer_get_name(layer), ABSTRACTION_MODEL_CLASS);
  }
  Set_ReleaseSet(vars);
  return ok;
}

// A state variable of the model as mirrors into `mirrors`: a Boolean
// variable itself, a scalar variable its bits. Inputs and variables of
// other layers give none.
void var_mirrors(Reftrux_ptr self, node_ptr v, NodeList_ptr mirrors)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  SymbTable_ptr cst = st_of(cenv);
  if (!SymbTable_is_symbol_var(cst, v) || SymbTable_is_symbol_input_var(cst, v) || !over_model_vars(self, v)) return;
  if (SymbType_is_boolean(SymbTable_get_var_type(cst, v))) {
    NodeList_append(mirrors, v);
    return;
  }
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER);
  NodeList_ptr bits = BoolEnc_get_var_bits(benc, v);
  for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
    NodeList_append(mirrors, NodeList_get_elem_at(bits, b));
  }
  NodeList_destroy(bits);
}

// The timed expression of a solver term, null when the term has an
// operator with no expression (the floor of an integer division or
// modulo); the encoder's own translation stops on such a term.
node_ptr term_to_timed(Reftrux_ptr self, trux_term t)
{
  node_ptr r = nullptr;
  ErrorMgr_protect(ErrorMgr_of(self->concrete_env), [&] { r = qe_trux_term_to_expr(self->encoder, t, true); });
  return r;
}

void assert_expr(Reftrux_ptr self, node_ptr e) { TruxEnc_assert_expr(self->encoder, e); }

void assert_at(Reftrux_ptr self, node_ptr e, int time)
{
  assert_expr(self, ExprMgr_attime(em_of(self->concrete_env), e, time, st_of(self->concrete_env)));
}

bool is_boolean_var(SymbTable_ptr st, node_ptr v)
{
  return SymbTable_is_symbol_var(st, v) && SymbType_is_boolean(SymbTable_get_var_type(st, v));
}

}  // namespace

void Reftrux_cfg_init(ReftruxCfg* cfg) { cfg->method = CEGAR_REFINEMENT_ITP; }

Reftrux_ptr Reftrux_create(const ReftruxCfg* cfg, AbstractionMgr_ptr mgr, int prop_index)
{
  auto self = new Reftrux_TAG();
  self->method = cfg->method;
  self->abstraction_mgr = mgr;
  self->concrete_env = AbstractionMgr_get_concrete_environment(mgr);
  self->abstract_env = AbstractionMgr_get_abstract_environment(mgr);
  auto props = (PropDbAccessor_ptr)TarvoEnv_get_value(self->concrete_env, ENV_PROP_DB);
  self->property = PropDbAccessor_get_prop_at_index(props, prop_index);
  self->encoder = nullptr;
  self->normaliser = MasterCompilePredicateNormaliser_create(st_of(self->concrete_env));
  self->trace = nullptr;
  self->solve_result = -1;
  self->length = 0;
  self->concretizations = new_assoc();
  self->itp_group_count = -1;
  self->wp_step = 0;
  self->wp_queue = nullptr;
  self->wp_cache = nullptr;
  self->fairness_result = -1;
  self->fairness_vars = BiMap_create();
  self->fairness_layer = nullptr;
  self->loopback = -1;
  return self;
}

void Reftrux_destroy(Reftrux_ptr self)
{
  BiMap_destroy(self->fairness_vars);
  free_assoc(self->concretizations);
  MasterCompilePredicateNormaliser_destroy(self->normaliser);
  delete self;
}

void make_a2c_step(Reftrux_ptr self, Trace_ptr trace, void* step_ptr, int k)
{
  auto step = (TraceIter)step_ptr;
  TarvoEnv_ptr cenv = self->concrete_env;
  TarvoEnv_ptr aenv = self->abstract_env;
  SymbTable_ptr ast = st_of(aenv);
  SymbTable_ptr cst = st_of(cenv);
  ExprMgr_ptr em = em_of(cenv);
  auto constrain = [&](node_ptr c, int time) {
    if (time >= 0) assert_at(self, c, time);
  };
  auto visit = [&](TraceSectionMask mask, int time) {
    TraceStepIter it;
    Trace_step_iter(&it, trace, step, mask);
    node_ptr symb;
    node_ptr value;
    while (Trace_step_iter_fetch(&it, &symb, &value)) {
      if (!is_boolean_var(ast, symb)) {
        // A mirrored non-Boolean variable: its concrete copy has the value.
        constrain(ExprMgr_equal(em, E2E_port_node(aenv, cenv, symb), E2E_port_node(aenv, cenv, value), cst), time);
        continue;
      }
      node_ptr c = cegar_concretization(self->abstraction_mgr, self->concretizations, symb);
      if (c == nullptr) continue;
      constrain(node_get_type(value) == TRUEEXP ? c : ExprMgr_not(em, c), time);
    }
  };
  visit(TRACE_ITER_SF_VARS, k);
  // The inputs of a step are those of the transition into it, which the
  // unrolling reads at the step before (TRANS at k - 1 reads the inputs at
  // k - 1): read at k they would constrain the next transition, and an
  // invariant over inputs came out false with a trace that never violates
  // it (j < 3 with next(y) := j).
  visit(TRACE_ITER_I_VARS, k - 1);
}

namespace {

const char* const itp_opts[] = {"model_generation", "true", "interpolation", "true",
                                "theory.eq_propagation", "false", "theory.bv.eager", "false",
                                "theory.euf.dyn_ack", "0", nullptr, nullptr};
const char* const wp_opts[] = {"model_generation", "true", nullptr, nullptr};
const char* const uc_opts[] = {"model_generation", "true", "unsat_core_generation", "1", nullptr, nullptr};

}  // namespace

namespace {


}  // namespace

void Reftrux_make(Reftrux_ptr self, int trace_index)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  BddEnc_ptr cenc = bdd_of(cenv);
  switch (self->method) {
    case CEGAR_REFINEMENT_ITP: self->encoder = TruxEnc_create_ext(cenc, true, true, itp_opts); break;
    case CEGAR_REFINEMENT_WP:
      self->encoder = TruxEnc_create_ext(cenc, false, true, wp_opts);
      self->wp_cache = new_assoc();
      self->wp_queue = NodeList_create();
      self->wp_step = 0;
          break;
    case CEGAR_REFINEMENT_UC: self->encoder = TruxEnc_create_ext(cenc, false, true, uc_opts); break;
    default: stop("Reftrux_make");
  }
  abstraction_commit_layer_class(st_of(cenv), ABSTRACTION_MODEL_CLASS, BASE_ENC(self->encoder));
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(self->abstract_env, ENV_TRACE_MGR);
  self->trace = TraceMgr_get_trace_at_index(traces, trace_index);
  self->length = (int)Trace_get_length(self->trace);
  self->loopback = -1;
  SexpFsm_ptr fsm = fsm_of(self);
  trux_env solver = TruxEnc_get_environment(self->encoder);
  if (self->method == CEGAR_REFINEMENT_ITP) {
    self->itp_groups.assign(self->length + 2, 0);
    self->itp_group_count = 0;
  }
  int k = 0;
  for (TraceIter step = Trace_first_iter(self->trace); !TraceIter_is_end(step); step = TraceIter_get_next(step), ++k) {
    if (self->loopback < 0 && Trace_step_is_loopback(self->trace, step)) self->loopback = k;
    if (self->method == CEGAR_REFINEMENT_ITP) {
      const int g = trux_create_itp_group(solver);
      self->itp_groups[self->itp_group_count++] = g;
      trux_set_itp_group(solver, g);
    }
    make_a2c_step(self, self->trace, step, k);
    // INIT and INVAR at step 0; INVAR at k - 1, TRANS from k - 1 to k and
    // INVAR at k afterwards.
    assert_expr(self, Trux_Bmc_Gen_unrolling_fragment(self->encoder, fsm, k));
  }
  if (Prop_get_type(self->property) != Prop_Invar && self->loopback >= 0) {
    if (self->method == CEGAR_REFINEMENT_ITP) {
      const int g = trux_create_itp_group(solver);
      self->itp_groups[self->itp_group_count++] = g;
      trux_set_itp_group(solver, self->itp_groups[self->loopback]);
    }
    // The lasso closes: the state after the last step is the loop-back one.
    // Every method asserts it: without it a lasso whose concrete path does
    // not come back to its loop-back state is taken for a genuine
    // counterexample (with weakest preconditions or an unsat core,
    // G F z = 3 came out false on next(z) := case j = 2 : (z + 1) mod 4;
    // TRUE : z; esac under JUSTICE j = 2).
    node_ptr loop = TruxBmc_GetLoopCondition(st_of(cenv), Trux_Bmc_Model_GetStateVars(self->encoder, fsm), self->length,
                                             self->loopback);
    assert_expr(self, loop);
    std::vector<node_ptr> conds(self->length + 1, nullptr);
    conds[self->loopback] = loop;
    TruxEnc_set_loop_conditions(self->encoder, conds.data(), (int)conds.size());
  }
}

namespace {

void register_trace(Reftrux_ptr self)
{
  if (opt_counter_examples((OptsHandler_ptr)TarvoEnv_get_value(self->concrete_env, ENV_OPTS_HANDLER))) {
    Trux_Bmc_Utils_extract_register_trace(fsm_of(self), self->encoder, TRACE_TYPE_CNTEXAMPLE,
                                          "REFTRUX counterexample", self->length);
  }
}

// Further steps searched for a fair lasso after a finite CTL refutation.
constexpr int kFairContinuation = 48;

// CTL is read over fair paths: a finite refutation (a path to a state that
// violates an AG, an AX at its end) refutes the model only when its last
// state goes on forever and meets every justice constraint infinitely
// often (and every compassion constraint). The concrete path found is
// continued by up to kFairContinuation steps of the model, each length
// asking under an assumption of its own whether the state reached equals
// an earlier one with the constraints met on the loop between them. On a
// finite model with no more states than that bound a fair path, when there
// is one, has such a lasso; otherwise the answer may stay "not genuine",
// which only leaves the property without a verdict.
bool fair_continuation(Reftrux_ptr self)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  SexpFsm_ptr fsm = fsm_of(self);
  SymbTable_ptr cst = st_of(cenv);
  ExprMgr_ptr em = em_of(cenv);
  node_ptr v = abstraction_make_fresh_indexed_symbol(cst, "__reftrux_lasso_", 0);
  SymbLayer_declare_state_var(self->fairness_layer, v, SymbTablePkg_boolean_type(cenv));
  BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER)), kFairnessLayer);
  BaseEnc_commit_layer(BASE_ENC(bdd_of(cenv)), kFairnessLayer);
  BaseEnc_commit_layer(BASE_ENC(self->encoder), kFairnessLayer);
  auto somewhere = [&](node_ptr e, int from, int to) {
    node_ptr r = ExprMgr_false(em);
    for (int k = from; k <= to; ++k) r = ExprMgr_or(em, r, ExprMgr_attime(em, e, k, cst));
    return r;
  };
  const int n = self->length;
  for (int m = 1; m <= kFairContinuation; ++m) {
    const int t = n + m;
    TruxEnc_assert_expr(self->encoder, TruxBmc_Model_GetTransAtTime(self->encoder, fsm, t - 1));
    TruxEnc_assert_expr(self->encoder, TruxBmc_Model_GetInvarAtTime(self->encoder, fsm, t));
    node_ptr closes = ExprMgr_false(em);
    for (int j = 0; j < t; ++j) {
      node_ptr c = TruxBmc_Tableau_GetLoopCondition(self->encoder, fsm, t, j);
      for (node_ptr x = SexpFsm_get_justice(fsm); x != nullptr; x = cdr(x)) c = ExprMgr_and(em, c, somewhere(car(x), j, t - 1));
      for (node_ptr x = SexpFsm_get_compassion(fsm); x != nullptr; x = cdr(x)) {
        c = ExprMgr_and(em, c, ExprMgr_implies(em, somewhere(car(car(x)), j, t - 1), somewhere(cdr(car(x)), j, t - 1)));
      }
      closes = ExprMgr_or(em, closes, c);
    }
    node_ptr lit = ExprMgr_attime(em, v, m, cst);
    TruxEnc_assert_expr(self->encoder, ExprMgr_implies(em, lit, closes));
    trux_term a = TruxEnc_expr_to_term(self->encoder, lit);
    if (TruxEnc_solve_with_assumptions(self->encoder, &a, 1) == 1) return true;
    // Without the assumption the continuation itself may be impossible:
    // then no longer one is possible either.
    if (TruxEnc_solve(self->encoder) != 1) return false;
  }
  return false;
}

}  // namespace

bool Reftrux_genuine(Reftrux_ptr self)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  self->solve_result = TruxEnc_solve(self->encoder);
  if (self->solve_result != 1) return false;
  if (Prop_get_type(self->property) != Prop_Invar) {
    SexpFsm_ptr fsm = fsm_of(self);
    SymbTable_ptr cst = st_of(cenv);
    ExprMgr_ptr em = em_of(cenv);
    const int l = self->loopback;
    // The loop's steps: the state after the last one is the loop-back state,
    // so a constraint over inputs (read at the step they drive) is met on
    // the loop only at the steps l .. length - 1; the input at the last
    // state drives no step of the lasso and is free (read there, JUSTICE
    // j = 2 was met by a loop that never takes j = 2, and F z = 1 came out
    // false on next(z) := case j = 2 : (z + 1) mod 4; TRUE : z; esac).
    const int n = self->length;
    // An LTL counterexample needs its loop; a CTL one may end in a state
    // that needs a fair path of the concrete model.
    if (l < 0 && Prop_get_type(self->property) != Prop_Ctl) return false;
    self->fairness_layer = SymbTable_create_layer(cst, kFairnessLayer, SYMB_LAYER_POS_DEFAULT);
    if (l < 0) {
      if (!fair_continuation(self)) return false;
      register_trace(self);
      return true;
    }
    std::vector<node_ptr> constraints;
    for (node_ptr j = SexpFsm_get_justice(fsm); j != nullptr; j = cdr(j)) constraints.push_back(car(j));
    const size_t justice = constraints.size();
    for (node_ptr c = SexpFsm_get_compassion(fsm); c != nullptr; c = cdr(c)) constraints.push_back(car(c));
    for (node_ptr c : constraints) {
      node_ptr v = abstraction_make_fresh_indexed_symbol(cst, "__reftrux_cs_", (int)BiMap_size(self->fairness_vars));
      SymbLayer_declare_state_var(self->fairness_layer, v, SymbTablePkg_boolean_type(cenv));
      BiMap_put(self->fairness_vars, v, c);
    }
    BaseEnc_commit_layer(BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER)), kFairnessLayer);
    BaseEnc_commit_layer(BASE_ENC(bdd_of(cenv)), kFairnessLayer);
    BaseEnc_commit_layer(BASE_ENC(self->encoder), kFairnessLayer);
    auto somewhere = [&](node_ptr s) {
      node_ptr r = ExprMgr_false(em);
      for (int t = l; t < n; ++t) r = ExprMgr_or(em, r, ExprMgr_attime(em, s, t, cst));
      return r;
    };
    std::vector<trux_term> assumptions;
    NodeList_ptr vars = BiMap_domain(self->fairness_vars);
    size_t idx = 0;
    for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it), ++idx) {
      auto v = (node_ptr)NodeList_get_elem_at(vars, it);
      auto c = (node_ptr)BiMap_get(self->fairness_vars, v);
      node_ptr body = idx < justice ? somewhere(c) : ExprMgr_implies(em, somewhere(car(c)), somewhere(cdr(c)));
      node_ptr tv = ExprMgr_attime(em, v, 0, cst);
      TruxEnc_assert_expr(self->encoder, ExprMgr_implies(em, tv, body));
      assumptions.push_back(TruxEnc_expr_to_term(self->encoder, tv));
    }
    if (assumptions.empty()) {
      self->fairness_result = self->solve_result;
    } else {
      self->fairness_result = TruxEnc_solve_with_assumptions(self->encoder, assumptions.data(), assumptions.size());
    }
    if (self->fairness_result != 1) return false;
  }
  register_trace(self);
  return true;
}

namespace {

// The atomic predicates of an expression (timed or not) over the model's
// variables.
void collect_model_atoms(Reftrux_ptr self, node_ptr timed, NodeList_ptr out)
{
  if (timed == nullptr) return;
  NodeList_ptr found = NodeList_create();
  cegar_extract_predicates(st_of(self->concrete_env), timed, found);
  for (ListIter_ptr it = NodeList_get_first_iter(found); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(found, it);
    // An atom over variables the encoder made for itself (determinisation
    // variables) has no meaning in the next encoding, which stops on it.
    if (over_model_vars(self, p)) NodeList_append(out, p);
  }
  NodeList_destroy(found);
}

// The state variables of the model a solver term reads, as mirrors into
// `mirrors`: a Boolean variable or bit itself, a scalar variable its bits.
// Each subterm is visited once.
void term_mirrors(Reftrux_ptr self, trux_term t, NodeList_ptr mirrors, std::unordered_map<size_t, bool>& seen)
{
  if (!seen.emplace(trux_term_id(t), true).second) return;
  TarvoEnv_ptr cenv = self->concrete_env;
  trux_env solver = TruxEnc_get_environment(self->encoder);
  if (trux_term_is_constant(solver, t)) {
    node_ptr var = nullptr;
    int step = -1;
    TruxEnc_timed_var_from_term(self->encoder, t, &var, &step);
    if (var == nullptr) return;
    if (node_get_type(var) == BIT) {
      // A bit of a scalar state variable is a mirror of its own.
      SymbTable_ptr cst = st_of(cenv);
      node_ptr scalar = car(var);
      if (SymbTable_is_symbol_var(cst, scalar) && !SymbTable_is_symbol_input_var(cst, scalar) && over_model_vars(self, var)) {
        NodeList_append(mirrors, var);
      }
      return;
    }
    var_mirrors(self, var, mirrors);
    return;
  }
  const size_t n = trux_term_arity(t);
  for (size_t i = 0; i < n; ++i) term_mirrors(self, trux_term_get_arg(t, i), mirrors, seen);
}

// The atoms of the formulas of an unsat core, timed, into `timed`; a
// formula whose term has an operator with no expression (the floor of an
// integer division or modulo) gives the state variables it reads as
// mirrors instead (see term_to_timed).
void collect_core(Reftrux_ptr self, const trux_term* core, size_t count, NodeList_ptr timed, NodeList_ptr mirrors)
{
  std::unordered_map<size_t, bool> seen_terms;
  for (size_t i = 0; i < count; ++i) {
    node_ptr t = term_to_timed(self, core[i]);
    if (t == nullptr) term_mirrors(self, core[i], mirrors, seen_terms);
    collect_model_atoms(self, t, timed);
  }
}

// The cache entry of an expression that has no precondition.
node_ptr wp_none()
{
  static int marker;
  return (node_ptr)&marker;
}

node_ptr wp_rec(Reftrux_ptr self, node_ptr e);

// The preconditions of every bit of `v` at once, into the cache: the
// assignment's case distinctions moved outwards, each guarded value
// booleanised, and per bit the case distinction over the guards of the
// bit's entries. False when the assignment has another shape.
bool wp_bits(Reftrux_ptr self, node_ptr v, node_ptr assignment)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(cenv, ENV_NODE_MGR);
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER);
  node_ptr a = MasterCompilePredicateNormaliser_normalise_expr(self->normaliser, assignment, true);
  NodeList_ptr guards = NodeList_create();
  NodeList_ptr values = NodeList_create();
  extract_assign_cases_recur(self, nullptr, a, guards, values);
  NodeList_ptr bits = BoolEnc_get_var_bits(benc, v);
  const int nbits = NodeList_get_length(bits);
  // entries[k][i]: the Boolean expression of bit i under the k-th value.
  std::vector<std::vector<node_ptr>> entries;
  bool ok = nbits > 0;
  for (ListIter_ptr it = NodeList_get_first_iter(values); ok && !ListIter_is_end(it); it = ListIter_get_next(it)) {
    std::vector<node_ptr> row(nbits, nullptr);
    for (node_ptr c = Compile_detexpr2bexpr(bdd_of(cenv), (node_ptr)NodeList_get_elem_at(values, it)); ok && c != nullptr;) {
      node_ptr conj = c;
      c = nullptr;
      if (node_get_type(conj) == AND) {
        c = cdr(conj);
        conj = car(conj);
      }
      node_ptr bit = nullptr;
      node_ptr expr = nullptr;
      if (node_get_type(conj) == IFF || node_get_type(conj) == EQUAL) {
        if (node_get_type(car(conj)) == NEXT) {
          bit = car(car(conj));
          expr = cdr(conj);
        } else if (node_get_type(cdr(conj)) == NEXT) {
          bit = car(cdr(conj));
          expr = car(conj);
        }
      } else if (node_get_type(conj) == NEXT) {
        bit = car(conj);
        expr = ExprMgr_true(em_of(cenv));
      } else if (node_get_type(conj) == NOT && node_get_type(car(conj)) == NEXT) {
        bit = car(car(conj));
        expr = ExprMgr_false(em_of(cenv));
      }
      if (bit == nullptr || node_get_type(bit) != BIT || car(bit) != v) {
        ok = false;
        break;
      }
      const int index = BoolEnc_get_index_from_bit(benc, bit);
      if (index < 0 || index >= nbits) {
        ok = false;
        break;
      }
      row[index] = expr;
    }
    entries.push_back(row);
  }
  // Without an unguarded default the guards of a well-formed assignment
  // cover every state: the last guarded value stands for the rest.
  ok = ok && !entries.empty();
  if (ok) {
    // The last value is the default: the unguarded one, or else the last
    // guarded one.
    const size_t ndefault = entries.size() - 1;
    int i = 0;
    for (ListIter_ptr b = NodeList_get_first_iter(bits); ok && !ListIter_is_end(b); b = ListIter_get_next(b), ++i) {
      node_ptr r = entries[ndefault][i];
      if (r == nullptr) {
        ok = false;
        break;
      }
      int k = (int)entries.size() - 2;
      std::vector<node_ptr> gs;
      for (ListIter_ptr g = NodeList_get_first_iter(guards); !ListIter_is_end(g); g = ListIter_get_next(g)) {
        gs.push_back((node_ptr)NodeList_get_elem_at(guards, g));
      }
      for (; k >= 0; --k) {
        if (entries[k][i] == nullptr) {
          ok = false;
          break;
        }
        r = NodeMgr_find_node(nodes, CASE, NodeMgr_find_node(nodes, COLON, gs[k], entries[k][i]), r);
      }
      if (ok) insert_assoc(self->wp_cache, (node_ptr)NodeList_get_elem_at(bits, b), r);
    }
  }
  NodeList_destroy(bits);
  NodeList_destroy(values);
  NodeList_destroy(guards);
  return ok;
}

// The one-step weakest precondition of a current-state expression through
// the model's deterministic next-state assignments (next(v) := rhs).
node_ptr wp_rec(Reftrux_ptr self, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto cached = (node_ptr)find_assoc(self->wp_cache, e);
  if (cached == wp_none()) return nullptr;
  if (cached != nullptr) return cached;
  TarvoEnv_ptr cenv = self->concrete_env;
  SymbTable_ptr cst = st_of(cenv);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(cenv, ENV_NODE_MGR);
  auto var_trans = [&](node_ptr v) {
    node_ptr t = SexpFsm_get_var_trans(fsm_of(self), v);
    if (t != nullptr && node_get_type(t) == AND && cdr(t) == nullptr) t = car(t);
    return t != nullptr && node_get_type(t) == EQDEF ? t : nullptr;
  };
  node_ptr r = nullptr;
  switch (node_get_type(e)) {
    case ATOM:
    case ARRAY:
    case DOT: {
      // A constant (an enumeration value) is its own precondition.
      if (!SymbTable_is_symbol_var(cst, e)) return e;
      node_ptr t = var_trans(e);
      if (t == nullptr) {
        insert_assoc(self->wp_cache, e, wp_none());
        return nullptr;
      }
      r = TruxEnc_normalize_expr(self->encoder, cdr(t));
      break;
    }
    case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case FAILURE:
      return e;
    case BIT: {
      node_ptr v = car(e);
      node_ptr t = SymbTable_is_symbol_var(cst, v) ? var_trans(v) : nullptr;
      if (t == nullptr || SymbType_is_enum(SymbTable_get_var_type(cst, v))) return nullptr;
      if (!wp_bits(self, v, t)) return nullptr;
      auto bit = (node_ptr)find_assoc(self->wp_cache, e);
      return bit == wp_none() ? nullptr : bit;
    }
    case CASE:
    case IFTHENELSE: {
      node_ptr c = wp_rec(self, car(car(e)));
      node_ptr v = wp_rec(self, cdr(car(e)));
      node_ptr rest = wp_rec(self, cdr(e));
      if (c == nullptr || v == nullptr || rest == nullptr) return nullptr;
      r = TruxEnc_normalize_expr(self->encoder,
                                 NodeMgr_find_node(nodes, node_get_type(e), NodeMgr_find_node(nodes, COLON, c, v), rest));
      break;
    }
    default: {
      node_ptr a = car(e) != nullptr ? wp_rec(self, car(e)) : nullptr;
      node_ptr b = cdr(e) != nullptr ? wp_rec(self, cdr(e)) : nullptr;
      if ((car(e) != nullptr && a == nullptr) || (cdr(e) != nullptr && b == nullptr)) return nullptr;
      r = TruxEnc_normalize_expr(self->encoder, NodeMgr_find_node(nodes, node_get_type(e), a, b));
    }
  }
  insert_assoc(self->wp_cache, e, r);
  return r;
}

}  // namespace

node_ptr weakest_precondition(Reftrux_ptr self, node_ptr e) { return wp_rec(self, e); }

void extract_assign_cases_recur(Reftrux_ptr self, node_ptr g, node_ptr x, NodeList_ptr guards, NodeList_ptr values)
{
  ExprMgr_ptr em = em_of(self->concrete_env);
  switch (node_get_type(x)) {
    case EQDEF:
      NodeList_append(values, x);
      if (g != nullptr) NodeList_append(guards, g);
      return;
    case CASE: {
      node_ptr c = car(car(x));
      extract_assign_cases_recur(self, g == nullptr ? c : ExprMgr_and(em, g, c), cdr(car(x)), guards, values);
      if (node_get_type(cdr(x)) != FAILURE) extract_assign_cases_recur(self, g, cdr(x), guards, values);
      return;
    }
    default: stop("extract_assign_cases_recur");
  }
}

namespace {

// The property's atoms pushed back one step at a time until `steps`
// steps are done: each queued expression is replaced by its precondition
// (dropped when it has none), and the atoms of every precondition that
// differs from its expression go to `result`.
void wp_push_back(Reftrux_ptr self, int steps, NodeList_ptr result)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  SymbTable_ptr cst = st_of(cenv);
  if (self->wp_step == 0) {
    node_ptr core = Compile_FlattenSexpExpandDefine(cst, Prop_get_expr_core(self->property), nullptr);
    core = cegar_expand_set_membership(cenv, MasterNormalizer_normalize_node(norm_of(cenv), core));
    // A range left over has no atoms a walk of predicates could take.
    NodeList_ptr atoms = NodeList_create();
    if (!cegar_mentions_ranges(core)) cegar_extract_predicates(cst, core, atoms);
    // Each atom is normalised on its own: the encoder knows no temporal
    // operator of the property around it.
    for (ListIter_ptr it = NodeList_get_first_iter(atoms); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      node_ptr q = MasterCompilePredicateNormaliser_normalise_expr(
          self->normaliser, (node_ptr)NodeList_get_elem_at(atoms, it), true);
      NodeList_append(self->wp_queue, TruxEnc_normalize_expr(self->encoder, q));
    }
    NodeList_destroy(atoms);
  }
  while (self->wp_step < steps) {
    NodeList_ptr next = NodeList_create();
    for (ListIter_ptr it = NodeList_get_first_iter(self->wp_queue); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto q = (node_ptr)NodeList_get_elem_at(self->wp_queue, it);
      node_ptr w = weakest_precondition(self, q);
      // Through a non-deterministic assignment of a range (next(x) :=
      // 0..2) the precondition holds the range, which stops the walk of
      // predicates: it is dropped as one that has no precondition.
      if (w == nullptr || cegar_mentions_ranges(w)) continue;
      NodeList_append(next, w);
      // The encoder's normal form may read variables it made for itself
      // (determinisation variables), which the next encoding stops on.
      if (w != q) collect_model_atoms(self, w, result);
    }
    NodeList_destroy(self->wp_queue);
    self->wp_queue = next;
    self->wp_step++;
  }
}

}  // namespace

NodeList_ptr Reftrux_refinement(Reftrux_ptr self)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  trux_env solver = TruxEnc_get_environment(self->encoder);
  NodeList_ptr result = NodeList_create();
  if (self->solve_result != 0) {
    // The path exists; a fairness assumption failed: a compassion pair
    // gives its two parts (p, then q), a justice constraint itself.
    size_t n = 0;
    trux_term* failed = trux_get_unsat_assumptions(solver, &n);
    for (size_t i = 0; i < n; ++i) {
      node_ptr var = nullptr;
      int step = -1;
      TruxEnc_timed_var_from_term(self->encoder, failed[i], &var, &step);
      if (var == nullptr || !BiMap_domain_contains(self->fairness_vars, var)) continue;
      auto c = (node_ptr)BiMap_get(self->fairness_vars, var);
      if (node_get_type(c) == CONS) {
        NodeList_append(result, car(c));
        NodeList_append(result, cdr(c));
      } else {
        NodeList_append(result, c);
      }
    }
    if (failed != nullptr) trux_free(failed);
    return result;
  }
  switch (self->method) {
    case CEGAR_REFINEMENT_ITP: {
      NodeList_ptr timed = NodeList_create();
      std::unordered_map<size_t, bool> seen;
      for (int i = 1; i <= self->itp_group_count; ++i) {
        trux_term itp = trux_get_interpolant(solver, self->itp_groups.data(), (size_t)i);
        if (TRUX_ERROR_TERM(itp)) continue;
        node_ptr e = term_to_timed(self, itp);
        // An interpolant with an operator that has no expression (the
        // floor of an integer division or modulo): its variables become
        // mirrors.
        if (e == nullptr) term_mirrors(self, itp, result, seen);
        collect_model_atoms(self, e, timed);
      }
      for (ListIter_ptr it = NodeList_get_first_iter(timed); !ListIter_is_end(it); it = ListIter_get_next(it)) {
        NodeList_append(result, TruxEnc_expr_to_untimed_expr(self->encoder, (node_ptr)NodeList_get_elem_at(timed, it)));
      }
      NodeList_destroy(timed);
      break;
    }
    case CEGAR_REFINEMENT_WP:
      wp_push_back(self, self->length + 1, result);
      break;
    case CEGAR_REFINEMENT_UC: {
      size_t n = 0;
      trux_term* core = trux_get_unsat_core(solver, &n);
      NodeList_ptr timed = NodeList_create();
      collect_core(self, core, n, timed, result);
      if (core != nullptr) trux_free(core);
      for (ListIter_ptr it = NodeList_get_first_iter(timed); !ListIter_is_end(it); it = ListIter_get_next(it)) {
        auto p = (node_ptr)NodeList_get_elem_at(timed, it);
        int lo = -1;
        int hi = -1;
        time_span(p, &lo, &hi);
        if (lo != hi) continue;
        NodeList_append(result, MasterCompilePredicateNormaliser_normalise_expr(self->normaliser, untimed(cenv, p), true));
      }
      NodeList_destroy(timed);
      break;
    }
    default: stop("Reftrux_refinement");
  }
  return result;
}


void Reftrux_unmake(Reftrux_ptr self)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  if (self->fairness_layer != nullptr) {
    BaseEnc_remove_layer(BASE_ENC(self->encoder), kFairnessLayer);
    BaseEnc_remove_layer(BASE_ENC(bdd_of(cenv)), kFairnessLayer);
    BaseEnc_remove_layer(BASE_ENC(TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER)), kFairnessLayer);
    SymbTable_remove_layer(st_of(cenv), self->fairness_layer);
    self->fairness_layer = nullptr;
    BiMap_clear(self->fairness_vars);
    self->fairness_result = -1;
  }
  switch (self->method) {
    case CEGAR_REFINEMENT_ITP:
      self->itp_groups.clear();
      self->itp_group_count = -1;
      break;
    case CEGAR_REFINEMENT_WP:
      free_assoc(self->wp_cache);
      self->wp_cache = nullptr;
      NodeList_destroy(self->wp_queue);
      self->wp_queue = nullptr;
      break;
    case CEGAR_REFINEMENT_UC: break;
    default: stop("Reftrux_unmake");
  }
  self->solve_result = -1;
  self->trace = nullptr;
  TruxEnc_destroy(self->encoder);
  self->encoder = nullptr;
}
