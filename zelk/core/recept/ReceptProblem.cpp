// Receptiveness problems: the total machine built by eliminating every
// variable that is not uncontrollable from the model's initial condition
// and transition relation (with decision diagrams for finite models, by
// symbolic quantifier elimination for models with integer, real, clock or
// array variables); the test property assumption -> G !sink; its check and
// its dump as a flat SMV model.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "zelk/core/recept/recept.h"

struct Recept_problem_TAG {
  int kind;
  SexpFsm_ptr fsm;     // not owned
  BddFsm_ptr bdd_fsm;  // owned, kind 1
  node_ptr sink;
  Slist_ptr uncontrollables;  // not owned
  bdd_handle u_cube;          // owned, kind 1
  bool solver_elimination;
};

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
BddEnc_ptr bdd_enc_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }

// Declares a fresh boolean state variable in a new layer and commits the
// layer to the boolean, BDD and (when present) SMT encodings.
node_ptr declare_sink(TarvoEnv_ptr env) {
  SymbTable_ptr st = st_of(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  node_ptr sink = SymbTable_get_fresh_symbol_name(st, "__recept_sink");
  SymbLayer_declare_state_var(layer, sink, SymbTablePkg_boolean_type(env));
  const char* name = SymbLayer_get_name(layer);
  if (TarvoEnv_has_value(env, ENV_BOOL_ENCODER))
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER), name);
  if (TarvoEnv_has_value(env, ENV_BDD_ENCODER))
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), name);
  if (TarvoEnv_has_value(env, ENV_TRUX_ENCODER))
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER), name);
  return sink;
}

// Assignments become equalities: init(x) := e gives x = e, next(x) := e
// gives next(x) = e.
node_ptr _remove_eqdef(NodeMgr_ptr nodes, node_ptr e) {
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    case ATOM:
    case DOT:
    case BIT:
      return e;
    case EQDEF:
      return NodeMgr_find_node(nodes, EQUAL, _remove_eqdef(nodes, car(e)), _remove_eqdef(nodes, cdr(e)));
    case SMALLINIT:
      return _remove_eqdef(nodes, car(e));
    default:
      if (node_is_leaf(e)) return e;
      return NodeMgr_find_node(nodes, node_get_type(e), _remove_eqdef(nodes, car(e)), _remove_eqdef(nodes, cdr(e)));
  }
}

// Conjoins g into *f, consuming g.
void and_into(DDMgr_ptr dd, bdd_handle* f, bdd_handle g) {
  bdd_and_accumulate(dd, f, g);
  bdd_free(dd, g);
}

// not (exists cube . f), as an expression; f and cube are consumed.
node_ptr blocked_expr(BddEnc_ptr enc, bdd_handle f, bdd_handle cube) {
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle ex = bdd_forsome(dd, f, cube);
  bdd_handle blocked = bdd_not(dd, ex);
  node_ptr result = BddEnc_bdd_to_expr(enc, blocked);
  bdd_free(dd, blocked);
  bdd_free(dd, ex);
  bdd_free(dd, f);
  bdd_free(dd, cube);
  return result;
}

// A BDD machine of the scalar machine with the configured partition method.
BddFsm_ptr make_bdd_fsm(TarvoEnv_ptr env, SexpFsm_ptr fsm) {
  const bool shared = TarvoEnv_has_value(env, ENV_FSM_BUILDER);
  auto* builder = shared ? (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER) : FsmBuilder_create(env);
  BddFsm_ptr result = FsmBuilder_create_bdd_fsm(builder, bdd_enc_of(env), fsm, get_partition_method(OptsHandler_of(env)));
  if (!shared) FsmBuilder_destroy(builder);
  return result;
}



