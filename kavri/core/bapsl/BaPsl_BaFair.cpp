// Fair states of the concrete formula of a prime implicant.
//
// The tableau of a PSL formula is written as a model-language module by the
// separated normal-form printers (FMCAD or DATE'07 separation, separated or
// monolithic automata, the LTL part as one LTLSPEC or as tableau modules,
// tableau-built or library automata) and read back with the model reader.
// With BDDs the module is the first translator of the core's LTL tableau
// check, run with the formula not negated: the fair initial states of the
// product, tableau variables quantified away. With SAT the module is
// flattened into a layer of its own, multiplied with the model's Boolean
// machine, and its LTLSPEC (the negated LTL part) is checked by incremental
// bounded model checking with completeness check: a proof means no fair
// path satisfies the formula, a counterexample is one; a search that long
// bounds leave undecided is finished by BDDs or, without a BDD machine, by
// IC3 on the liveness problem of the product. Every layer, machine and
// property a method creates is gone when it returns, also when an error
// ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/sugar/sugarNNF.h"
#include "kavri/core/sugar/sugarSONF.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr const char* kTableauLayer = "__BAPSL_BA_TABLEAU_LAYER";
constexpr const char* kTableauDetLayer = "__BAPSL_BA_TABLEAU_DET_LAYER";
constexpr const char* kModulePrefix = "ltl_spec_";

// How far a search with a larger bound (or without bound) goes before the
// BDD fair states decide.
constexpr int kSatBoundBeforeBdd = 47;

// Numbers the tableau modules of the SAT method; never reset.
unsigned psl_spec_counter = 0;

TarvoEnv_ptr env_of(BaPsl_Ba_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
void flush(TarvoEnv_ptr env) { StreamMgr_flush_streams(StreamMgr_of(env)); }

std::string module_name(unsigned n) { return kModulePrefix + std::to_string(n); }

// The output stream of the stream manager points at `f` for the lifetime
// of this object; the previous stream is put back (not closed) however the
// printing ends.
struct OutputRedirect {
  StreamMgr_ptr streams;
  FILE* saved;
  OutputRedirect(TarvoEnv_ptr env, FILE* f) : streams(StreamMgr_of(env)), saved(StreamMgr_reset_output_stream(streams))
  {
    StreamMgr_set_output_stream(streams, f);
  }
  ~OutputRedirect()
  {
    StreamMgr_reset_output_stream(streams);
    StreamMgr_set_output_stream(streams, saved);
  }
  OutputRedirect(const OutputRedirect&) = delete;
  OutputRedirect& operator=(const OutputRedirect&) = delete;
};

// The model's parse tree stays what it was: reading the tableau back
// would otherwise leave the tableau's tree in its place.
struct ParseTreeKeeper {
  node_ptr saved = parsed_tree;
  ~ParseTreeKeeper() { parsed_tree = saved; }
};

// The tableau printers take formulas in negation normal form, whose
// negations the sugar package's normal form only pushes through the
// operators written out first: printed as it stands,
// "((always (x = 2)) -> (y < 1)) & (a & x = 1 & y < 2 & b)" stops the
// construction with "PslNNF: operator type not supported". Nor do they take
// the non-overlapping suffix implication: "{a} |=> {b ; x = 1}" ends the
// process in the LTL conversion ("reached invalid code"). So the body is
// put into that normal form, and {r} |=> f is written as
// {{r} : {TRUE} ; {TRUE}} |-> f, a non-empty match of r followed by one
// more cycle (suffix operators read non-empty matches only).
PslNode_ptr overlapping(NodeMgr_ptr nodes, PslNode_ptr e)
{
  if (e == nullptr || psl_node_is_leaf(e) || psl_node_is_id(e)) return e;
  const PslOp op = psl_node_get_op(e);
  PslNode_ptr l = overlapping(nodes, psl_node_get_left(e));
  PslNode_ptr r = overlapping(nodes, psl_node_get_right(e));
  if (op != PSL_SUFFIX_NONOVERLAP) return psl_new_node(nodes, op, l, r);
  PslNode_ptr one = psl_new_node(nodes, PSL_SEREBRACKETS, psl_node_make_true(nodes), nullptr);
  PslNode_ptr premise =
      psl_new_node(nodes, PSL_SERECONCAT, psl_new_node(nodes, PSL_SEREFUSION, psl_node_get_left(l), one), one);
  return psl_new_node(nodes, PSL_SUFFIX_OVERLAP, psl_new_node(nodes, COLON, premise, psl_node_get_right(l)), r);
}

void print_tableau_body(TarvoEnv_ptr env, node_ptr f, bool date07, bool separated, bool l_flag, bool autlib)
{
  NodeMgr_ptr nodes = nodes_of(env);
  f = PslNode_convert_to_node_ptr(overlapping(nodes, PslNNF_write_out(nodes, PslNode_convert_from_node_ptr(f))));
  if (date07) {
    auto enc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
    if (autlib) psl_print_SONF_DATE_automata_addon(enc, f, 0, 0, 0, 0);
    else psl_print_SONF_DATE(enc, f, 0, 0, 0, 0);
  } else if (separated && autlib) {
    psl_print_SONF_automata_addon(env, f, 0, 0, 0, 0, 1, l_flag);
  } else {
    psl_print_SONF(env, f, 0, 0, 0, !separated, separated, l_flag);
  }
}

#define BAPSL_VARIANT(name, date07, separated, l_flag, autlib)                           \
  node_ptr name(SymbTable_ptr st, unsigned n, node_ptr f)                                \
  {                                                                                      \
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));                        \
    BaPslTrace t(env, #name, 0);                                                         \
    return bapsl_sugar_psl2smv(env, n, f, date07, separated, l_flag, autlib);            \
  }

}  // namespace

