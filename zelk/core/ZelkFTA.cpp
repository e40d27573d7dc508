/*
 * Works out which failure ports or fault modes can make a contract's guarantee, or the assumption
 * of a sub-contract, fail, and prints the answers as fault trees. ZelkFTA_generate_fault_tree
 * counts the obligations, then starts a recursive walk from the system component. For a refined
 * contract the walk builds one implementation formula and one environment formula per
 * sub-contract, and has ZelkSpec_fault_tree_analysis solve those that do not fold to a constant.
 * Leaves with an implementation model are analysed on that model instead. The walk shares one
 * results table, keyed by instance-qualified port name, and one cache; printing starts once the
 * table is filled.
 */
#include "zelk/core/ZelkFTA.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "rilm/core/sa/saFaultsDeps.h"
#include "rilm/core/sa/saParam.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/ZelkEnvKeys.h"

using namespace zelk_int;

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of_env(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Environment key holding the name of the component whose own obligations are being built. It is
// set on entry to a component and taken out before the walk goes down to the sub-components, which
// set it for themselves.
const char* const kCurrentComponent = "ezelkcurrentcomponent";

// Copies the text into a std::string because sprint_node returns a heap buffer that the caller has
// to free. The copy lets callers search or compare names without tracking that buffer.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node(printer_of(env), n);
  std::string r = s;
  free(s);
  return r;
}

void log3(TarvoEnv_ptr env, const char* op, const char* fmt, node_ptr n)
{
  // Both tests come before any output, so below level 3, or with no logger installed, the call
  // does nothing. The operation name and the node need two calls, since only the second one takes
  // the node printer.
  if (!opt_verbose_level_ge(OptsHandler_of(env), 3)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", op);
  Logger_nlog(logger, printer_of(env), fmt, n);
}

// An obligation on the contract logger (the caller tests the level).
void log_obligation(TarvoEnv_ptr env, const char* fmt, node_ptr n)
{
  if (auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER)) Logger_nlog(logger, printer_of(env), fmt, n);
}

bool verbose_ge(TarvoEnv_ptr env, int level) { return opt_verbose_level_ge(OptsHandler_of(env), level); }

// Declares a boolean port of the given direction in a component unless its
// symbol table has it already.
void declare_failure_port(ZelkComponent_ptr c, node_ptr name, int direction)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of_env(env);
  node_ptr resolved = ZelkComponent_resolve(c, name);
  // The walk meets a component type once per instance and once per refinement that uses it, so the
  // same port is asked for repeatedly. This test makes the later requests harmless.
  if (SymbTable_is_symbol_declared(ZelkComponent_get_symb_table(c), resolved)) return;
  node_ptr type = NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
  node_ptr port = NodeMgr_find_node(nodes, ZELK_PORT, name, type);
  node_ptr directed = NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(direction), port);
  hash_ptr simple = ZelkComponent_get_simple_symb_table(c);
  node_ptr key = ZelkNode_normalize(env, name);
  // The simple table is keyed by the normalised name, while the declared test above uses the
  // resolved one. An entry already present is kept as it is.
  if (find_assoc(simple, key) == nullptr) insert_assoc(simple, key, type);
  ZelkComponent_declare_interface_var(c, directed);
}

node_ptr failure_port(TarvoEnv_ptr env, node_ptr id, const char* suffix)
{
  return ZelkFailuresUtil_variable_add_fault(env, id, suffix);
}

// G f, with f a failure port as a normalised name.
node_ptr always(TarvoEnv_ptr env, node_ptr f)
{
  return NodeMgr_find_node(nodes_of_env(env), OP_GLOBAL, ZelkNode_normalize(env, f), nullptr);
}

node_ptr qualified(TarvoEnv_ptr env, node_ptr path, node_ptr name)
{
  // The path goes in front first and the whole name is normalised after. The result serves as a
  // key compared by node address, for instance in environment_keys, so equal names have to end up
  // as the same node.
  return ZelkFailuresUtil_expr_normalize(env, ZelkFailuresUtil_expr_add_prefix(env, name, path, false));
}

// With n zero the progress is reported as 0 instead of dividing by it. Otherwise b = 3 and n = 8
// give 37.5, which the callers print as 37.50%.
double percent(int b, int n) { return n == 0 ? 0.0 : 100.0 * b / n; }


// The cubes of a disjunction of conjunctions of names (TRUE: one empty
// cube, FALSE: none); false when the formula has another shape.
bool dnf_cubes(node_ptr f, std::vector<std::vector<node_ptr>>* out)
{
  switch (node_get_type(f)) {
    // Both branches append to the same list, so for (p & q) | r it receives {p, q} and then {r}.
    // When a later branch has another shape, the cubes found earlier stay in the list, so a caller
    // must discard it on false.
    case OR: return dnf_cubes(car(f), out) && dnf_cubes(cdr(f), out);
    case FALSEEXP: return true;
    default: break;
  }
  std::vector<node_ptr> cube;
  // An explicit stack flattens nested conjunctions. The right operand is pushed before the left
  // one, so names enter the cube in reading order. A disjunction or a negation below an AND is
  // neither a name nor TRUE and makes the function return false.
  std::vector<node_ptr> work{f};
  while (!work.empty()) {
    node_ptr n = work.back();
    work.pop_back();
    const int t = node_get_type(n);
    if (t == AND) {
      work.push_back(cdr(n));
      work.push_back(car(n));
    } else if (t == ATOM || t == DOT || t == ARRAY) {
      // Names are compared by node address, and a repeated one is dropped: p & q & p gives {p, q}.
      // The absorption test in conjoin_dependencies compares cube sizes and relies on cubes
      // without duplicates.
      if (std::find(cube.begin(), cube.end(), n) == cube.end()) cube.push_back(n);
    } else if (t != TRUEEXP) {
      return false;
    }
  }
  out->push_back(cube);
  return true;
}