// The variables of `formula` (of every kind, next-state ones in their
// next form) that are in `w`.
Set_t eliminated(SymbTable_ptr st, node_ptr formula, Set_t w) {
  Set_t deps = Formula_GetDependenciesByType(st, formula, nullptr, VFT_CNIF, true);
  Set_t e = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    if (Set_IsMember(w, Set_GetMember(deps, it))) e = Set_AddMember(e, Set_GetMember(deps, it));
  Set_ReleaseSet(deps);
  return e;
}

// exists E . formula by the SMT solver's own elimination (virtual term
// substitution) over an encoder of the BDD encoding. Enumeration
// variables have no solver type the elimination takes: they are refused.
node_ptr recept_run_qe_trux(TarvoEnv_ptr env, node_ptr formula, Set_t e) {
  SymbTable_ptr st = st_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "QE using truxexistelim...\n");
  TruxEnc_ptr enc = trux_bmc_new_encoder(bdd_enc_of(env));
  Set_t vars = eliminated(st, formula, e);
  if (Set_IsEmpty(vars)) {
    Set_ReleaseSet(vars);
    TruxEnc_destroy(enc);
    return formula;
  }
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (node_get_type(v) == NEXT) v = car(v);
    SymbType_ptr t = SymbTable_get_var_type(st, v);
    if (t != nullptr && !SymbType_is_boolean(t) && SymbType_is_enum(t)) {
      Set_ReleaseSet(vars);
      TruxEnc_destroy(enc);
      StreamMgr_print_output(streams, "TRUX Quantifier Elimination does not support enum in the model");
      StreamMgr_print_output(streams, "\n");
      // Without the elimination the blocked conditions would be wrong.
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
  }
  node_ptr result = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    trux_env solver = TruxEnc_get_environment(enc);
    std::vector<trux_term> terms;
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      trux_term v = TruxEnc_expr_to_term(enc, (node_ptr)Set_GetMember(vars, it));
      if (TRUX_ERROR_TERM(v)) Qe_error(env, "Quantifier elimination: %s\n", trux_last_error_message(solver));
      terms.push_back(v);
    }
    trux_term f = TruxEnc_expr_to_term(enc, formula);
    if (TRUX_ERROR_TERM(f)) Qe_error(env, "Quantifier elimination: %s\n", trux_last_error_message(solver));
    const trux_exist_elim_options options{1, 1, 0};
    f = trux_exist_elim(solver, f, terms.data(), terms.size(), 1, options);
    if (TRUX_ERROR_TERM(f)) Qe_error(env, "Quantifier elimination: %s\n", trux_last_error_message(solver));
    result = TruxEnc_term_to_untimed_expr_optimized(enc, f);
  });
  Set_ReleaseSet(vars);
  TruxEnc_destroy(enc);
  if (!ok) Qe_pass_on_error(env);  // the failure is reported
  return result;
}

// exists E . formula for the variables E of the formula that are in `w`:
// by the structural engine over the SMT solver's Fourier-Motzkin
// elimination, or (solver elimination) by the solver's own elimination.
node_ptr recept_run_qe(TarvoEnv_ptr env, Recept_problem_ptr self, node_ptr formula, Set_t w) {
  SymbTable_ptr st = st_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  Set_t e = eliminated(st, formula, w);
  if (Set_IsEmpty(e)) {
    Set_ReleaseSet(e);
    return formula;
  }
  node_ptr result = nullptr;
  if (!self->solver_elimination) {
    StreamMgr_print_output(streams, "QE using qe...\n");
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr list = nullptr;
    for (Set_Iterator_t it = Set_GetFirstIter(e); !Set_IsEndIter(it); it = Set_GetNextIter(it))
      list = NodeMgr_find_node(nodes, CONS, (node_ptr)Set_GetMember(e, it), list);
    Set_ReleaseSet(e);
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    node_ptr q = NodeMgr_find_node(nodes, EXISTS, list, formula);
    node_ptr normal = norm != nullptr ? MasterNormalizer_normalize_node(norm, q) : nullptr;
    if (normal != nullptr) q = normal;
    auto bool_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
    array_t* committed = BaseEnc_get_committed_layer_names(bool_enc);
    std::vector<std::string> layers;
    for (int i = 0; committed != nullptr && i < array_count(committed); ++i)
      layers.emplace_back(array_fetch(const char*, committed, i));
    for (const std::string& l : layers) SymbTable_layer_add_to_class(st, l.c_str(), QE_LAYER_CLASS);
    QeOptions opts = Qe_get_default(env);
    opts.engine = QE_ENGINE_STRUCTURAL;
    Qe_Structural_read_opts(&opts.structural, "ACEGLP");
    opts.structural.trux.engine = QE_TRUX_FM;
    opts.structural.trux.toplevel_propagation = true;
    opts.structural.trux.boolean_simplifications = true;
    opts.structural.trux.remove_redundant_constraints = false;
    opts.structural.low_level = true;
    opts.structural.inline_num = 0;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { result = Qe_quantifier_elimination(env, q, opts); });
    for (const std::string& l : layers) SymbTable_layer_remove_from_class(st, l.c_str(), QE_LAYER_CLASS);
    if (!ok) Qe_pass_on_error(env);  // the engine has reported the failure
    return result;
  }
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { result = recept_run_qe_trux(env, formula, e); });
  Set_ReleaseSet(e);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);  // reported below
  return result;
}

}  // namespace