BAPSL_VARIANT(bapsl_sugar_psl2smv_t_nol, true, true, false, false)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_t_nol, true, true, false, true)
BAPSL_VARIANT(bapsl_sugar_psl2smv_not_l, false, true, true, false)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_not_l, false, true, true, true)
BAPSL_VARIANT(bapsl_sugar_psl2smv_not_nol, false, true, false, false)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_not_nol, false, true, false, true)
BAPSL_VARIANT(bapsl_sugar_psl2smv_monolithic, false, false, false, false)
BAPSL_VARIANT(bapsl_sugar_psl2smv_autlib_monolithic, false, false, false, true)
#undef BAPSL_VARIANT

node_ptr bapsl_sugar_psl2smv(TarvoEnv_ptr env, unsigned n, node_ptr f, bool date07, bool separated, bool l_flag,
                             bool autlib)
{
  BaPslTrace t(env, "bapsl_sugar_psl2smv", 0);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  char* name = Utils_get_temp_filename_in_dir(nullptr, "psl2smvXXXXXX");
  if (name == nullptr) ErrorMgr_rpterr(errors, "Unable to create a temporary file for the tableau module.\n");
  const std::string path = name;
  free(name);
  FILE* file = fopen(path.c_str(), "w");
  if (file == nullptr) remove(path.c_str());
  if (file == nullptr) ErrorMgr_rpterr(errors, "Unable to open the file \"%s\" for the tableau module.\n", path.c_str());
  bool closed = false;
  try {
    {
      OutputRedirect to_file(env, file);
      fprintf(file, "MODULE %s%d\n", kModulePrefix, (int)n);
      print_tableau_body(env, f, date07, separated, l_flag, autlib);
      fflush(file);
    }
    closed = true;
    if (fclose(file) != 0) ErrorMgr_rpterr(errors, "Unable to write the tableau module into \"%s\".\n", path.c_str());
    ParseTreeKeeper keep;
    const int r = Parser_ReadSMVFromFile(env, path.c_str());
    node_ptr tree = parsed_tree;
    remove(path.c_str());
    // A tableau that does not read back would give no verdict at all.
    if (r != 0 || tree == nullptr) {
      ErrorMgr_internal_error(errors, "bapsl_sugar_psl2smv: the tableau module could not be read back\n");
    }
    // The reader lists the modules newest first: the tableau module is the
    // first one written, the last of the list.
    node_ptr module = tree;
    while (cdr(module) != nullptr) module = cdr(module);
    return car(module);
  } catch (...) {
    if (!closed) fclose(file);
    remove(path.c_str());
    throw;
  }
}