// Both formulas are necessary conditions of one event (the environment of
// a sub-contract fails only under the dependencies of every obligation that
// reads it): their conjunction, as the minimal cubes of the product.
node_ptr conjoin_dependencies(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  ExprMgr_ptr x = exprs_of(env);
  std::vector<std::vector<node_ptr>> ca, cb;
  // When either side is not in the expected shape the plain conjunction is returned. It means the
  // same but is not reduced to minimal cubes.
  if (!dnf_cubes(a, &ca) || !dnf_cubes(b, &cb)) return ExprMgr_and(x, a, b);
  std::vector<std::vector<node_ptr>> product;
  // Each pair of cubes is merged into one. For p | q and p | r the product is {p}, {p, r}, {q, p}
  // and {q, r}. If one side is FALSE it has no cubes, so the product is empty and the result is
  // FALSE.
  for (const auto& p : ca) {
    for (const auto& q : cb) {
      std::vector<node_ptr> cube = p;
      for (node_ptr n : q) {
        if (std::find(cube.begin(), cube.end(), n) == cube.end()) cube.push_back(n);
      }
      product.push_back(cube);
    }
  }
  auto contains = [](const std::vector<node_ptr>& big, const std::vector<node_ptr>& small) {
    for (node_ptr n : small) {
      if (std::find(big.begin(), big.end(), n) == big.end()) return false;
    }
    return true;
  };
  std::vector<std::vector<node_ptr>> minimal;
  for (size_t i = 0; i < product.size(); ++i) {
    bool absorbed = false;
    for (size_t j = 0; j < product.size() && !absorbed; ++j) {
      if (i == j || !contains(product[i], product[j])) continue;
      // equal cubes: the first one stays
      absorbed = product[i].size() > product[j].size() || j < i;
    }
    if (!absorbed) minimal.push_back(product[i]);
  }
  node_ptr out = ExprMgr_false(x);
  for (const auto& cube : minimal) {
    // An empty cube is rebuilt as TRUE, so a dependency that needs no failure at all keeps its
    // meaning through the conversion to cubes and back.
    node_ptr c = ExprMgr_true(x);
    for (node_ptr n : cube) c = ExprMgr_and(x, c, n);
    out = ExprMgr_or(x, out, c);
  }
  return out;
}

}  // namespace

node_ptr guarantee_add_faults(TarvoEnv_ptr env, node_ptr formula, ZelkContract_ptr contract, bool leave_unchanged)
{
  // Used for the guarantee of the refined contract itself. Its violation is what the analysis has
  // to explain, so it must not be excused by its own failure port.
  if (leave_unchanged) return formula;
  ExprMgr_ptr x = exprs_of(env);
  node_ptr f = contract != nullptr ? failure_port(env, ZelkContract_get_id(contract), ZELK_FAILURE_O)
                                   : Zelk_atom(env, ZELK_FAILURE_O);
  // The result reads !(G f) -> formula. On a trace where f is true in every state the implication
  // holds whatever the formula says; if f is false in even one state, the formula must hold. A
  // failure therefore excuses the guarantee only when it is permanent.
  return ExprMgr_implies(x, ExprMgr_not(x, always(env, f)), formula);
}

node_ptr assumption_add_faults(TarvoEnv_ptr env, node_ptr formula, ZelkContract_ptr contract)
{
  ExprMgr_ptr x = exprs_of(env);
  // The same weakening as for guarantees, but on the input-side port, which stands for a failure
  // of the contract's environment. Without a contract the bare suffix is the port name.
  node_ptr f = contract != nullptr ? failure_port(env, ZelkContract_get_id(contract), ZELK_FAILURE_I)
                                   : Zelk_atom(env, ZELK_FAILURE_I);
  return ExprMgr_implies(x, ExprMgr_not(x, always(env, f)), formula);
}

int zelk_compute_PO_count(ZelkSpec_ptr spec, ZelkComponent_ptr component, NodeList_ptr names, int count)
{
  if (component == nullptr) return count;
  if (names != nullptr) NodeList_append(names, ZelkComponent_get_name(component));
  Olist_ptr contracts = ZelkComponent_get_contract_list(component);
  for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    Set_t r = ZelkComponent_get_contract_refinement(component, (ZelkContract_ptr)Oiter_element(it));
    // A contract refined by three sub-contracts adds 4: one implementation obligation and one
    // environment obligation for each sub-contract. A contract without a refinement adds nothing.
    if (r != nullptr) count += Set_GiveCardinality(r) + 1;
  }
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    // The element pairs an instance name with a type name, and the type is the cdr. The recursion
    // runs per instance, so a type used twice is counted twice and its name is appended twice. A
    // type the specification does not define comes back as null and leaves the count unchanged.
    count = zelk_compute_PO_count(spec, ZelkSpec_get_component(spec, cdr(sub)), names, count);
  }
  return count;
}

/* ------------------------------------------------------- one obligation */