int Recept_required_kind(SymbTable_ptr st, Set_t vars) {
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    SymbType_ptr t = SymbTable_get_var_type(st, (node_ptr)Set_GetMember(vars, it));
    if (t == nullptr) continue;
    if (SymbType_is_infinite_precision(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t))
      return RECEPT_KIND_SMT;
  }
  return RECEPT_KIND_BDD;
}

Recept_problem_ptr Recept_problem_create(TarvoEnv_ptr env, int kind, SexpFsm_ptr fsm, node_ptr sink,
                                         Slist_ptr uncontrollables) {
  if (kind == RECEPT_KIND_AUTO) kind = Recept_required_kind(SexpFsm_get_symb_table(fsm), SexpFsm_get_vars(fsm));
  auto* self = new Recept_problem_TAG{};
  self->kind = kind;
  self->fsm = fsm;
  self->solver_elimination = false;
  BddEnc_ptr enc = bdd_enc_of(env);
  if (kind == RECEPT_KIND_BDD) self->bdd_fsm = make_bdd_fsm(env, fsm);
  self->sink = sink != nullptr ? sink : declare_sink(env);
  self->uncontrollables = uncontrollables;
  if (kind != RECEPT_KIND_BDD) return self;
  Set_t u = Set_MakeEmpty();
  SLIST_FOREACH(uncontrollables, it) u = Set_AddMember(u, (Set_Element_t)Siter_element(it));
  self->u_cube = BddEnc_get_vars_cube(enc, u, 1 | 4 | 8);
  Set_ReleaseSet(u);
  return self;
}

void Recept_problem_destroy(TarvoEnv_ptr env, Recept_problem_ptr self) {
  if (self == nullptr) return;
  if (self->bdd_fsm != nullptr) BddFsm_destroy(self->bdd_fsm);
  if (self->u_cube != nullptr) bdd_free(BddEnc_get_dd_manager(bdd_enc_of(env)), self->u_cube);
  delete self;
}

int Recept_problem_get_kind(const Recept_problem_ptr self) { return self->kind; }
node_ptr Recept_problem_get_sink(const Recept_problem_ptr self) { return self->sink; }
void Recept_problem_set_solver_elimination(Recept_problem_ptr self, bool on) { self->solver_elimination = on; }

static SexpFsm_ptr total_machine(TarvoEnv_ptr env, Recept_problem_ptr self, node_ptr total_init, node_ptr step, node_ptr Bt);