int bapsl_ba_compute_fair_states_pi_bdds(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool date07, bool separated,
                                         bool l_flag, bool autlib)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_compute_fair_states_pi_bdds", 0);
  BaPsl_Ba_reset_timer(self);
  BaPsl_Ba_activate_construction_timeout(self);
  Prop_ptr prop = Prop_create_partial(env, f, Prop_Psl);
  Ltl_StructCheckLtlSpec_ptr check = nullptr;
  try {
    check = Ltl_StructCheckLtlSpec_create(env, prop);
    Ltl2SmvTranslator oreg;
    Ltl2SmvTranslator ltl = ltl2smv;
    if (!l_flag && !date07) {
      if (separated) oreg = autlib ? bapsl_sugar_psl2smv_autlib_not_nol : bapsl_sugar_psl2smv_not_nol;
      else oreg = autlib ? bapsl_sugar_psl2smv_autlib_monolithic : bapsl_sugar_psl2smv_monolithic;
    } else if (!date07) {
      oreg = autlib ? bapsl_sugar_psl2smv_autlib_not_l : bapsl_sugar_psl2smv_not_l;
      ltl = nullptr;
    } else {
      oreg = autlib ? bapsl_sugar_psl2smv_autlib_t_nol : bapsl_sugar_psl2smv_t_nol;
    }
    Ltl_StructCheckLtlSpec_set_oreg2smv(check, oreg);
    Ltl_StructCheckLtlSpec_set_ltl2smv(check, ltl);
    Ltl_StructCheckLtlSpec_set_negate_formula(check, false);
    // The printers read the PSL formula itself.
    Ltl_StructCheckLtlSpec_set_oreg_reads_psl(check, true);
    Ltl_StructCheckLtlSpec_build(check, false);
    BaPsl_Log(env, 1, "Automaton construction completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
    BaPsl_Ba_reset_timer(self);
    BaPsl_Ba_activate_search_timeout(self);
    Ltl_StructCheckLtlSpec_check(check);
    Ltl_StructCheckLtlSpec_print_result(check);
    // Only the set is wanted: no counterexample is built whatever the
    // counter_examples option says.
    *s = Ltl_StructCheckLtlSpec_get_clean_s0(check);
  } catch (...) {
    if (check != nullptr) Ltl_StructCheckLtlSpec_destroy(check);
    Prop_destroy(prop);
    BaPsl_Ba_reset_timeout(self);
    throw;
  }
  Ltl_StructCheckLtlSpec_destroy(check);
  Prop_destroy(prop);
  BaPsl_Log(env, 1, "Search completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
  BaPsl_Ba_reset_timeout(self);
  return 0;
}

namespace {

// What the SAT method builds, released in reverse order of building by the
// destructor: the product's property and machines, the tableau machine
// and hierarchy, the det layer and then the tableau layer (from the BE,
// BDD and Boolean encodings, then from the symbol table), the formula's
// property (with the cone-of-influence layer when one was made), and
// automatic reordering switched back on.
struct SatTableau {
  BaPsl_Ba_ptr self;
  TarvoEnv_ptr env;
  bool reordering = false;
  int method = 0;
  SymbLayer_ptr tableau_layer = nullptr;
  SymbLayer_ptr det_layer = nullptr;
  Prop_ptr prop = nullptr;
  bool coi = false;
  FlatHierarchy_ptr hierarchy = nullptr;
  Set_t vars = nullptr;
  BoolSexpFsm_ptr tableau_fsm = nullptr;
  BoolSexpFsm_ptr product = nullptr;
  BeFsm_ptr product_be = nullptr;
  Prop_ptr ltl = nullptr;
  Slist_ptr assumptions = nullptr;
  Slist_ptr conflict = nullptr;
  // The expression-level product of the liveness check.
  SexpFsm_ptr scalar_tableau = nullptr;
  SexpFsm_ptr scalar_product = nullptr;
  Prop_ptr live = nullptr;

  explicit SatTableau(BaPsl_Ba_ptr s) : self(s), env(EnvObject_get_environment(ENV_OBJECT(s))) {}
  SatTableau(const SatTableau&) = delete;
  SatTableau& operator=(const SatTableau&) = delete;

  void reordering_off()
  {
    reordering = dd_reordering_status(self->dd_manager, &method) != 0;
    if (reordering) dd_autodyn_disable(self->dd_manager);
  }
  void reordering_back()
  {
    if (reordering) dd_autodyn_enable(self->dd_manager, method);
    reordering = false;
  }
  void commit(const char* name) const
  {
    BaseEnc_commit_layer((BaseEnc_ptr)self->bool_enc, name);
    BaseEnc_commit_layer((BaseEnc_ptr)self->bdd_enc, name);
    BaseEnc_commit_layer((BaseEnc_ptr)self->be_enc, name);
  }
  void remove_layer(SymbLayer_ptr& layer) const
  {
    if (layer == nullptr) return;
    const char* name = SymbLayer_get_name(layer);
    for (BaseEnc_ptr e : {(BaseEnc_ptr)self->be_enc, (BaseEnc_ptr)self->bdd_enc, (BaseEnc_ptr)self->bool_enc}) {
      if (e != nullptr && BaseEnc_layer_occurs(e, name)) BaseEnc_remove_layer(e, name);
    }
    SymbTable_remove_layer(self->symb_table, layer);
    layer = nullptr;
  }
  ~SatTableau()
  {
    if (live != nullptr) Prop_destroy(live);
    if (scalar_product != nullptr) SexpFsm_destroy(scalar_product);
    if (scalar_tableau != nullptr) SexpFsm_destroy(scalar_tableau);
    if (conflict != nullptr) Slist_destroy(conflict);
    if (assumptions != nullptr) Slist_destroy(assumptions);
    if (ltl != nullptr) Prop_destroy(ltl);
    if (product_be != nullptr) BeFsm_destroy(product_be);
    if (product != nullptr) BoolSexpFsm_destroy(product);
    if (tableau_fsm != nullptr) BoolSexpFsm_destroy(tableau_fsm);
    if (vars != nullptr) Set_ReleaseSet(vars);
    if (hierarchy != nullptr) FlatHierarchy_destroy(hierarchy);
    try {
      remove_layer(det_layer);
      remove_layer(tableau_layer);
      if (prop != nullptr && coi) Prop_destroy_coi_for_bmc(prop);
    } catch (const ErrorMgrUnwind&) {
      // Already unwinding from an error: the first one is reported.
    }
    if (prop != nullptr) Prop_destroy(prop);
    reordering_back();
  }
};

// The model's compassion constraints (p, q), which neither the bounded
// search nor the liveness check reads, become justice constraints of the
// tableau, each with a monitor m: m may turn true at any step and then
// stays true, only where p does not hold, and the justice is q | m. A path
// meets (p, q) (p finitely often, or q infinitely often) exactly when some
// run of its monitor meets q | m infinitely often: m turns true after the
// last p, or stays false while q recurs. The monitors are variables of the
// tableau layer; the products then drop the compassion constraints.
void compassion_to_justice(TarvoEnv_ptr env, SymbLayer_ptr layer, FlatHierarchy_ptr h, node_ptr compassion)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr justice = FlatHierarchy_get_justice(h);
  for (node_ptr j = Ltl_compassion_monitors(env, layer, h, compassion, "__bapsl_compassion_monitor_"); j != nullptr;
       j = cdr(j)) {
    justice = NodeMgr_cons(nodes, car(j), justice);
  }
  FlatHierarchy_set_justice(h, justice);
}

void drop_compassion(SexpFsm_ptr fsm) { FlatHierarchy_set_compassion(SexpFsm_get_hierarchy(fsm), nullptr); }

// The next module number whose name no module has yet. The core's LTL
// tableau check names its modules "ltl_spec_" and a number too, from its own
// counter: taking the next number blindly makes a valid check end with
// "multiple declaration of identifier: ltl_spec_1" when an LTL check ran on
// the model before (input: the LTL check of a formula, then the SAT method
// on the same model, as in BaPslBa.SatisfiabilityAgreesWithTheLtlCheck).
unsigned next_module_number(TarvoEnv_ptr env)
{
  for (;;) {
    ++psl_spec_counter;
    if (lookup_module_hash(env, sym_intern(env, module_name(psl_spec_counter).c_str())) == nullptr) {
      return psl_spec_counter;
    }
  }
}

// Whether the product has a path satisfying the formula (its LTLSPEC
// fails: Prop_False) or none (Prop_True), decided by the SMT IC3 engine on
// the liveness problem of the expression-level product of the model and
// the tableau; Prop_Unchecked when the engine cannot decide it. With `assumption`, the
// formula is checked from the states where it holds: a proof then rests on
// all the assumptions.
PropStatus liveness_verdict(SatTableau& run, node_ptr formula, node_ptr assumption, bool add_atoms, node_ptr pairs,
                            node_ptr context)
{
  TarvoEnv_ptr env = run.env;
  NodeMgr_ptr nodes = nodes_of(env);
  if (!TarvoEnv_has_value(env, ENV_SEXP_FSM)) return Prop_Unchecked;
  auto model = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  Set_t vars = Set_MakeEmpty();
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(run.tableau_layer, &iter, STT_VAR); !SymbLayer_iter_is_end(run.tableau_layer, &iter);
       SymbLayer_iter_next(run.tableau_layer, &iter)) {
    vars = Set_AddMember(vars, SymbLayer_iter_get_symbol(run.tableau_layer, &iter));
  }
  if (add_atoms) {
    for (node_ptr l = pairs; l != nullptr; l = cdr(l)) {
      vars = Set_AddMember(vars, NodeMgr_find_node(nodes, DOT, context, car(car(l))));
    }
  }
  // The justice TRUE in front, which asks the bounded search for a loop,
  // stays out: IC3 reads infinite paths anyway.
  node_ptr justice = FlatHierarchy_get_justice(run.hierarchy);
  FlatHierarchy_set_justice(run.hierarchy, cdr(justice));
  run.scalar_tableau = SexpFsm_create(run.hierarchy, vars);
  FlatHierarchy_set_justice(run.hierarchy, justice);
  Set_ReleaseSet(vars);
  run.scalar_product = SexpFsm_copy(model);
  SexpFsm_apply_synchronous_product(run.scalar_product, run.scalar_tableau);
  drop_compassion(run.scalar_product);
  node_ptr checked = formula;
  if (assumption != nullptr) {
    checked = NodeMgr_find_node(nodes, CONTEXT, nullptr, NodeMgr_find_node(nodes, IMPLIES, assumption, cdr(formula)));
  }
  run.live = Prop_create_partial(env, checked, Prop_Ltl);
  Prop_set_scalar_sexp_fsm(run.live, run.scalar_product);
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_ltl(&o, env);
  o.counterexample = false;
  o.verbosity = 0;
  if (Ic3_smt_check_ltl_property(env, run.live, &o, nullptr, nullptr) != 0) return Prop_Unchecked;
  return Prop_get_status(run.live);
}

}  // namespace