node_ptr ZelkSpec_fault_tree_analysis(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr obligation,
                                      int algorithm)
{
  // The obligation describes a violation, so the result is a formula over the failure ports under
  // which that violation is possible. Names in it are local to the component; the caller adds the
  // instance path.
  TarvoEnv_ptr env = env_of(spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  set_dynamic_reorder(opts);
  ZelkSpec_declare_refinement_vars(spec, true);
  SymbTable_ptr refinement_st = Zelk_Refinement_compute_symb_table(component);
  // The caller's symbol table, if there is one, is put aside because this analysis installs a
  // table of its own under the same key. Every way out below has to put it back first.
  void* saved_st = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? TarvoEnv_remove_value(env, ENV_SYMB_TABLE) : nullptr;
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  const bool old_format = opt_zelk_old_smv_format(env);
  // The option is forced on just for building the refinement problem. The build runs protected so
  // that the previous value returns even when it fails; otherwise the setting would leak into
  // later commands.
  OptsHandler_set_bool_option_value(opts, "zelk_old_smv_format", true);
  const bool built = ErrorMgr_protect(errors, [&] { hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); });
  OptsHandler_set_bool_option_value(opts, "zelk_old_smv_format", old_format);
  if (hrc != nullptr) HrcNode_set_symbol_table(hrc, refinement_st);
  Zelk2Hrc_destroy(tr);
  SymbTable_destroy(refinement_st);
  // The error was caught so that the temporaries above could be released. With the caller's table
  // back in place it is now raised again for the next protected caller.
  if (!built) {
    if (saved_st != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved_st);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  SymbTable_ptr st = ZelkSymbTable_create(env);
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  node_ptr result = nullptr;
  ZelkSatCheckSettings settings(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    const bool smt = ZelkSpec_is_parvend_required(spec);
    // The bound comes from the options and not from a parameter, so a caller that wants a
    // particular bound must set the option before the call, as the engine lambda of the tree walk
    // does.
    const int bound = get_bmc_pb_length(opts);
    // The obligation is flattened against the same table from which the flat hierarchy was built,
    // so that its names refer to the variables of that model.
    node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, obligation), nullptr);
    // The engine by algorithm: the parameter region over the failure ports
    // by bounded model checking (-a bmc) or by IC3 with k-liveness (-a ic3
    // and the default), SMT or SAT as the specification needs; BDDs
    // otherwise.
    const ZelkEngine* region = nullptr;
    if (algorithm == ZELK_ALG_BMC) region = ZelkEngine_of(ZELK_ALG_BMC);
    else if (algorithm == ZELK_ALG_AUTO || algorithm == ZELK_ALG_IC3) region = ZelkEngine_of(ZELK_ALG_IC3);
    if (region != nullptr) {
      // The predicate picks out the variables treated as faults. Here they are the failure ports,
      // so the answer mentions these and not the ordinary ports of the component.
      result = ComputeFaultsDeps_DPARAM(env, flat, bound, ZelkFailuresUtil_is_failure_port, proxy,
                                        smt ? region->region_smt : region->region_sat);
    } else {
      result = ComputeFaultsDeps_DBMC_BDD(env, flat, bound, st, ZelkFailuresUtil_is_failure_port, proxy);
    }
  });
  // From here on the cleanup is shared by success and failure: solver settings first, then the
  // proxy and flat hierarchy, then the tree they were built from. The error is raised again only
  // after the environment has been restored.
  settings.restore();
  ZelkSat_release_problem(proxy, fh);
  HrcNode_destroy_recur(hrc);
  // The table is handed over to ZelkSat_keep_table and not destroyed here. It is then taken out of
  // the environment to make room for the caller's table.
  ZelkSat_keep_table(env, st);
  TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  if (saved_st != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, saved_st);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return result;
}

/* --------------------------------------------------- one component tree */