// The blocked conditions by quantifier elimination: W holds every variable
// of the machine that is not uncontrollable, in its next form for state
// variables in the step formula.
static SexpFsm_ptr symbolic_total_fsm(TarvoEnv_ptr env, Recept_problem_ptr self, node_ptr I, node_ptr V, node_ptr T,
                               node_ptr C, node_ptr V1) {
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t u = Set_MakeEmpty();
  SLIST_FOREACH(self->uncontrollables, it) u = Set_AddMember(u, (Set_Element_t)Siter_element(it));
  Set_t w_init = Set_MakeEmpty(), w_step = Set_MakeEmpty();
  Set_t vars = SexpFsm_get_vars(self->fsm);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (Set_IsMember(u, v)) continue;
    w_init = Set_AddMember(w_init, v);
    const bool now = SymbTable_is_symbol_input_var(st, v) || SymbTable_is_symbol_frozen_var(st, v);
    w_step = Set_AddMember(w_step, now ? v : ExprMgr_next(em, v, st));
  }
  Set_ReleaseSet(u);
  node_ptr init_q = nullptr, step_q = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    init_q = recept_run_qe(env, self, _remove_eqdef(nodes, ExprMgr_and(em, I, V)), w_init);
    step_q = recept_run_qe(env, self, _remove_eqdef(nodes, ExprMgr_and(em, ExprMgr_and(em, T, V), V1)), w_step);
  });
  Set_ReleaseSet(w_init);
  Set_ReleaseSet(w_step);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);  // the engine has reported the failure
  node_ptr Bi = ExprMgr_not(em, init_q);
  node_ptr Bt = ExprMgr_not(em, step_q);
  node_ptr s = self->sink;
  node_ptr IV = ExprMgr_and(em, I, V);
  node_ptr total_init = ExprMgr_or(em, ExprMgr_and(em, IV, ExprMgr_not(em, s)), ExprMgr_and(em, Bi, s));
  node_ptr step = ExprMgr_and(em, ExprMgr_and(em, ExprMgr_and(em, T, V), V1), C);
  return total_machine(env, self, total_init, step, Bt);
}

SexpFsm_ptr Recept_build_total_fsm(TarvoEnv_ptr env, Recept_problem_ptr self) {
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  SexpFsm_ptr fsm = self->fsm;
  node_ptr I = SexpFsm_get_init(fsm);
  node_ptr V = SexpFsm_get_invar(fsm);
  node_ptr T = SexpFsm_get_trans(fsm);
  node_ptr C = SexpFsm_get_input(fsm);
  node_ptr V1 = V != nullptr ? ExprMgr_next(em, V, st) : nullptr;
  if (self->kind != RECEPT_KIND_BDD) return symbolic_total_fsm(env, self, I, V, T, C, V1);
  BddEnc_ptr enc = bdd_enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  node_ptr not_s = ExprMgr_not(em, self->sink);

  // Blocked initial condition: no initial state for the present values of
  // the uncontrollables.
  bdd_handle state_frozen = BddEnc_get_state_frozen_vars_cube(enc);
  bdd_handle q_init = bdd_cube_diff(dd, state_frozen, self->u_cube);
  bdd_handle init = BddFsm_get_init(self->bdd_fsm);
  and_into(dd, &init, BddFsm_get_state_constraints(self->bdd_fsm));
  node_ptr Bi = blocked_expr(enc, init, q_init);

  node_ptr IV = ExprMgr_and(em, I, V);
  node_ptr total_init = ExprMgr_or(em, ExprMgr_and(em, IV, not_s), ExprMgr_and(em, Bi, self->sink));

  // Blocked step: no successor for the present state and the present values
  // of the uncontrollables (their next values for state variables).
  bdd_handle m = BddFsm_get_monolithic_trans_bdd(self->bdd_fsm);
  bdd_handle sc = BddFsm_get_state_constraints(self->bdd_fsm);
  bdd_handle sc1 = BddEnc_state_var_to_next_state_var(enc, sc);
  and_into(dd, &m, sc);
  and_into(dd, &m, sc1);
  and_into(dd, &m, BddFsm_get_input_constraints(self->bdd_fsm));
  bdd_handle state = BddEnc_get_state_vars_cube(enc);
  bdd_handle state_free = bdd_cube_diff(dd, state, self->u_cube);
  bdd_handle q_next = BddEnc_state_var_to_next_state_var(enc, state_free);
  bdd_handle inputs = BddEnc_get_input_vars_cube(enc);
  bdd_handle frozen = BddEnc_get_frozen_vars_cube(enc);
  bdd_handle in_fr = bdd_cube_union(dd, inputs, frozen);
  bdd_handle q_in_fr = bdd_cube_diff(dd, in_fr, self->u_cube);
  bdd_handle q_trans = bdd_cube_union(dd, q_next, q_in_fr);
  for (bdd_handle b : {state_frozen, state, state_free, q_next, inputs, frozen, in_fr, q_in_fr}) bdd_free(dd, b);
  node_ptr Bt = blocked_expr(enc, m, q_trans);

  node_ptr step = ExprMgr_and(em, ExprMgr_and(em, ExprMgr_and(em, T, V), V1), C);
  return total_machine(env, self, total_init, step, Bt);
}