namespace {

// The bounded search of the SAT method up to bound k (see below); with
// `liveness`, an undecided search goes on to the liveness check.
int sat_search(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool add_atoms, node_ptr pairs, bool assume, bool date07,
               bool separated, bool l_flag, bool autlib, int k, bool liveness)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  DDMgr_ptr dd = self->dd_manager;
  OptsHandler_ptr opts = OptsHandler_of(env);
  *s = nullptr;
  int result = 0;
  {
    SatTableau run(self);
    run.reordering_off();
    run.tableau_layer = SymbTable_create_layer(self->symb_table, kTableauLayer, SYMB_LAYER_POS_BOTTOM);
    run.det_layer = SymbTable_create_layer(self->symb_table, kTableauDetLayer, SYMB_LAYER_POS_BOTTOM);
    run.prop = Prop_create_partial(env, f, Prop_Psl);
    if (opt_cone_of_influence(opts) && self->be_enc != nullptr) {
      Prop_apply_coi_for_bmc(env, run.prop);
      run.coi = true;
    }
    if (Prop_get_bool_sexp_fsm(run.prop) == nullptr) Prop_set_environment_fsms(env, run.prop);
    BoolSexpFsm_ptr model = Prop_get_bool_sexp_fsm(run.prop);
    // Without the machines of bounded model checking the search cannot run.
    if (model == nullptr || self->be_enc == nullptr) {
      BaPsl_Ba_reset_timeout(self);
      return 2;
    }

    BaPsl_Ba_reset_timer(self);
    BaPsl_Ba_activate_construction_timeout(self);
    const unsigned n = next_module_number(env);
    node_ptr module = bapsl_sugar_psl2smv(env, n, cdr(f), date07, separated, l_flag, autlib);
    BaPsl_Log(env, 1, "Automaton construction completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
    BaPsl_Ba_reset_timer(self);
    BaPsl_Ba_activate_search_timeout(self);

    node_ptr name = sym_intern(env, module_name(n).c_str());
    if (lookup_module_hash(env, name) != nullptr) ErrorMgr_error_redefining(ErrorMgr_of(env), name);
    CompileFlatten_hash_module(env, module);
    run.hierarchy = Compile_FlattenHierarchy(env, self->symb_table, run.tableau_layer, name, car(f), nullptr, false,
                                             true, nullptr);
    node_ptr conj = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
    // Flattened specifications are LTLSPEC(CONTEXT(context, formula), name).
    for (node_ptr l = FlatHierarchy_get_ltlspec(run.hierarchy); l != nullptr; l = cdr(l)) {
      node_ptr spec = car(l);
      if (spec != nullptr && node_get_type(spec) == LTLSPEC) spec = car(spec);
      if (spec != nullptr && node_get_type(spec) == CONTEXT) {
        spec = car(spec) != nullptr ? Compile_FlattenSexp(self->symb_table, cdr(spec), car(spec)) : cdr(spec);
      }
      conj = NodeMgr_find_node(nodes, AND, conj, spec);
    }
    node_ptr formula = NodeMgr_find_node(nodes, CONTEXT, nullptr, conj);
    node_ptr compassion = SexpFsm_get_compassion(SEXP_FSM(model));
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) {
      // The scalar constraints: the liveness check reads the scalar product.
      compassion = SexpFsm_get_compassion((SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM));
    }
    compassion_to_justice(env, run.tableau_layer, run.hierarchy, compassion);
    run.commit(kTableauLayer);

    run.vars = Set_Copy(SexpFsm_get_vars(SEXP_FSM(model)));
    if (add_atoms) {
      for (node_ptr l = pairs; l != nullptr; l = cdr(l)) {
        run.vars = Set_AddMember(run.vars, NodeMgr_find_node(nodes, DOT, car(f), car(car(l))));
      }
    }
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(run.tableau_layer, &iter, STT_VAR); !SymbLayer_iter_is_end(run.tableau_layer, &iter);
         SymbLayer_iter_next(run.tableau_layer, &iter)) {
      run.vars = Set_AddMember(run.vars, SymbLayer_iter_get_symbol(run.tableau_layer, &iter));
    }
    // Only an infinite path is a fair path: the tableau's own constraints
    // (an INVAR or TRANS of the DATE'07 form, the automata's transitions)
    // can leave states without successor, and a bounded search without a
    // justice constraint also takes a finite path that ends in one. The
    // justice TRUE asks for a loop and changes nothing else.
    FlatHierarchy_set_justice(run.hierarchy,
                              NodeMgr_cons(nodes,
                                           NodeMgr_find_node(nodes, CONTEXT, nullptr,
                                                             NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr)),
                                           FlatHierarchy_get_justice(run.hierarchy)));
    run.tableau_fsm = BoolSexpFsm_create(run.hierarchy, run.vars, self->bdd_enc, run.det_layer);
    run.commit(kTableauDetLayer);
    run.reordering_back();
    run.product = BoolSexpFsm_copy(model);
    SexpFsm_apply_synchronous_product(SEXP_FSM(run.product), SEXP_FSM(run.tableau_fsm));
    drop_compassion(SEXP_FSM(run.product));
    run.product_be = BeFsm_create_from_sexp_fsm(self->be_enc, run.product);

    auto undecided = [&](SatTableau& r, node_ptr g, node_ptr assumption) {
      BaPsl_Log(env, 1, "The bounded search is undecided at bound %d: deciding the liveness problem with IC3.\n\n", k);
      return liveness_verdict(r, g, assumption, add_atoms, pairs, car(f));
    };
    run.ltl = Prop_create_partial(env, formula, Prop_Ltl);
    Prop_set_bool_sexp_fsm(run.ltl, run.product);
    Prop_set_be_fsm(run.ltl, run.product_be);
    if (!assume) {
      if (Sbmc_zigzag_incr(env, run.ltl, k, false, true) != 0) {
        result = 2;
      } else if (Prop_get_status(run.ltl) == Prop_True) {
        *s = bdd_false(dd);
      } else if (Prop_get_status(run.ltl) == Prop_False) {
        *s = bdd_true(dd);
      } else {
        const PropStatus v = liveness ? undecided(run, formula, nullptr) : Prop_Unchecked;
        if (v == Prop_True) {
          *s = bdd_false(dd);
        } else if (v == Prop_False) {
          *s = bdd_true(dd);
        } else {
          result = 1;
        }
      }
    } else {
      run.assumptions = Slist_create();
      int used_of = 0;
      for (node_ptr l = pairs; l != nullptr; l = cdr(l), ++used_of) {
        node_ptr var = NodeMgr_find_node(nodes, DOT, car(f), car(car(l)));
        const bool positive = NODE_TO_INT(car(cdr(car(l)))) != 0;
        Slist_push(run.assumptions, positive ? var : NodeMgr_find_node(nodes, NOT, var, nullptr));
      }
      if (Sbmc_zigzag_incr_assume(env, run.ltl, k, false, true, run.assumptions, &run.conflict) != 0) {
        result = 2;
      } else if (Prop_get_status(run.ltl) == Prop_True) {
        node_ptr c = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
        int used = 0;
        if (run.conflict != nullptr) {
          for (Siter it = Slist_first(run.conflict); !Siter_is_end(it); it = Siter_next(it), ++used) {
            c = NodeMgr_find_node(nodes, AND, c, (node_ptr)Siter_element(it));
          }
        }
        *s = BddEnc_expr_to_bdd(self->bdd_enc, NodeMgr_find_node(nodes, NOT, c, nullptr), nullptr);
        BaPsl_Log(env, 1, "\nThe conflict contains %d out of %d atoms.\n\n", used, used_of);
      } else if (Prop_get_status(run.ltl) == Prop_False) {
        *s = bdd_true(dd);
      } else {
        // A proof from the states of the assumptions rests on all of them.
        node_ptr all = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
        for (Siter it = Slist_first(run.assumptions); !Siter_is_end(it); it = Siter_next(it)) {
          all = NodeMgr_find_node(nodes, AND, all, (node_ptr)Siter_element(it));
        }
        const PropStatus v = liveness ? undecided(run, formula, all) : Prop_Unchecked;
        if (v == Prop_True) {
          *s = BddEnc_expr_to_bdd(self->bdd_enc, NodeMgr_find_node(nodes, NOT, all, nullptr), nullptr);
          BaPsl_Log(env, 1, "\nThe conflict contains %d out of %d atoms.\n\n", used_of, used_of);
        } else if (v == Prop_False) {
          *s = bdd_true(dd);
        } else {
          result = 1;
        }
      }
    }
    BaPsl_Log(env, 1, "Search completed in %.2f secs.\n\n\n", BaPsl_Ba_get_elapsed_time(self));
    BaPsl_Ba_reset_timeout(self);
  }
  flush(env);
  return result;
}

}  // namespace

