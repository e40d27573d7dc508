// The abstraction-refinement package and loop: abstract the property,
// check it on the abstract machines with the BDD engines, and either
// confirm the abstract counterexample on the concrete model or refine the
// precision and abstract again.
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/cegar/cegar.h"
#include "kavri/core/cegar/reftrux/Reftrux.h"
#include "kavri/core/compile/compileTheory.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

namespace {

const Opts_EnumRec kRefinements[] = {{"itp", CEGAR_REFINEMENT_ITP}, {"wp", CEGAR_REFINEMENT_WP},
                                     {"uc", CEGAR_REFINEMENT_UC}};

OptsHandler_ptr opts_of(TarvoEnv_ptr env) { return (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

void log_line(TarvoEnv_ptr env, const char* text)
{
  if (opt_verbose_level_ge(opts_of(env), 1)) OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
}

void cegar_init_opts(OptsHandler_ptr opts)
{
  OptsHandler_register_enum_option(opts, CEGAR_REFINEMENT_OPT, "itp", kRefinements, 3, true);
}

void cegar_quit_opts(OptsHandler_ptr opts) { OptsHandler_unregister_option(opts, CEGAR_REFINEMENT_OPT); }

void make_abstract_problem(CegarLoopCtx* ctx, node_ptr abstract_expr)
{
  TarvoEnv_ptr aenv = ctx->abstract_env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(aenv, ENV_NODE_MGR);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(aenv, ENV_FLAT_HIERARCHY);
  node_ptr spec = NodeMgr_find_node(nodes, CONTEXT, nullptr, abstract_expr);
  switch (Prop_get_type(ctx->concrete_prop)) {
    case Prop_Ltl: FlatHierarchy_set_ltlspec(fh, spec); break;
    case Prop_Invar: FlatHierarchy_set_invarspec(fh, spec); break;
    case Prop_Ctl: FlatHierarchy_set_spec(fh, spec); break;
    default: UTILS_UNREACHABLE();
  }
  Prop_set_scalar_sexp_fsm(ctx->abstract_prop, (SexpFsm_ptr)TarvoEnv_get_value(aenv, ENV_SEXP_FSM));
  Prop_set_bool_sexp_fsm(ctx->abstract_prop, (BoolSexpFsm_ptr)TarvoEnv_get_value(aenv, ENV_BOOL_FSM));
  Prop_set_bdd_fsm(ctx->abstract_prop, (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM));
}

void clear_abstract_problem(CegarLoopCtx* ctx)
{
  Prop_set_scalar_sexp_fsm(ctx->abstract_prop, nullptr);
  Prop_set_bool_sexp_fsm(ctx->abstract_prop, nullptr);
  Prop_set_bdd_fsm(ctx->abstract_prop, nullptr);
  Prop_set_status(ctx->abstract_prop, Prop_Unchecked);
}

bool is_concrete_var(SymbTable_ptr st, node_ptr e)
{
  switch (node_get_type(e)) {
    case ATOM: case DOT: case ARRAY: case BIT: return SymbTable_is_symbol_var(st, e);
    default: return false;
  }
}

// What the abstraction can tell of a CTL formula. The abstract machine has
// every concrete path and more, so a formula true on it is true on the
// model only when it is universal (path quantifiers A under an even number
// of negations, E under an odd one). A counterexample found on it refutes
// the model only when the refutation is one path: a lasso or a finite path
// whose states carry the atoms of the formula, which the refiner replays.
struct CtlShape {
  bool universal = true;
  bool linear = true;
  bool temporal = false;
};

CtlShape ctl_shape(node_ptr e, bool positive)
{
  CtlShape r;
  if (e == nullptr) return r;
  auto join = [](CtlShape a, CtlShape b) {
    CtlShape j;
    j.universal = a.universal && b.universal;
    j.linear = a.linear && b.linear;
    j.temporal = a.temporal || b.temporal;
    return j;
  };
  // A disjunction of the formula in negation normal form: its refutation
  // refutes both sides, which is one path only when one side is temporal.
  auto disjunction = [&](CtlShape a, CtlShape b) {
    CtlShape j = join(a, b);
    j.linear = j.linear && !(a.temporal && b.temporal);
    return j;
  };
  const int t = node_get_type(e);
  switch (t) {
    case NOT: return ctl_shape(car(e), !positive);
    case AND:
    case OR: {
      CtlShape a = ctl_shape(car(e), positive);
      CtlShape b = ctl_shape(cdr(e), positive);
      return (t == OR) == positive ? disjunction(a, b) : join(a, b);
    }
    case IMPLIES: {
      CtlShape a = ctl_shape(car(e), !positive);
      CtlShape b = ctl_shape(cdr(e), positive);
      return positive ? disjunction(a, b) : join(a, b);
    }
    case IFF: case XOR: case XNOR: case CASE: case IFTHENELSE: {
      // Both polarities of the operands: temporal operands make the
      // formula neither universal nor one-path refutable.
      CtlShape a = join(ctl_shape(car(e), true), ctl_shape(car(e), false));
      CtlShape b = join(ctl_shape(cdr(e), true), ctl_shape(cdr(e), false));
      CtlShape j = join(a, b);
      if (j.temporal) j.universal = j.linear = false;
      return j;
    }
    case AX: case AG: case ABG: case EX: case EG: case EBG: case AF: case ABF: case EF: case EBF: {
      const bool universal_op = t == AX || t == AG || t == ABG || t == AF || t == ABF;
      // In negation normal form: AX or EX, AG or EG, AF or EF.
      const bool next_like = t == AX || t == EX;
      const bool global_like = t == AG || t == ABG || t == EG || t == EBG;
      const bool nnf_universal = universal_op == positive;
      const bool nnf_global = positive ? global_like : !global_like && !next_like;
      CtlShape a = ctl_shape(car(e), positive);
      r = a;
      r.temporal = true;
      r.universal = a.universal && nnf_universal;
      // AX f and AG f are refuted by one path and then a refutation of f;
      // AF f needs a refutation of f at every state of a path; no path
      // refutes an existential formula.
      r.linear = a.linear && nnf_universal && (next_like || nnf_global || !a.temporal);
      return r;
    }
    case AU: case ABU: case EU: case EBU: {
      const bool universal_op = t == AU || t == ABU;
      CtlShape a = join(ctl_shape(car(e), true), ctl_shape(car(e), false));
      CtlShape b = join(ctl_shape(cdr(e), true), ctl_shape(cdr(e), false));
      r = join(a, b);
      // Negated, an until holds the negation of its operands along a path;
      // temporal operands need more than one path and both polarities.
      r.universal = universal_op == positive && !r.temporal;
      r.linear = r.universal;
      r.temporal = true;
      return r;
    }
    case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
      return r;
    default: return join(ctl_shape(car(e), positive), ctl_shape(cdr(e), positive));
  }
}

// A fairness constraint over inputs has no value in a state, and no
// predicate can stand for it. The abstract machine records it in a monitor:
// a Boolean state variable r of the abstract model, free in the initial
// states, that may be true in a state only when the abstract step into it
// can meet the constraint e: next(r) -> A(T & e), where A(T & e) is the
// abstraction of the concrete transition relation restricted to e. A
// concrete fair path maps to the abstract path on which r takes the value
// of e at each step, which is fair as well; the extra false values of r
// only make paths less fair. On the antecedent p of a compassion
// constraint the polarity turns: !next(r) -> A(T & !p), and extra true
// values of r only make paths less fair.
struct FairnessMonitor {
  node_ptr restriction;  // concrete: e, or !p for an antecedent
  node_ptr var;          // the abstract state variable r
  bool positive;         // next(r) -> A(T & e), else !next(r) -> A(T & !p)
};

// The abstract fairness constraints, over abstract variables.
struct AbstractFairness {
  std::vector<node_ptr> justice;
  std::vector<std::pair<node_ptr, node_ptr>> compassion;
  std::vector<FairnessMonitor> monitors;
};

// The abstract transitions of the concrete machine restricted to `e` (an
// expression over the state, the inputs and the next state), computed by
// the back end that abstracts the machine itself.
bdd_handle restricted_abstract_trans(CegarLoopCtx* ctx, node_ptr e, AbstractionOpts opts)
{
  TarvoEnv_ptr cenv = ctx->concrete_env;
  TarvoEnv_ptr aenv = ctx->abstract_env;
  AbstractionMgr_ptr mgr = ctx->mgr;
  BiMap_ptr predicates = abstractionmgr_get_predicate_map(mgr);
  NodeList_ptr mirrors = abstractionmgr_get_mirrors(mgr);
  BddFsm_ptr restricted = nullptr;
  if (AbstractionMgr_get_input_mask(mgr) == 1) {
    auto cfsm = (BddFsm_ptr)TarvoEnv_get_value(cenv, ENV_BDD_FSM);
    auto cenc = (BddEnc_ptr)TarvoEnv_get_value(cenv, ENV_BDD_ENCODER);
    DDMgr_ptr cdd = BddEnc_get_dd_manager(cenc);
    bdd_handle one = bdd_true(cdd);
    bdd_handle eb = BddEnc_expr_to_bdd(cenc, e, nullptr);
    BddFsm_ptr filter = abstraction_bddfsm_from_bdd(cenv, one, eb, JusticeList_create(cdd), CompassionList_create(cdd));
    bdd_free(cdd, eb);
    bdd_free(cdd, one);
    BddFsm_ptr copy = BddFsm_copy(cfsm);
    BddFsm_apply_synchronous_product(copy, filter);
    BddFsm_destroy(filter);
    restricted = Abstraction_overapprox_bddfsm_from_bddfsm(cenv, aenv, predicates, mirrors, copy, opts);
    BddFsm_destroy(copy);
  } else {
    auto cfsm = (SexpFsm_ptr)TarvoEnv_get_value(cenv, ENV_SEXP_FSM);
    auto em = (ExprMgr_ptr)TarvoEnv_get_value(cenv, ENV_EXPR_MANAGER);
    SexpFsm_ptr copy = SexpFsm_copy(cfsm);
    FlatHierarchy_ptr h = SexpFsm_get_hierarchy(copy);
    node_ptr trans = FlatHierarchy_get_trans(h);
    FlatHierarchy_set_trans(h, trans == nullptr ? e : ExprMgr_and(em, trans, e));
    restricted = Abstraction_overapprox_bddfsm_from_sexpfsm(cenv, aenv, predicates, mirrors, copy, opts);
    SexpFsm_destroy(copy);
  }
  bdd_handle t = BddFsm_get_monolithic_trans_bdd(restricted);
  BddFsm_destroy(restricted);
  return t;
}

// Conjoins the monitors' constraints to the abstract BDD machine's
// transition relation.
void install_monitors(CegarLoopCtx* ctx, const AbstractFairness& fair, AbstractionOpts opts)
{
  TarvoEnv_ptr aenv = ctx->abstract_env;
  if (fair.monitors.empty() || !TarvoEnv_has_value(aenv, ENV_BDD_FSM)) return;
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle constraint = bdd_true(dd);
  for (const FairnessMonitor& m : fair.monitors) {
    bdd_handle allowed = restricted_abstract_trans(ctx, m.restriction, opts);
    bdd_handle r = BddEnc_expr_to_bdd(enc, m.var, nullptr);
    bdd_handle rn = BddEnc_state_var_to_next_state_var(enc, r);
    bdd_handle lit = m.positive ? bdd_dup(rn) : bdd_not(dd, rn);
    bdd_handle implied = bdd_imply(dd, lit, allowed);
    bdd_and_accumulate(dd, &constraint, implied);
    bdd_free(dd, implied);
    bdd_free(dd, lit);
    bdd_free(dd, rn);
    bdd_free(dd, r);
    bdd_free(dd, allowed);
  }
  bdd_handle one = bdd_true(dd);
  BddFsm_ptr monitor = abstraction_bddfsm_from_bdd(aenv, one, constraint, JusticeList_create(dd), CompassionList_create(dd));
  BddFsm_apply_synchronous_product(fsm, monitor);
  BddFsm_destroy(monitor);
  bdd_free(dd, one);
  bdd_free(dd, constraint);
}

// The abstract machine gets the abstract fairness constraints: their
// predicates are in the precision, so each one holds in an abstract state
// exactly when it holds in the concrete states it stands for, and every
// fair concrete path is a fair abstract path.
void install_fairness(CegarLoopCtx* ctx, const AbstractFairness& fair)
{
  TarvoEnv_ptr aenv = ctx->abstract_env;
  if (fair.justice.empty() && fair.compassion.empty()) return;
  if (!TarvoEnv_has_value(aenv, ENV_BDD_FSM)) return;
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(aenv, ENV_NODE_MGR);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  JusticeList_ptr justice = BddFsm_get_justice(fsm);
  CompassionList_ptr compassion = BddFsm_get_compassion(fsm);
  FlatHierarchy_ptr fh = TarvoEnv_has_value(aenv, ENV_FLAT_HIERARCHY)
                             ? (FlatHierarchy_ptr)TarvoEnv_get_value(aenv, ENV_FLAT_HIERARCHY)
                             : nullptr;
  auto context = [&](node_ptr e) { return NodeMgr_find_node(nodes, CONTEXT, nullptr, e); };
  for (node_ptr j : fair.justice) {
    bdd_handle b = BddEnc_expr_to_bdd(enc, j, nullptr);
    JusticeList_append_p(justice, b);
    bdd_free(dd, b);
    if (fh != nullptr) FlatHierarchy_set_justice(fh, NodeMgr_cons(nodes, context(j), FlatHierarchy_get_justice(fh)));
  }
  for (const auto& c : fair.compassion) {
    bdd_handle p = BddEnc_expr_to_bdd(enc, c.first, nullptr);
    bdd_handle q = BddEnc_expr_to_bdd(enc, c.second, nullptr);
    CompassionList_append_p_q(compassion, p, q);
    bdd_free(dd, q);
    bdd_free(dd, p);
    if (fh != nullptr) {
      FlatHierarchy_set_compassion(
          fh, NodeMgr_cons(nodes, NodeMgr_cons(nodes, context(c.first), context(c.second)), FlatHierarchy_get_compassion(fh)));
    }
  }
  // The machine's caches (fair states) start again with the new lists.
  BddFsm_set_justice(fsm, justice);
  BddFsm_set_compassion(fsm, compassion);
}

// The checks of properties over inputs or next values read the abstract
// scalar machine (they add monitors to it and build their BDD machine from
// the product): it gets the fairness and the monitors' restrictions that
// the BDD machine has.
void refresh_sexp_machine(CegarLoopCtx* ctx, const AbstractFairness& fair)
{
  TarvoEnv_ptr aenv = ctx->abstract_env;
  if (fair.justice.empty() && fair.compassion.empty()) return;
  if (!TarvoEnv_has_value(aenv, ENV_SEXP_FSM) || !TarvoEnv_has_value(aenv, ENV_FLAT_HIERARCHY) ||
      !TarvoEnv_has_value(aenv, ENV_BDD_FSM)) {
    return;
  }
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(aenv, ENV_FLAT_HIERARCHY);
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  if (!fair.monitors.empty()) {
    bdd_handle t = BddFsm_get_monolithic_trans_bdd(fsm);
    FlatHierarchy_set_trans(fh, BddEnc_bdd_to_expr(enc, t));
    bdd_free(dd, t);
  }
  SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(aenv, ENV_SEXP_FSM));
  TarvoEnv_set_value(aenv, ENV_SEXP_FSM, SexpFsm_create(fh, FlatHierarchy_get_vars(fh)));
}

}  // namespace

void Cegar_init(TarvoEnv_ptr env)
{
  log_line(env, "Initializing the Cegar package...\n");
  cegar_init_opts(opts_of(env));
}

void Cegar_quit(TarvoEnv_ptr env)
{
  log_line(env, "Quitting the Cegar package...\n");
  cegar_quit_opts(opts_of(env));
}

CegarOpts Cegar_get_default(TarvoEnv_ptr env)
{
  CegarOpts o;
  o.abstraction = Abstraction_get_default(env);
  o.refinement = CEGAR_REFINEMENT_ITP;
  return o;
}

CegarOpts Cegar_get_opts(OptsHandler_ptr opts)
{
  CegarOpts o;
  o.abstraction = Abstraction_get_opts(opts);
  o.refinement = OptsHandler_get_enum_option_value(opts, CEGAR_REFINEMENT_OPT);
  return o;
}

int Cegar_loop(AbstractionMgr_ptr mgr, int prop_index, int max_iterations, CegarOpts opts)
{
  CegarLoopCtx ctx;
  ctx.mgr = mgr;
  ctx.concrete_env = AbstractionMgr_get_concrete_environment(mgr);
  ctx.abstract_env = AbstractionMgr_get_abstract_environment(mgr);
  TarvoEnv_ptr cenv = ctx.concrete_env;
  TarvoEnv_ptr aenv = ctx.abstract_env;
  SymbTable_ptr cst = st_of(cenv);
  if (opts.refinement == CEGAR_REFINEMENT_ITP) {
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(cenv, ENV_SEXP_FSM);
    if (Kavri_compile_check_theory_fsm_constraints_report(cenv, fsm, 25) != 0) return 1;
  }
  ctx.normaliser = MasterCompilePredicateNormaliser_create(cst);
  auto cprops = (PropDbAccessor_ptr)TarvoEnv_get_value(cenv, ENV_PROP_DB);
  ctx.concrete_prop = PropDbAccessor_get_prop_at_index(cprops, prop_index);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(cenv, ENV_NODE_NORMALIZER);
  // A membership in a set of values is read as the disjunction of its
  // equalities: the atom of a set has no value in a state, its predicate
  // would get an abstract input variable, and a CTL property over inputs
  // stops the run (SPEC AG x in {0, 1, 2, 3}; Cegar.SetMembershipIsDecided).
  node_ptr core = cegar_expand_set_membership(
      cenv, MasterNormalizer_normalize_node(
                norm, Compile_FlattenSexpExpandDefine(cst, Prop_get_expr_core(ctx.concrete_prop), nullptr)));
  // Whether every atom of `e` has a value in each state.
  auto state_only = [&](node_ptr e) {
    // A range left over (in a set that is not one of plain values) has no
    // value at all.
    if (cegar_mentions_ranges(e)) return false;
    NodeList_ptr atoms = NodeList_create();
    cegar_extract_predicates(cst, e, atoms);
    bool only = true;
    for (ListIter_ptr it = NodeList_get_first_iter(atoms); only && !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto a = (node_ptr)NodeList_get_elem_at(atoms, it);
      only = is_concrete_var(cst, a) || cegar_is_state_predicate(cst, a);
    }
    NodeList_destroy(atoms);
    return only;
  };
  CtlShape shape;
  if (Prop_get_type(ctx.concrete_prop) == Prop_Ctl) {
    shape = ctl_shape(core, true);
    // Neither a proof nor a refutation on the abstraction would carry over
    // (a formula that is not universal has no one-path refutation either).
    if (!shape.universal) {
      MasterCompilePredicateNormaliser_destroy(ctx.normaliser);
      return 0;
    }
  }
  node_ptr abstract_expr = abstract_property(&ctx, core);
  // Fairness of the abstract machine (invariants do not read it): the
  // concrete constraints over the state, abstracted exactly with their
  // predicates added to the precision; a constraint over inputs gets a
  // monitor (see FairnessMonitor), named by its place among the model's
  // constraints so that later runs on the same manager find it again.
  AbstractFairness fair;
  if (Prop_get_type(ctx.concrete_prop) != Prop_Invar) {
    auto cfsm = (SexpFsm_ptr)TarvoEnv_get_value(cenv, ENV_SEXP_FSM);
    auto em = (ExprMgr_ptr)TarvoEnv_get_value(cenv, ENV_EXPR_MANAGER);
    auto flat = [&](node_ptr e) {
      return cegar_expand_set_membership(
          cenv, MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(cst, e, nullptr)));
    };
    int place = 0;
    auto side = [&](node_ptr e, bool positive) {
      const int index = place++;
      if (state_only(e)) return abstract_property(&ctx, e);
      char name[64];
      snprintf(name, sizeof(name), "__cegar_fairness_monitor_%d", index);
      node_ptr var = AbstractionMgr_declare_abstract_state_var(mgr, name);
      fair.monitors.push_back({positive ? e : ExprMgr_not(em, e), var, positive});
      return var;
    };
    for (node_ptr j = SexpFsm_get_justice(cfsm); j != nullptr; j = cdr(j)) {
      fair.justice.push_back(side(flat(car(j)), true));
    }
    for (node_ptr c = SexpFsm_get_compassion(cfsm); c != nullptr; c = cdr(c)) {
      node_ptr p = side(flat(car(car(c))), false);
      node_ptr q = side(flat(cdr(car(c))), true);
      fair.compassion.emplace_back(p, q);
    }
  }
  auto aprops = (PropDbAccessor_ptr)TarvoEnv_get_value(aenv, ENV_PROP_DB);
  const int aindex =
      PropDbAccessor_prop_create_and_add(aprops, st_of(aenv), abstract_expr, Prop_get_type(ctx.concrete_prop));
  ctx.abstract_prop = PropDbAccessor_get_prop_at_index(aprops, aindex);
  if (opts.refinement < CEGAR_REFINEMENT_ITP || opts.refinement > CEGAR_REFINEMENT_UC) {
    fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "config_reftrux");
    exit(4);
  }
  ReftruxCfg cfg;
  Reftrux_cfg_init(&cfg);
  cfg.method = opts.refinement;
  Reftrux_ptr refiner = Reftrux_create(&cfg, mgr, prop_index);
  OptsHandler_ptr aopts = opts_of(aenv);
  for (int iteration = 1;; ++iteration) {
    AbstractionMgr_make(mgr, opts.abstraction);
    // Without the fairness of the model the abstract checks gave no verdict
    // and the runs of Cegar.FairnessOverInputsAgreesWithTheBddEngine ended
    // the process.
    install_monitors(&ctx, fair, opts.abstraction);
    install_fairness(&ctx, fair);
    refresh_sexp_machine(&ctx, fair);
    make_abstract_problem(&ctx, abstract_expr);
    const bool was_on = opt_counter_examples(aopts);
    set_counter_examples(aopts);
    Prop_verify(ctx.abstract_prop);
    if (!was_on) unset_counter_examples(aopts);
    if (Prop_get_status(ctx.abstract_prop) == Prop_True) {
      Prop_set_status(ctx.concrete_prop, Prop_True);
      clear_abstract_problem(&ctx);
      AbstractionMgr_unmake(mgr);
      break;
    }
    // A counterexample of a CTL formula that is not refuted by one path
    // (a disjunction of temporal formulas, AF of a temporal formula) shows
    // one path only: its replay would refute the model on the strength of
    // one disjunct. Such a formula ends without a verdict (else the true
    // SPEC AG x != 1 | AG x != 3 of Cegar.CtlRefutationsNeedOnePath ends
    // False).
    if (!shape.linear) {
      clear_abstract_problem(&ctx);
      AbstractionMgr_unmake(mgr);
      break;
    }
    Reftrux_make(refiner, Prop_get_trace(ctx.abstract_prop) - 1);
    clear_abstract_problem(&ctx);
    AbstractionMgr_unmake(mgr);
    if (Reftrux_genuine(refiner)) {
      Prop_set_status(ctx.concrete_prop, Prop_False);
      Reftrux_unmake(refiner);
      break;
    }
    if (iteration >= max_iterations) {
      Reftrux_unmake(refiner);
      break;
    }
    // What a refinement brings: whether any mirror or predicate is new.
    auto add_found = [&](NodeList_ptr found) {
      bool grown = false;
      for (ListIter_ptr it = NodeList_get_first_iter(found); !ListIter_is_end(it); it = ListIter_get_next(it)) {
        auto e = (node_ptr)NodeList_get_elem_at(found, it);
        if (e == nullptr || node_get_type(e) == TRUEEXP || node_get_type(e) == FALSEEXP) continue;
        if (is_concrete_var(cst, e)) {
          if (!AbstractionMgr_has_mirror(mgr, e)) {
            AbstractionMgr_add_mirror(mgr, e);
            grown = true;
          }
          continue;
        }
        node_ptr p = MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(cst, e, nullptr));
        p = MasterCompilePredicateNormaliser_normalise_expr(ctx.normaliser, p, true);
        // An interpolant or core may read inputs or next values; such an atom
        // has no value in a state and as a state predicate it would stop the
        // SMT back ends (they move next to the leaves of every predicate):
        // kept, the run of Cegar.FairnessOverInputsAgreesWithTheBddEngine
        // ended after its itp/allsmt models.
        if (!cegar_is_state_predicate(cst, p)) continue;
        if (!AbstractionMgr_has_predicate(mgr, p)) {
          AbstractionMgr_add_predicate(mgr, p);
          grown = true;
        }
      }
      NodeList_destroy(found);
      return grown;
    };
    const bool grown = add_found(Reftrux_refinement(refiner));
    Reftrux_unmake(refiner);
    if (!grown) break;
  }
  Reftrux_destroy(refiner);
  if (Prop_get_status(ctx.concrete_prop) == Prop_False && opt_counter_examples(opts_of(cenv))) {
    Prop_set_trace(ctx.concrete_prop, TraceMgr_get_size((TraceMgr_ptr)TarvoEnv_get_value(cenv, ENV_TRACE_MGR)));
  }
  MasterCompilePredicateNormaliser_destroy(ctx.normaliser);
  return 0;
}