static SexpFsm_ptr total_machine(TarvoEnv_ptr env, Recept_problem_ptr self, node_ptr total_init, node_ptr step, node_ptr Bt) {
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  SexpFsm_ptr fsm = self->fsm;
  node_ptr s = self->sink;
  node_ptr not_s = ExprMgr_not(em, s);
  node_ptr not_s1 = ExprMgr_not(em, ExprMgr_next(em, s, st));
  node_ptr s1 = ExprMgr_next(em, s, st);
  node_ptr total_trans = ExprMgr_or(em, ExprMgr_and(em, step, ExprMgr_and(em, not_s, not_s1)),
                                    ExprMgr_and(em, s, s1));
  total_trans = ExprMgr_or(em, total_trans, ExprMgr_and(em, Bt, ExprMgr_and(em, not_s, s1)));

  FlatHierarchy_ptr h = FlatHierarchy_create_from_members(st, total_init, nullptr, total_trans, nullptr,
                                                          SexpFsm_get_justice(fsm), SexpFsm_get_compassion(fsm));
  Set_t model_vars = FlatHierarchy_get_vars(SexpFsm_get_hierarchy(fsm));
  for (Set_Iterator_t it = Set_GetFirstIter(model_vars); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    FlatHierarchy_add_var(h, (node_ptr)Set_GetMember(model_vars, it));
  // The sink joins the machine's variables: the machine's variable set
  // decides what its encodings and traces cover, and without the sink the
  // counterexample of a refusal (next(x) := i with TRANS x -> !i, input i)
  // does not replay on the property's own BDD machine.
  FlatHierarchy_add_var(h, s);
  Set_t vars = Set_Copy(SexpFsm_get_vars(fsm));
  vars = Set_AddMember(vars, (Set_Element_t)s);
  SexpFsm_ptr total = SexpFsm_create(h, vars);
  Set_ReleaseSet(vars);
  FlatHierarchy_destroy(h);
  return total;
}

Prop_ptr Recept_build_receptiveness_test(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total,
                                         node_ptr assumption) {
  ExprMgr_ptr em = exprs_of(env);
  const bool own_total = total == nullptr;
  if (own_total) total = Recept_build_total_fsm(env, self);
  if (assumption == nullptr) assumption = ExprMgr_true(em);
  node_ptr formula =
      ExprMgr_implies(em, assumption, Wff_make_globally(nodes_of(env), ExprMgr_not(em, self->sink)));
  Prop_ptr prop = Prop_create_partial(env, formula, Prop_Ltl);
  Prop_set_scalar_sexp_fsm(prop, total);
  if (self->kind == RECEPT_KIND_BDD) {
    BddFsm_ptr bdd = make_bdd_fsm(env, total);
    Prop_set_bdd_fsm(prop, bdd);
    BddFsm_destroy(bdd);
  }
  if (own_total) SexpFsm_destroy(total);
  return prop;
}

int Recept_test_receptiveness(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total, node_ptr assumption) {
  Prop_ptr prop = Recept_build_receptiveness_test(env, self, total, assumption);
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Symbolic problems: SMT IC3 when the total machine lies in its theory
    // fragment, else (and after an IC3 run that a failed refinement ended)
    // SMT bounded model checking up to bound 10 (a violation is a verdict,
    // none leaves the property unchecked).
    if (self->kind == RECEPT_KIND_BDD) {
      Ltl_CheckLtlSpec(env, prop);
    } else {
      Ic3TruxOpts opts;
      Ic3_truxic3_opts_init_ltl(&opts, env);
      bool bounded = true;
      if (Ic3_smt_check_theory_fsm_constraints(env, Prop_get_scalar_sexp_fsm(prop), &opts, false)) {
        const int failures_before = Ic3_smt_refinement_failures(env);
        Ic3_smt_check_ltl_property(env, prop, &opts, nullptr, nullptr);
        // A run that ended because a refinement of the engine's
        // abstraction failed searched up to no bound: its Unchecked status
        // is no "receptive up to the bound", and the bounded search
        // decides instead (next(x) = x + u & next(x) <= 10 over reals, u
        // uncontrollable, read as receptive when the refinement failed).
        bounded = Prop_get_status(prop) == Prop_Unchecked && Ic3_smt_refinement_failures(env) != failures_before;
      }
      if (bounded) {
        Prop_set_status(prop, Prop_Unchecked);
        Parvend_bmc_check_ltl(env, prop, 10, Bmc_Utils_GetAllLoopbacks(), -1, false, 0, nullptr);
      }
    }
    status = Prop_get_status(prop);
  });
  Prop_destroy(prop);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return status;
}