int bapsl_ba_compute_fair_states_pi_sat(BaPsl_Ba_ptr self, node_ptr f, bdd_handle* s, bool add_atoms, node_ptr pairs,
                                        bool assume, bool date07, bool separated, bool l_flag, bool autlib, int k)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_compute_fair_states_pi_sat", 0);
  // The search shows that no fair path exists only through the
  // completeness check, whose bound is the longest simple path of the
  // product (of the model, the tableau and the formula's eventualities):
  // on liveness formulas far beyond what can be searched, so that the
  // rounds of the implicant search, which double the bound, and a search
  // without bound would not end. A search beyond kSatBoundBeforeBdd goes up
  // to that bound and, undecided there, computes the fair states with BDDs
  // when the model has a BDD machine; the answer is the same, and exact.
  // Without a BDD machine the undecided search goes on to the SMT IC3
  // engine on the liveness problem of the expression-level product, which
  // ends with a proof or a path. Searched up to the bound asked for,
  // "always (eventually! (a)) & (eventually! (always (!a)))" on a model
  // where a is free (no fair path) was still running after three minutes.
  const bool beyond = k > kSatBoundBeforeBdd;
  const bool hand_over = beyond && TarvoEnv_has_value(env, ENV_BDD_FSM);
  const int result = sat_search(self, f, s, add_atoms, pairs, assume, date07, separated, l_flag, autlib,
                                beyond ? kSatBoundBeforeBdd : k, beyond && !hand_over);
  if (result != 1 || !hand_over) return result;
  BaPsl_Log(env, 1, "The bounded search is undecided at bound %d: computing the fair states with BDDs.\n\n",
            kSatBoundBeforeBdd);
  return bapsl_ba_compute_fair_states_pi_bdds(self, f, s, date07, separated, l_flag, autlib);
}