namespace {

// The printed names of the history variables of the leaf being analysed,
// read by the fault-variable predicate (a plain function pointer).
thread_local std::unordered_set<std::string>* names = nullptr;

// The dependencies of a leaf implementation model extended with the
// fault-extension file: one formula per contract of the component, over
// its fault modes.
std::vector<std::pair<node_ptr, node_ptr>> leaf_dependencies(ZelkSpec_ptr spec, ZelkComponent_ptr c,
                                                             const char* model, const char* fe_path)
{
  TarvoEnv_ptr env = env_of(spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  std::vector<std::pair<node_ptr, node_ptr>> out;
  std::vector<std::pair<node_ptr, node_ptr>> guarantees;  // contract id, guarantee
  Olist_ptr contracts = ZelkComponent_get_contract_list(c);
  for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    // Identifier and guarantee are all that is needed of a contract here. The assumption is not
    // used: the analysis below looks for faults that break the guarantee on its own.
    guarantees.emplace_back(ZelkContract_get_id(k), ZelkContract_get_guarantee(k));
  }
  // Errors of the leaf's model, in its reading and in its compilation with
  // the extension, name its file.
  ZelkInputFileScope named(env, model);
  const int read = Parser_ReadSMVFromFile(env, model);
  if (read != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: unable to read smv file %s\n", model);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The parse result sits in a global of the parser, so it is picked up right after reading.
  // Reading comes before anything is put aside, so a file that cannot be read leaves the
  // environment's machines and encoders in place.
  node_ptr tree = parsed_tree;
  // The environment's encodings and machines are put aside for the leaf's.
  // The builder goes too: the machines it caches hold BDDs of the leaf's
  // manager, which is dropped at the end.
  const char* keys[] = {ENV_SYMB_TABLE, ENV_BOOL_ENCODER, ENV_BE_ENCODER,     ENV_BDD_ENCODER, ENV_TRUX_ENCODER,
                        ENV_SEXP_FSM,   ENV_BOOL_FSM,     ENV_BDD_FSM,        ENV_BE_FSM,      ENV_FLAT_HIERARCHY,
                        ENV_FSM_BUILDER};
  std::vector<std::pair<const char*, void*>> aside;
  for (const char* key : keys) {
    // Only keys that are present are recorded, so the restore at the end does not create entries
    // that were missing before.
    if (TarvoEnv_has_value(env, key)) aside.emplace_back(key, TarvoEnv_remove_value(env, key));
  }
  HrcNode_ptr hrc = nullptr;
  SexpFsm_ptr sexp = nullptr;
  Olist_ptr hvars = nullptr;
  hash_ptr hvar_to_pred = nullptr;
  SymbTable_ptr st = nullptr;
  // Notes how far the protected block got. It may stop early through an error or for lack of
  // history variables, and the cleanup must undo just the steps that were done.
  bool encoders = false;
  BddFsm_ptr bdd_fsm = nullptr;
  FsmBuilder_ptr builder = nullptr;
  CompileFlatten_init_flattener(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    hrc = Compile_hrc_from_parse_tree(env, nodes_of_env(env), Zelk_atom(env, "main"), tree);
    sexp = ZelkFailuresUtil_extend_model(env, hrc, fe_path, &hvars, &hvar_to_pred);
    st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    // Without history variables the extension offers no fault to blame. The block ends as a
    // success with no pairs, so the caller stores nothing for this leaf.
    if (Olist_is_empty(hvars)) return;
    ZelkFailuresUtil_init_encoders(env, st);
    encoders = true;
    TraceMgr_set_default_plugin(TraceMgr_of(env), 0);
    builder = FsmBuilder_create(env);
    TarvoEnv_set_value(env, ENV_FSM_BUILDER, builder);
    bdd_fsm = FsmBuilder_create_bdd_fsm(builder, (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), sexp,
                                        (TransType)get_partition_method(opts));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(env, ENV_BDD_FSM, bdd_fsm);
    std::unordered_set<node_ptr> history;
    for (Oiter it = Olist_first(hvars); !Oiter_is_end(it); it = Oiter_next(it)) history.insert((node_ptr)Oiter_element(it));
    std::unordered_set<std::string> texts;
    for (node_ptr h : history) texts.insert(printed(env, h));
    // The predicate passed to the engine is a plain function pointer and cannot capture, so it
    // reaches the set through this variable. The set is local to the block, which means the
    // predicate may be called only while the loop below runs.
    names = &texts;
    auto is_hvar = [](TarvoEnv_ptr, const char* name) { return names->count(name) != 0; };
    ExprMgr_ptr x = exprs_of(env);
    for (auto& [id, g] : guarantees) {
      node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, g), nullptr);
      // The fault modes under which the guarantee can fail: minimal cut sets
      // over the history variables, by reachability on the extended machine.
      // Not the parameter-region route: it asks "G (no fault) -> g" and its
      // rewriting checks g as an invariant under the constraint "no fault",
      // but a history variable is set only by the transition leaving the
      // state of its fault mode, so the last state of a prefix shows the
      // fault's effect with every history variable clear, and every
      // configuration, the empty one too, seems to fail the guarantee.
      node_ptr deps = ComputeFaultsDeps_DBDD(env, ExprMgr_not(x, flat), st, is_hvar, false);
      // The engine answers in history variables, which exist only in the extended model. The map
      // turns them back into the fault modes they record, so that the result still makes sense
      // after that model is gone.
      out.emplace_back(id, ZelkFailuresUtil_convert_hvar_to_fm(env, deps, hvar_to_pred));
    }
    names = nullptr;
  });
  // Teardown runs against the order of construction: machines leave the environment and are
  // destroyed first, then the builder that may cache them, then the encoders they were built on.
  // The decision-diagram manager goes last, since the others hold BDDs in it.
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) TarvoEnv_remove_value(env, ENV_BDD_FSM);
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) TarvoEnv_remove_value(env, ENV_SEXP_FSM);
  if (bdd_fsm != nullptr) BddFsm_destroy(bdd_fsm);
  if (builder != nullptr) FsmBuilder_destroy((FsmBuilder_ptr)TarvoEnv_remove_value(env, ENV_FSM_BUILDER));
  if (sexp != nullptr) SexpFsm_destroy(sexp);
  if (encoders) ZelkFailuresUtil_deinit_encoders(env, st);
  if (hvars != nullptr) Olist_destroy(hvars);
  if (hvar_to_pred != nullptr) free_assoc(hvar_to_pred);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  CompileFlatten_quit_flattener(env);
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  if (st != nullptr) ZelkSat_keep_table(env, st);
  // A fresh decision-diagram manager for the caller: the leaf's BDDs are gone.
  Dd_quit(env);
  Dd_init(env);
  // The caller's entries return on success and on failure alike, and before the error is raised
  // again, so a broken leaf model does not leave the leaf's machines installed.
  for (auto& [key, value] : aside) TarvoEnv_set_value(env, key, value);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return out;
}

}  // namespace