int Recept_dump_receptiveness_smv(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total,
                                  node_ptr assumption, const char* file_name) {
  Prop_ptr prop = Recept_build_receptiveness_test(env, self, total, assumption);
  // Written completely or not at all.
  OutFileScope file(OutFile_try_open(env, file_name));
  if (file.get() == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to open file \"%s\" for writing.\n", file_name);
    Prop_destroy(prop);
    return 1;
  }
  FILE* out = file.stream();
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool dag = opt_is_daggifier_enabled(opts);
  opt_disable_daggifier(opts);
  NodeMgr_ptr nodes = nodes_of(env);
  SymbTable_ptr st = st_of(env);
  array_t* layers = array_alloc(const char*, 0);
  NodeList_ptr all = SymbTable_get_layers(st);
  for (ListIter_ptr it = NodeList_get_first_iter(all); it != nullptr; it = ListIter_get_next(it))
    array_insert_last(const char*, layers, SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(all, it)));
  SexpFsm_ptr fsm = Prop_get_scalar_sexp_fsm(prop);
  FlatHierarchy_ptr h = FlatHierarchy_create_from_members(
      st, _remove_eqdef(nodes, SexpFsm_get_init(fsm)), _remove_eqdef(nodes, SexpFsm_get_invar(fsm)),
      _remove_eqdef(nodes, SexpFsm_get_trans(fsm)), nullptr, _remove_eqdef(nodes, SexpFsm_get_justice(fsm)),
      _remove_eqdef(nodes, SexpFsm_get_compassion(fsm)));
  node_ptr spec = NodeMgr_find_node(nodes, LTLSPEC, Prop_get_expr(prop), Prop_get_name(prop));
  FlatHierarchy_set_ltlspec(h, NodeMgr_find_node(nodes, CONS, spec, FlatHierarchy_get_ltlspec(h)));
  Compile_WriteFlattenModel(env, out, st, layers, "MODULE main", h, false);
  FlatHierarchy_destroy(h);
  array_free(layers);
  const bool written = file.commit();
  if (dag) opt_enable_daggifier(opts);
  Prop_destroy(prop);
  return written ? 0 : 1;
}