int ZelkSpec_compute_fault_tree_int(ZelkSpec_ptr spec, ZelkComponent_ptr C, ZelkContract_ptr only,
                                    ZelkFtaResults* results, int n, int b, node_ptr path, ZelkFtaCache* cache,
                                    hash_ptr impl_map, const char* fe_path, RefinementChecker_ptr checker)
{
  TarvoEnv_ptr env = env_of(spec);
  ExprMgr_ptr x = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkFtaResults own_results;
  // Lets a caller pass no table. The walk then fills a local one that vanishes on return, and only
  // the progress count comes back.
  if (results == nullptr) results = &own_results;
  CheckRefinementDumper_ptr dumper = RefinementChecker_get_dumper(checker);
  CheckRefinementResult_ptr result = CheckRefinementDumper_get_result(dumper);
  const int algorithm = RefinementChecker_get_algorithm(checker);
  const int bound = RefinementChecker_get_bound(checker);
  // The path of this instance, such as Sys.a, or the component's own name at the root. It prefixes
  // all names stored for this visit.
  node_ptr s = path != nullptr ? path : CompileFlatten_concat_contexts(env, nullptr, ZelkComponent_get_name(C));
  node_ptr parent = CompileFlatten_pop_context(env, s);
  // Names the component by its type below the same parent. For two instances a and b of type T in
  // Sys, both visits get Sys.T, so the second finds the first one's answers in the cache. This
  // works because cached formulas use local names and receive the instance path afterwards.
  node_ptr type_prefix = CompileFlatten_concat_contexts(env, parent, ZelkComponent_get_name(C));
  TarvoEnv_set_or_replace_value(env, kCurrentComponent, ZelkComponent_get_name(C));
  auto engine = [&](ZelkContract_ptr c, node_ptr local_port, node_ptr po) -> node_ptr {
    // Set again for each obligation because the analysis reads the bound from the options. The
    // value found at the start is put back by ZelkFTA_generate_fault_tree.
    set_bmc_pb_length(OptsHandler_of(env), bound);
    // The contract is part of the key: a sub-contract that refines two
    // contracts of C has an environment obligation under each, and the
    // second must not reuse the first one's dependency
    // (tests/e2e/zelk/fault_tree_shared_environment2.jov).
    const std::pair<node_ptr, node_ptr> key(ZelkContract_get_id(c), qualified(env, type_prefix, local_port));
    auto hit = cache->find(key);
    if (hit != cache->end()) {
      // The brackets show in the progress output that the answer was taken from the cache and no
      // engine was run.
      if (verbose_ge(env, 0)) StreamMgr_print_output(streams, "[]\n");
      return hit->second;
    }
    node_ptr d = ZelkSpec_fault_tree_analysis(spec, C, po, algorithm);
    (*cache)[key] = d;
    return d;
  };

  // The environment of a sub-contract that refines several contracts of C
  // has one dependency per contract: the failure port gets their
  // conjunction (each is a necessary condition of its failure; keeping only
  // the last one would lose what the others' assumptions guarantee;
  // tests/e2e/zelk/fault_tree_shared_environment2.jov).
  std::unordered_set<node_ptr> environment_keys;
  auto store_environment = [&](node_ptr K, node_ptr V) {
    auto old = results->values.find(K);
    // The insertion fails when this call has already stored a value under K, and only then are the
    // two conjoined. With p | q stored by one contract and p | r by the next, the port ends up
    // with p | (q & r).
    if (!environment_keys.insert(K).second && old != results->values.end()) {
      V = conjoin_dependencies(env, old->second.second, V);
    }
    results->store(K, C, V);
  };
  Olist_ptr contracts = ZelkComponent_get_contract_list(C);
  for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkContract_ptr)Oiter_element(it);
    // The filter holds for this component alone. The recursion at the end passes null, so below
    // the selected contract all contracts of the sub-components are analysed.
    if (only != nullptr && c != only) continue;
    Set_t R = ZelkComponent_get_contract_refinement(C, c);
    declare_failure_port(C, failure_port(env, ZelkContract_get_id(c), ZELK_FAILURE_I), ZELK_INPUT);
    StreamMgr_reset_indent_size(streams);
    // Working copies of the sub-contracts, with assumption and guarantee rewritten into the names
    // of C. They are owned here and destroyed after the protected block whether or not it
    // succeeded.
    std::vector<ZelkContract_ptr> subs;
    auto destroy_subs = [&] {
      for (ZelkContract_ptr k : subs) ZelkContract_destroy(k);
      subs.clear();
    };
    const bool step_ok = ErrorMgr_protect(errors, [&] {
      if (R != nullptr) {
        CheckRefinementDumper_print_refinedby(dumper, C, c, R);
        StreamMgr_inc_indent_size(streams);
        for (Set_Iterator_t si = Set_GetFirstIter(R); !Set_IsEndIter(si); si = Set_GetNextIter(si)) {
          auto member = (node_ptr)Set_GetMember(R, si);
          // A member such as a.g1 is split into the instance a, which leads to the component type,
          // and the contract g1, which is looked up in that type. A part that is not defined ends
          // the step with an error on the offending node.
          node_ptr inst = ZelkNode_pop_context(env, member);
          node_ptr t_id = ZelkNode_uncontextualize_symbol(env, member);
          node_ptr type_name = ZelkComponent_get_sub_type_name(C, inst);
          if (type_name == nullptr) ErrorMgr_rpterr_node(errors, inst, "Error: sub component not defined: ");
          ZelkComponent_ptr sub = ZelkSpec_get_component(spec, type_name);
          if (sub == nullptr) ErrorMgr_rpterr_node(errors, type_name, "Error: component type not defined: ");
          ZelkContract_ptr t = ZelkComponent_get_contract(sub, t_id);
          if (t == nullptr) ErrorMgr_rpterr_node(errors, member, "Error: contract not defined: ");
          node_ptr g = ZelkContract_get_guarantee(t);
          node_ptr a = ZelkContract_get_assumption(t);
          if (ZelkComponent_is_async(C)) {
            // The rewriting is done while the formulas still use the sub-component's own names;
            // the instance prefix is added only afterwards.
            g = ZelkAsync_rewrite_with_stuttering(sub, g);
            log3(env, "ZelkSpec_compute_fault_tree_int", "Stuttered A->G:\n%N\n", g);
            a = ZelkAsync_rewrite_with_stuttering(sub, a);
            log3(env, "ZelkSpec_compute_fault_tree_int", "Stuttered A:\n%N\n", a);
          }
          declare_failure_port(sub, failure_port(env, t_id, ZELK_FAILURE_O), ZELK_OUTPUT);
          declare_failure_port(sub, failure_port(env, t_id, ZELK_FAILURE_I), ZELK_INPUT);
          SymbTable_ptr st = ZelkComponent_get_symb_table(C);
          g = ZelkComponent_prefix_comp_vars(g, sub, inst, st);
          a = ZelkComponent_prefix_comp_vars(a, sub, inst, st);
          // Looks for an interface port whose printed name contains both the contract identifier
          // and the output suffix. A miss prints a warning and the analysis goes on.
          bool found = false;
          const std::string t_text = printed(env, t_id);
          ZelkCompSymbIter_ptr vars = ZelkCompSymbIter_create(sub, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
          for (; !ZelkCompSymbIter_is_end(vars) && !found; ZelkCompSymbIter_next(vars)) {
            const std::string v = printed(env, ZelkNode_remove_nil_context_from_expr(env, ZelkCompSymbIter_element(vars)));
            found = v.find(t_text) != std::string::npos && v.find(ZELK_FAILURE_O) != std::string::npos;
          }
          ZelkCompSymbIter_destroy(vars);
          if (!found) StreamMgr_print_error(streams, "Warning: fault port not found!");
          ZelkContract_ptr record = ZelkContract_create(env);
          ZelkContract_set_id(record, member);
          ZelkContract_set_assumption(record, a);
          ZelkContract_set_guarantee(record, g);
          subs.push_back(record);
        }
        // Comes after the loop, because the loop may have added failure ports to the sub-component
        // types.
        ZelkSpec_declare_refinement_vars(spec, true);
      }
      if (!subs.empty()) {
        // Implementation obligation: the sub-contracts hold (failures
        // aside) and the parent's guarantee fails under its assumption.
        node_ptr aext = assumption_add_faults(env, ZelkContract_get_assumption(c), c);
        node_ptr g = guarantee_add_faults(env, ZelkContract_get_guarantee(c), c, true);
        // N says that the parent's guarantee holds or its assumption, weakened by the input
        // failure port, does not. Its negation further down is the violation to be explained.
        node_ptr N = ExprMgr_or(x, g, ExprMgr_not(x, aext));
        if (opt_verbose_level_gt(OptsHandler_of(env), 0)) StreamMgr_nprint_output(streams, printer, "\nProof obligation:%N &\n", N);
        log3(env, "ZelkComponent_build_PO_imp_FTA", "A -> G:\n%N\n", N);
        node_ptr u = ExprMgr_true(x);
        for (ZelkContract_ptr k : subs) {
          // Each sub-contract contributes !A | (!(G f) -> guarantee). While f is not permanently
          // true the guarantee is enforced whenever the assumption holds; setting f releases it,
          // and that is how the port can enter the dependency.
          node_ptr term = ExprMgr_or(x, ExprMgr_not(x, ZelkContract_get_assumption(k)),
                                     guarantee_add_faults(env, ZelkContract_get_guarantee(k), k, false));
          u = ExprMgr_and(x, u, term);
          if (opt_verbose_level_gt(OptsHandler_of(env), 0)) StreamMgr_nprint_output(streams, printer, "%N &\n", term);
        }
        node_ptr v = ExprMgr_and(x, u, ExprMgr_not(x, N));
        if (ZelkComponent_is_async(C)) v = ZelkAsync_apply_stuttering(spec, C, v);
        node_ptr w = ExprMgr_and(x, v, ZelkComponent_get_constraint(C));
        if (opt_verbose_level_gt(OptsHandler_of(env), 0)) StreamMgr_nprint_output(streams, printer, "\nProof obligation:\n%N\n", w);
        // Substitutes the connections of C in the complete formula. The tests for a constant come
        // after this step, since the substitution may be what makes the formula collapse.
        node_ptr P = ZelkComponent_apply_connection(C, w);
        if (opt_verbose_level_gt(OptsHandler_of(env), 1)) log_obligation(env, "\nProof obligation after defined substitutions:\n%N\n", P);
        if (verbose_ge(env, 1)) StreamMgr_nprint_output(streams, printer, "\nProof obligation: %N\n", P);
        if (ExprMgr_is_true(x, P)) {
          CheckRefinementResult_add_value(result, 3, C, c, nullptr, ZELK_PO_IMPLEMENTATION, true);
          CheckRefinementDumper_print_value(dumper, C, c, nullptr, ZELK_PO_IMPLEMENTATION);
        } else if (!ExprMgr_is_false(x, P)) {
          node_ptr F = failure_port(env, ZelkContract_get_id(c), ZELK_FAILURE_O);
          if (verbose_ge(env, 0)) {
            ++b;
            StreamMgr_nprint_output(streams, printer, "(%.2f%%) Local Faults Dependencies, component: %N ... ",
                                    percent(b, n), ZelkComponent_get_name(C));
          }
          node_ptr D = engine(c, F, P);
          // Qualified keys link the levels. The dependency of a contract of Sys names the output
          // port of g1 in a with the prefix Sys.a, and the later visit to a stores its own result
          // under that same name, so printing can follow it downwards.
          node_ptr K = qualified(env, s, F);
          node_ptr V = ZelkFailuresUtil_expr_normalize(env, ZelkFailuresUtil_expr_add_prefix(env, D, s, false));
          if (verbose_ge(env, 1)) StreamMgr_nprint_output(streams, printer, "Result: %N := %N\n\n", K, V);
          results->store(K, C, V);
        }
        StreamMgr_print_output(streams, "Checking environment:\n\n");
        for (ZelkContract_ptr j : subs) {
          node_ptr aext_c = assumption_add_faults(env, ZelkContract_get_assumption(c), c);
          node_ptr E = ExprMgr_true(x);
          for (ZelkContract_ptr i : subs) {
            // The contract whose assumption is examined must not support itself, so its own term
            // is left out. With a single sub-contract E stays TRUE, and only the parent's
            // assumption and the constraint remain to back the assumption.
            if (ZelkContract_get_id(i) == ZelkContract_get_id(j)) continue;
            E = ExprMgr_and(x, E, ExprMgr_or(x, ExprMgr_not(x, assumption_add_faults(env, ZelkContract_get_assumption(i), i)),
                                             guarantee_add_faults(env, ZelkContract_get_guarantee(i), i, false)));
          }
          // Satisfiable when the sibling contracts and the parent's assumption hold, up to their
          // failure ports, and the assumption of j is still violated.
          node_ptr Fo = ExprMgr_and(x, ExprMgr_and(x, E, aext_c), ExprMgr_not(x, ZelkContract_get_assumption(j)));
          if (ZelkComponent_is_async(C)) Fo = ZelkAsync_apply_stuttering(spec, C, Fo);
          node_ptr G = ExprMgr_and(x, Fo, ZelkComponent_get_constraint(C));
          if (opt_verbose_level_gt(OptsHandler_of(env), 0)) StreamMgr_nprint_output(streams, printer, "\nProof obligation:\n%N\n", G);
          node_ptr P = ZelkComponent_apply_connection(C, G);
          if (opt_verbose_level_gt(OptsHandler_of(env), 1)) log_obligation(env, "\nProof obligation after defined substitutions:\n%N", P);
          if (verbose_ge(env, 1)) StreamMgr_nprint_output(streams, printer, "\nProof obligation: %N\n", P);
          node_ptr local = failure_port(env, ZelkContract_get_id(j), ZELK_FAILURE_I);
          node_ptr K = qualified(env, s, local);
          node_ptr jid = ZelkContract_get_id(j);
          // A constant needs no engine. FALSE means the assumption cannot be violated, so the port
          // depends on nothing; TRUE means the violation needs no failure. Both are stored, so
          // that the port has an entry and can still be conjoined with the result of another
          // contract.
          if (ExprMgr_is_false(x, P) || ExprMgr_is_true(x, P)) {
            const bool truth = ExprMgr_is_true(x, P);
            if (verbose_ge(env, 0)) {
              StreamMgr_nprint_output(streams, printer, "(%.2f%%) Local Faults Dependencies, contract: %N\n",
                                      percent(b + 1, n), jid);
              StreamMgr_nprint_output(streams, printer, truth ? "Result: %N := TRUE\n\n" : "Result: %N := FALSE\n\n", K);
            }
            ++b;
            store_environment(K, truth ? ExprMgr_true(x) : ExprMgr_false(x));
            continue;
          }
          if (verbose_ge(env, 0)) {
            StreamMgr_nprint_output(streams, printer, "(%.2f%%) Local Faults Dependencies, contract: %N ... ",
                                    percent(b + 1, n), jid);
            ++b;
          }
          node_ptr D = engine(c, local, P);
          node_ptr V = ZelkFailuresUtil_expr_normalize(env, ZelkFailuresUtil_expr_add_prefix(env, D, s, false));
          if (verbose_ge(env, 1)) StreamMgr_nprint_output(streams, printer, "Result: %N := %N\n\n", K, V);
          store_environment(K, V);
        }
        StreamMgr_reset_indent_size(streams);
      }
      if (R != nullptr && verbose_ge(env, 0)) CheckRefinementDumper_print_footer(dumper);
    });
    destroy_subs();
    // Raised again only now, after the working copies have been destroyed.
    if (!step_ok) ErrorMgr_tarvo_exit(errors, 1);
  }

  // A leaf with an implementation model and a fault extension.
  if (!ZelkComponent_has_contract_refinement(C) && impl_map != nullptr) {
    if (verbose_ge(env, 0)) {
      StreamMgr_nprint_output(streams, printer, "Checking implementation \"%N\":\n", ZelkComponent_get_name(C));
    }
    auto model = (string_ptr)find_assoc(impl_map, ZelkComponent_get_name(C));
    // An implementation is analysed only with both a model registered for this component type and
    // a fault-extension file. Otherwise the leaf gets no entry, and its output port stays a basic
    // cause in the results.
    if (model != nullptr && fe_path != nullptr) {
      for (auto& [id, D] : leaf_dependencies(spec, C, UStringMgr_get_string_text(model), fe_path)) {
        node_ptr K = qualified(env, s, failure_port(env, id, ZELK_FAILURE_O));
        node_ptr V = ZelkFailuresUtil_expr_add_prefix(env, D, s, true);
        if (verbose_ge(env, 1)) StreamMgr_nprint_output(streams, printer, "Result: %N := %N\n", K, V);
        results->store(K, C, V);
      }
    }
    if (verbose_ge(env, 0)) StreamMgr_print_output(streams, "\n");
  }
  // Must come before the recursion: each sub-component sets and removes the same key, so after the
  // loop it would no longer be there to remove.
  TarvoEnv_remove_value(env, kCurrentComponent);
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(C)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr type = ZelkSpec_get_component(spec, cdr(sub));
    if (type == nullptr) continue;
    // The progress count is passed down and returned, so the percentages keep rising across the
    // whole tree. The path grows by the instance name, the car of the pair, while the component
    // was found through the type name in the cdr.
    b = ZelkSpec_compute_fault_tree_int(spec, type, nullptr, results, n, b, CompileFlatten_concat_contexts(env, s, car(sub)),
                                        cache, impl_map, fe_path, checker);
  }
  return b;
}

CheckRefinementResult_ptr ZelkFTA_generate_fault_tree(ZelkSpec_ptr spec, const char* contract_name, int algorithm,
                                                      int bound, int, const char* out_dir, ZelkOutputMgr_ptr manager,
                                                      FILE* mapping, const char* fe_path, const char* xml_path)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkComponent_ptr system = ZelkSpec_get_system_component(spec);
  Olist_ptr contracts = ZelkComponent_get_contract_list(system);
  if (Olist_is_empty(contracts)) {
    Zelk_warning_or_error_message(env, true, "ZELK Compute Fault Tree:\nsystem component has no contract refinement, exiting.");
    return nullptr;
  }
  ZelkContract_ptr selected = nullptr;
  if (contract_name != nullptr) {
    // The name is looked up in the system component only. An unknown one is reported and gives
    // null before any checker or dumper exists, so nothing has to be released.
    selected = ZelkComponent_get_contract(system, Zelk_atom(env, contract_name));
    if (selected == nullptr) {
      Zelk_warning_or_error_message(env, true, "ZELK Compute Fault Tree:\ncontract \"%s\" is not defined.", contract_name);
      return nullptr;
    }
  }
  RefinementChecker_ptr checker = RefinementChecker_create(spec);
  CheckRefinementResult_ptr result = CheckRefinementResult_create(spec);
  RefinementChecker_set_algorithm(checker, algorithm);
  RefinementChecker_set_bound(checker, bound);
  RefinementChecker_set_manager(checker, manager);
  CheckRefinementDumper_ptr dumper = CheckRefinementDumper_create(env, manager, result);
  RefinementChecker_set_dumper(checker, dumper);
  CheckRefinementDumper_begin(dumper);
  hash_ptr impl_map = nullptr;
  ZelkFtaResults results;
  ZelkFtaCache cache;
  // The walk overwrites this option for each obligation it solves. The value is saved here and put
  // back after the protected block on either outcome.
  const int saved_bound = get_bmc_pb_length(OptsHandler_of(env));
  Olist_ptr gates = nullptr;  // of the contract being printed (an unwritable file unwinds from there)
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (mapping != nullptr) impl_map = Zelk_read_component_impl_file(spec, mapping, true);
    // Counted before the walk because n is the total against which each progress line is measured.
    const int n = zelk_compute_PO_count(spec, system, nullptr, 0);
    ZelkSpec_compute_fault_tree_int(spec, system, selected, &results, n, 0, nullptr, &cache, impl_map, fe_path, checker);
    // With negative verbosity the block ends here: the dependencies have been computed, but no
    // tree is printed or generated.
    if (!verbose_ge(env, 0)) return;
    StreamMgr_reset_indent_size(streams);
    node_ptr sys = CompileFlatten_concat_contexts(env, nullptr, ZelkComponent_get_name(system));
    for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto c = (ZelkContract_ptr)Oiter_element(it);
      if (selected != nullptr && c != selected) continue;
      node_ptr T = qualified(env, sys, failure_port(env, ZelkContract_get_id(c), ZELK_FAILURE_O));
      StreamMgr_print_output(streams, "\n---------------------------\n");
      StreamMgr_nprint_output(streams, printer, "RESULTS FOR CONTRACT: %N\n\n", T);
      StreamMgr_print_output(streams, "\n---------------------------\n");
      StreamMgr_print_output(streams, "-- Failures Dependencies --\n");
      StreamMgr_print_output(streams, "---------------------------\n");
      // The start of the generated file names: the output directory, a slash, the printed top port
      // and a dash. The port name keeps the files of different contracts apart.
      const std::string prefix = std::string(out_dir) + "/" + printed(env, T) + "-";
      gates = Olist_create();
      ZelkFailuresUtil_print_hft(env, results, prefix.c_str(), T, xml_path == nullptr, gates);
      StreamMgr_print_output(streams, "\n---------------------------\n");
      StreamMgr_print_output(streams, "--     FT+ generation     --\n");
      StreamMgr_print_output(streams, "---------------------------\n");
      ZelkFailuresUtil_print_hft_ftplus(env, results, prefix.c_str(), T, gates, xml_path);
      StreamMgr_print_output(streams, "\n---------------------------\n");
      Olist_destroy(gates);
      // Cleared because the cleanup after the block destroys whatever list is still set. A list
      // left here would be destroyed twice.
      gates = nullptr;
    }
    StreamMgr_reset_indent_size(streams);
    StreamMgr_print_output(streams, "\n---------------------------\n");
    StreamMgr_print_output(streams, "--          END          --\n");
    StreamMgr_print_output(streams, "---------------------------\n\n");
  });
  set_bmc_pb_length(OptsHandler_of(env), saved_bound);
  if (gates != nullptr) Olist_destroy(gates);
  if (impl_map != nullptr) free_assoc(impl_map);
  // An error inside the walk skips the removal at the end of a component, so a key left behind is
  // taken out here.
  if (TarvoEnv_has_value(env, kCurrentComponent)) TarvoEnv_remove_value(env, kCurrentComponent);
  CheckRefinementDumper_end(dumper);
  // The checker goes before the dumper it refers to, and the dumper before the result it was
  // created on. The result survives on success and then belongs to the caller; on failure it is
  // destroyed before the error is raised again.
  RefinementChecker_destroy(checker);
  CheckRefinementDumper_destroy(dumper);
  if (!ok) {
    CheckRefinementResult_destroy(result);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  return result;
}
