/*
 * Generates monitor variables for the current task, namely history or future variables for fault
 * modes and guess variables for observations, and joins them to the environment's model. Each of
 * the three entry points creates symbol layers, builds the sections of a small module, flattens it
 * into a machine of its own, commits the layers to the encodings and merges that machine with the
 * existing ones. The static monitors record remembers which steps are done, so repeated calls for
 * further engines do just what is left. The task must be loaded before the first call, because the
 * module is built once and not again until Veltrum_monitors_quit.
 */
#include "rilm/core/sa/veltrum/VeltrumMonitors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// One family of monitors (history and future share one).
struct Family {
  // Holds the monitor variables that the flattened module declares.
  SymbLayer_ptr layer = nullptr;
  // Holds the variables that the conversion to a boolean machine introduces; made when an engine
  // first asks for it, so it can be null.
  SymbLayer_ptr det_layer = nullptr;
  bool layer_added = false;
  bool det_layer_added = false;
  // Guards the generation of names and sections. Running it twice would declare a second set of
  // variables for the same fault modes.
  bool hierarchy_created = false;
  bool committed_bdd = false;
  bool committed_bmc = false;
  bool committed_trux = false;
  bool sexp_merged = false;
  bool bdd_merged = false;
  bool bmc_merged = false;
  bool trux_merged = false;
  // The machine of the monitors alone. The merges work from it or from a copy, so it must stay
  // unchanged until Veltrum_monitors_quit destroys it.
  SexpFsm_ptr sexp = nullptr;
};

struct MonitorState {
  // One flag per engine kind; kind 3 (no engine) only merges the
  // expression-level machine.
  bool history_added[4] = {false, false, false, false};
  bool future_added[4] = {false, false, false, false};
  bool guess_added[4] = {false, false, false, false};
  Family h;
  Family g;
  SexpFsm_ptr history_merged_sexp = nullptr;
  BddFsm_ptr history_merged_bdd = nullptr;
  SexpFsm_ptr guess_merged_sexp = nullptr;
  BddFsm_ptr guess_merged_bdd = nullptr;
  // The counters are the numbers in the generated names and hold the last one used, so the first
  // name gets 1.
  int history_index = 0;
  int future_index = 0;
  int future_define_index = 0;
  int guess_index = 0;
};

MonitorState monitors;

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
UStringMgr_ptr strings_of(TarvoEnv_ptr env) { return (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR); }

// Copies the printer's text into a std::string and frees the original; a null result becomes an
// empty string.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

std::string true_text(TarvoEnv_ptr env) { return printed(env, ExprMgr_true(exprs_of(env))); }

node_ptr new_node(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes_of(env), type, l, r); }
node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }

// The identifier of a generated name (an atom of one component).
node_ptr name_node(TarvoEnv_ptr env, const char* text) { return find(env, DOT, nullptr, sym_intern(env, text)); }

// A name that the table does not declare, from a format with one counter.
template <typename Format>
std::string fresh_name(SymbTable_ptr st, TarvoEnv_ptr env, int* counter, Format format)
{
  // Raising the counter before each try keeps names distinct inside one module, where the table
  // cannot help because nothing is declared until the module is flattened. If number 1 is already
  // declared in the model, the loop goes on to 2. A name that does not fit the buffer stops the
  // program instead of being cut short.
  while (true) {
    ++*counter;
    char buf[1024];
    const int n = format(buf, sizeof buf, *counter);
    if (n < 0 || n >= (int)sizeof buf) UTILS_UNREACHABLE();
    if (!SymbTable_is_symbol_declared(st, name_node(env, buf))) return buf;
  }
}

// Does not return, so callers use their checked values afterwards without a further test.
[[noreturn]] void abort_processing(TarvoEnv_ptr env, const char* function)
{
  StreamMgr_print_error(StreamMgr_of(env), "%s: an error occured, aborting the processing\n", function);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The two layers have separate flags because they can come from different calls: engine 0 makes
// the monitor layer alone, and a later call for engine 1 adds the determinisation layer. The names
// given matter on the first call alone.
void create_layers(TarvoEnv_ptr env, Family& f, const char* name, const char* det_name, bool det)
{
  SymbTable_ptr st = st_of(env);
  if (!f.layer_added) {
    f.layer = SymbTable_create_layer(st, name, SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, name, "Model Class");
    TraceMgr_register_layer(TraceMgr_of(env), name);
    f.layer_added = true;
  }
  if (det && !f.det_layer_added) {
    f.det_layer = SymbTable_create_layer(st, det_name, SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, det_name, "Model Class");
    f.det_layer_added = true;
  }
}

// Flattens the module built from `sections` (a list of sections) into the
// family's layer and builds its expression-level machine. The module table
// keeps its own entry (the parameters and a copy of the section list, looked
// up by the interned name), so the generated MODULE and MODTYPE nodes go
// once the hierarchy is flattened.
void flatten_module(TarvoEnv_ptr env, Family& f, const char* module_name, node_ptr sections)
{
  // Null sections are allowed and give a module without variables, so a run without a task goes
  // through the same merges. The module has to be in the module table before
  // Compile_FlattenHierarchy is asked for it by name.
  node_ptr atom = sym_intern(env, module_name);
  node_ptr module = new_node(env, MODULE, new_node(env, MODTYPE, atom, nullptr), sections);
  CompileFlatten_hash_module(env, module);
  FlatHierarchy_ptr fh =
      Compile_FlattenHierarchy(env, st_of(env), f.layer, atom, nullptr, nullptr, false, true, nullptr);
  f.sexp = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  FlatHierarchy_destroy(fh);
  // The MODTYPE node is reached through the module node, so it is freed first.
  NodeMgr_free_node(nodes_of(env), car(module));
  NodeMgr_free_node(nodes_of(env), module);
  f.hierarchy_created = true;
}

// Does nothing for a layer that was not made, an encoding the environment lacks, or a layer
// already present. Callers can therefore list layers and encodings without testing, and repeat a
// call.
void commit(TarvoEnv_ptr env, const char* key, SymbLayer_ptr layer)
{
  if (layer == nullptr || !TarvoEnv_has_value(env, key)) return;
  auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
  const char* name = SymbLayer_get_name(layer);
  if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
}

// Replaces the environment's expression-level machine by its synchronous product with the
// monitors. The product is formed in a copy, since merge_bdd may still need f.sexp without the
// rest of the model. Without an existing machine the copy becomes the model.
void merge_sexp(TarvoEnv_ptr env, Family& f, SexpFsm_ptr* merged)
{
  if (f.sexp_merged) return;
  // Taken out of the environment before it is destroyed, so the environment does not hold a dead
  // machine.
  auto old = (SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM);
  SexpFsm_ptr product = SexpFsm_copy(f.sexp);
  if (old != nullptr) {
    SexpFsm_apply_synchronous_product(product, old);
    SexpFsm_destroy(old);
  }
  TarvoEnv_set_value(env, ENV_SEXP_FSM, product);
  *merged = product;
  f.sexp_merged = true;
}

// Same scheme for the BDD machine, except that the monitors' part is built from f.sexp. The BDD
// encoding must already hold the family's layer, which finish_family commits first.
void merge_bdd(TarvoEnv_ptr env, Family& f, BddFsm_ptr* merged)
{
  if (f.bdd_merged) return;
  auto old = (BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  // The monitors' machine is partitioned like the machine it joins.
  const TransType kind = old != nullptr ? GenericTrans_get_type(GENERIC_TRANS(BddFsm_get_trans(old)))
                                        : (TransType)get_partition_method(OptsHandler_of(env));
  BddFsm_ptr product = FsmBuilder_create_bdd_fsm(builder, enc, f.sexp, kind);
  if (old != nullptr) {
    BddFsm_apply_synchronous_product(product, old);
    BddFsm_destroy(old);
  }
  TarvoEnv_set_value(env, ENV_BDD_FSM, product);
  *merged = product;
  f.bdd_merged = true;
}

// Rebuilds the boolean and boolean-expression machines from the merged
// expression-level machine.
void merge_bmc(TarvoEnv_ptr env, Family& f)
{
  // Needs merge_sexp to have run: the machine read below is already the product, so the old
  // boolean machines are discarded instead of being multiplied.
  if (f.bmc_merged) return;
  if (auto m = (BoolSexpFsm_ptr)TarvoEnv_remove_value(env, ENV_BOOL_FSM)) BoolSexpFsm_destroy(m);
  if (auto m = (BeFsm_ptr)TarvoEnv_remove_value(env, ENV_BE_FSM)) BeFsm_destroy(m);
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  BoolSexpFsm_ptr bool_fsm = BoolSexpFsm_create_from_scalar_fsm(sexp, enc, f.det_layer);
  TarvoEnv_set_value(env, ENV_BOOL_FSM, bool_fsm);
  // Without a boolean-expression encoding, the boolean machine alone is rebuilt.
  if (TarvoEnv_has_value(env, ENV_BE_ENCODER)) {
    TarvoEnv_set_value(env, ENV_BE_FSM,
                       BeFsm_create_from_sexp_fsm((BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER), bool_fsm));
  }
  f.bmc_merged = true;
  // Set here as well, because the SMT engine has no merge step of its own; the entry points for
  // history and future variables test this flag before skipping their work.
  f.trux_merged = true;
}

// True when the SMT encoding holds the family's layers (or there is no SMT
// encoding to hold them).
bool trux_holds_layers(TarvoEnv_ptr env, const Family& f)
{
  if (!TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) return true;
  auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER);
  // A layer not made yet does not count as missing.
  for (SymbLayer_ptr layer : {f.layer, f.det_layer}) {
    if (layer != nullptr && !BaseEnc_layer_occurs(enc, SymbLayer_get_name(layer))) return false;
  }
  return true;
}

// Commits a family's layers to the SMT encoding: the monitor layer and its
// determinisation layer go first to the encodings the SMT encoding builds
// on (boolean, BDD, and the boolean-expression one when present).
// The commit flag alone is not trusted: the SAT engine's commit marks it
// without bringing the layers to the SMT encoding, and a family merged for
// the BDD and SAT engines is otherwise never committed for the SMT one
// (history variables for engine 0, then 1, then 2 left them unknown to the
// SMT encoding).
void commit_trux(TarvoEnv_ptr env, Family& f)
{
  // Repeating the loop is harmless when one of the two conditions fails, since commit passes over
  // layers that are already present.
  if (f.committed_trux && trux_holds_layers(env, f)) return;
  for (SymbLayer_ptr layer : {f.layer, f.det_layer}) {
    commit(env, ENV_BOOL_ENCODER, layer);
    commit(env, ENV_BDD_ENCODER, layer);
    commit(env, ENV_BE_ENCODER, layer);
    commit(env, ENV_TRUX_ENCODER, layer);
  }
  f.committed_trux = true;
}

enum class MonitorKind { History, Future, Guess };

// Commits and merges a family for an engine (history and future share it).
// The future monitors commit for the SAT engine on behalf of the SMT one
// too, and for the SMT engine only bring their determinisation layer to the
// boolean and BDD encodings; the guess variables need nothing more for the
// SMT engine.
void finish_family(TarvoEnv_ptr env, Family& f, int engine, SexpFsm_ptr* merged_sexp, BddFsm_ptr* merged_bdd,
                   MonitorKind kind)
{
  const bool future = kind == MonitorKind::Future;
  // Done for every engine, also for 2 and 3, because the boolean and BDD encodings are what the
  // other steps start from.
  if (!f.committed_bdd) {
    commit(env, ENV_BOOL_ENCODER, f.layer);
    commit(env, ENV_BDD_ENCODER, f.layer);
    f.committed_bdd = true;
  }
  // Comes before the switch because merge_bmc rebuilds from the merged expression-level machine.
  // For engine 3 this is the last step.
  merge_sexp(env, f, merged_sexp);
  switch (engine) {
    case 0: merge_bdd(env, f, merged_bdd); break;
    case 1:
      // The monitor layer is already in the boolean and BDD encodings, so it goes just to the
      // boolean-expression one, while the determinisation layer goes to all three, in the order in
      // which they build on each other.
      if (!f.committed_bmc) {
        commit(env, ENV_BE_ENCODER, f.layer);
        commit(env, ENV_BOOL_ENCODER, f.det_layer);
        commit(env, ENV_BDD_ENCODER, f.det_layer);
        commit(env, ENV_BE_ENCODER, f.det_layer);
        f.committed_bmc = true;
        if (future) f.committed_trux = true;
      }
      merge_bmc(env, f);
      break;
    case 2:
      if (future) {
        commit(env, ENV_BOOL_ENCODER, f.det_layer);
        commit(env, ENV_BDD_ENCODER, f.det_layer);
      } else if (kind == MonitorKind::History) {
        commit_trux(env, f);
      }
      break;
    default: break;
  }
}

// The fault variable of a fault mode resolved in the table, or none.
node_ptr resolve_fault_variable(TarvoEnv_ptr env, const char* name)
{
  // Reads the text as an identifier and resolves it without a context, that is, from the top
  // level. The parser wraps the expression in a node, hence the car below. The resolved name need
  // not exist, so callers check that it is declared. History variable names from the task file are
  // resolved here too.
  node_ptr parsed = nullptr;
  if (Parser_ReadIdentifierExprFromString(env, name, &parsed) != 0 || parsed == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "\nError: Parsing of fault variable failed: \"%s\"\n", name);
    abort_processing(env, "Veltrum_add_history_vars");
  }
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st_of(env), car(parsed), nullptr);
  return ResolveSymbol_get_resolved_name(rs);
}

bool depends_on_inputs(SymbTable_ptr st, node_ptr expr)
{
  // Collects the variables the expression depends on, and one input variable among them is enough.
  // history_sections uses the answer to choose between two forms of assignment.
  Set_t deps = Formula_GetDependencies(st, expr, nullptr);
  bool input = false;
  for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    input = input || SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, it));
  }
  Set_ReleaseSet(deps);
  return input;
}

node_ptr boolean_type(TarvoEnv_ptr env) { return find(env, BOOLEAN, nullptr, nullptr); }

// Sections of the history module; fills the task's history entries.
node_ptr history_sections(TarvoEnv_ptr env, VeltrumTaskInfo_ptr task)
{
  // Goes through the fault modes, checks each against the model, and either adopts the history
  // variable named in the file or generates one that becomes TRUE with the fault and stays TRUE.
  // Both paths fill fm_by_history, the index behind the history queries in Veltrum.cpp. Problems
  // end the program, so no half-built module reaches the flattener.
  SymbTable_ptr st = st_of(env);
  ExprMgr_ptr x = exprs_of(env);
  node_ptr decls = nullptr;
  node_ptr assigns = nullptr;
  for (VeltrumFmStruct* fm : task->fm_list) {
    const char* name = UStringMgr_get_string_text(fm->name);
    // The latching below takes TRUE as the faulty value, so a fault variable with another nominal
    // value cannot be monitored.
    if (fm->nominal_value == nullptr || strcmp(fm->nominal_value, "FALSE") != 0) {
      StreamMgr_print_error(StreamMgr_of(env), "\nError: fault variable \"%s\" must have a FALSE default value\n", name);
      abort_processing(env, "Veltrum_add_history_vars");
    }
    // Stays null for an empty name. That case must bring its own history variable, so it leaves
    // the loop at the continue below before f is used.
    node_ptr f = nullptr;
    bool input = true;
    if (name[0] != '\0') {
      f = resolve_fault_variable(env, name);
      if (!SymbTable_is_symbol_declared(st, f)) {
        StreamMgr_print_error(StreamMgr_of(env), "\nError: Fault variable not found: \"%s\"\n", name);
        abort_processing(env, "Veltrum_add_history_vars");
      }
      // A variable's declared type, or the type of a define's body.
      SymbType_ptr t = SymbTable_is_symbol_var(st, f)
                           ? SymbTable_get_var_type(st, f)
                           : TypeChecker_get_expression_type(SymbTable_get_type_checker(st), f, nullptr);
      const bool boolean = t != nullptr && SymbType_is_boolean(t);
      if (!boolean) {
        StreamMgr_print_error(StreamMgr_of(env), "Error: Fault variable is not boolean: %s\n", name);
        abort_processing(env, "Veltrum_add_history_vars");
      }
      input = depends_on_inputs(st, f);
    } else if (fm->history.size() != 1) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "\nError: If the fault variable is empty a history variable must be specified\n");
      abort_processing(env, "Veltrum_add_history_vars");
    }
    // A variable from the file already exists in the model and is updated there. It is checked to
    // be a boolean state variable and indexed, with no declaration or assignment added.
    if (!fm->history.empty()) {
      const char* hname = UStringMgr_get_string_text(fm->history.front()->history);
      node_ptr h = resolve_fault_variable(env, hname);
      if (!SymbTable_is_symbol_declared(st, h)) {
        StreamMgr_print_error(StreamMgr_of(env), "History variable not found: %s\n", hname);
        abort_processing(env, "Veltrum_add_history_vars");
      }
      if (!SymbTable_is_symbol_state_var(st, h) || !SymbTable_is_symbol_bool_var(st, h)) {
        StreamMgr_print_error(StreamMgr_of(env), "History variable not a state boolean var: %s\n", hname);
        abort_processing(env, "Veltrum_add_history_vars");
      }
      task->fm_by_history[fm->history.front()->history] = fm->name;
      continue;
    }
    // A fault named fail, as the first one, gets _hist_var_1_fail_TRUE where the printer writes
    // the true constant as TRUE.
    string_ptr hs = generate_fresh_history_name(env, st, name, true_text(env).c_str());
    node_ptr h = name_node(env, UStringMgr_get_string_text(hs));
    auto entry = new VeltrumHistoryEntry;
    entry->value = strdup(true_text(env).c_str());
    entry->history = hs;
    fm->history.push_back(entry);
    task->fm_by_history[hs] = fm->name;
    decls = NodeMgr_cons(nodes_of(env), new_node(env, COLON, h, boolean_type(env)), decls);
    // A fault on state variables is known in the initial state, so the monitor starts with its
    // value and then follows its next value: f = 0, 1, 0 gives h = 0, 1, 1. A fault that depends
    // on inputs belongs to the step, so h starts FALSE and takes the current value: f = 0, 1, 0
    // gives h = 0, 0, 1 and stays 1 afterwards.
    node_ptr init_value = input ? ExprMgr_false(x) : f;
    node_ptr step = input ? f : new_node(env, NEXT, f, nullptr);
    // Once h is TRUE the first branch keeps it TRUE whatever the fault does later.
    node_ptr next_value = new_node(env, IFTHENELSE, new_node(env, COLON, h, ExprMgr_true(x)), step);
    node_ptr a1 = new_node(env, EQDEF, new_node(env, SMALLINIT, h, nullptr), init_value);
    node_ptr a2 = new_node(env, EQDEF, new_node(env, NEXT, h, nullptr), next_value);
    assigns = assigns == nullptr ? new_node(env, AND, a1, a2) : new_node(env, AND, assigns, new_node(env, AND, a1, a2));
  }
  // Stays null when the file names a history variable for every fault mode, or when there are
  // none.
  node_ptr sections = nullptr;
  if (decls != nullptr) sections = NodeMgr_cons(nodes_of(env), new_node(env, VAR, decls, nullptr), sections);
  if (assigns != nullptr) sections = NodeMgr_cons(nodes_of(env), new_node(env, ASSIGN, assigns, nullptr), sections);
  return sections;
}

// The symbol whose printed name is `name`: defines first, then variables.
node_ptr symbol_by_printed_name(TarvoEnv_ptr env, const char* name)
{
  // Compares printed text, so the name in the task file must be spelled exactly as the printer
  // writes the symbol. Symbols are printed one by one until a match, so a lookup can cost a pass
  // over the whole table.
  SymbTable_ptr st = st_of(env);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_DEFINE)
  {
    node_ptr s = SymbTable_iter_get_symbol(st, &it);
    if (printed(env, s) == name) return s;
  }
  SYMB_TABLE_FOREACH(st, it, STT_VAR)
  {
    node_ptr s = SymbTable_iter_get_symbol(st, &it);
    if (printed(env, s) == name) return s;
  }
  return nullptr;
}

node_ptr future_sections(TarvoEnv_ptr env, VeltrumTaskInfo_ptr task)
{
  SymbTable_ptr st = st_of(env);
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr decls = nullptr;
  node_ptr trans = nullptr;
  node_ptr defines = nullptr;
  const std::string t = true_text(env);
  for (VeltrumFmStruct* fm : task->fm_list) {
    const char* name = UStringMgr_get_string_text(fm->name);
    node_ptr f = symbol_by_printed_name(env, name);
    if (f == nullptr) StreamMgr_print_output(StreamMgr_of(env), "WARNING (fault variable not found): %s\n", name);
    char* plain = string_replace_dot(name);
    const std::string future = fresh_name(st, env, &monitors.future_index, [&](char* b, size_t n, int k) {
      return snprintf(b, n, "%s_%d_%s_%s_%s", "_hist_var", k, plain, t.c_str(), "Future_FM");
    });
    const std::string define = fresh_name(st, env, &monitors.future_define_index, [&](char* b, size_t n, int k) {
      return snprintf(b, n, "%s_%d_%s_%s_%s", "_def_future", k, plain, t.c_str(), "Future_FM");
    });
    // Carries no counter, so its name can be predicted from the fault mode; that is why it is
    // tested against the table below.
    const std::string failure = std::string("_def_failure_") + plain;
    free(plain);
    string_ptr is = UStringMgr_find_string(strings_of(env), future.c_str());
    auto entry = new VeltrumHistoryEntry;
    entry->value = strdup(t.c_str());
    entry->history = is;
    // The new entry goes in before the loop over fm->history, so the constraints cover it together
    // with an entry from the file.
    fm->history.push_back(entry);
    task->fm_by_history[is] = fm->name;
    node_ptr I = name_node(env, future.c_str());
    decls = NodeMgr_cons(nodes, new_node(env, COLON, I, boolean_type(env)), decls);
    // Without a fault variable the prediction follows nothing: FALSE.
    node_ptr fv = f != nullptr ? f : ExprMgr_false(x);
    bool defined = false;
    for (VeltrumHistoryEntry* e : fm->history) {
      node_ptr J = name_node(env, UStringMgr_get_string_text(e->history));
      node_ptr next_j = new_node(env, NEXT, J, nullptr);
      // Together the two implications make J now equal to J next or the fault now. Take a fault of
      // 0, 1, 0 with J FALSE in the last state: the middle state gets the fault's value, TRUE, and
      // the first gets TRUE because its successor is TRUE, so J runs 1, 1, 0.
      node_ptr c1 = new_node(env, IMPLIES, new_node(env, EQUAL, next_j, ExprMgr_true(x)), new_node(env, EQUAL, J, ExprMgr_true(x)));
      node_ptr c2 = new_node(env, IMPLIES, new_node(env, EQUAL, next_j, ExprMgr_false(x)), new_node(env, EQUAL, J, fv));
      node_ptr c = new_node(env, AND, c1, c2);
      trans = trans == nullptr ? c : new_node(env, AND, trans, c);
      // The two defines are declared once per fault mode.
      if (!defined) {
        // The constraints leave J free in the last state of a trace, as it has no successor. This
        // define holds where J equals the fault; in a trace that ends in such a state, J is TRUE
        // exactly up to the last occurrence of the fault.
        defines = NodeMgr_cons(nodes, new_node(env, EQDEF, name_node(env, define.c_str()), new_node(env, EQUAL, J, fv)),
                               defines);
        if (!SymbTable_is_symbol_declared(st, name_node(env, failure.c_str()))) {
          defines = NodeMgr_cons(nodes, new_node(env, EQDEF, name_node(env, failure.c_str()), fv), defines);
        }
        defined = true;
      }
    }
  }
  node_ptr sections = nullptr;
  if (decls != nullptr) sections = NodeMgr_cons(nodes, new_node(env, VAR, decls, nullptr), sections);
  if (trans != nullptr) sections = NodeMgr_cons(nodes, new_node(env, TRANS, trans, nullptr), sections);
  if (defines != nullptr) sections = NodeMgr_cons(nodes, new_node(env, DEFINE, defines, nullptr), sections);
  return sections;
}

}  // namespace

// Returns the name interned, ready to serve as a key of fm_by_history, but does not declare it.
// The counter is shared by all callers, so two calls in a row give different names even for the
// same fault mode.
string_ptr generate_fresh_history_name(TarvoEnv_ptr env, SymbTable_ptr st, const char* fm, const char* value)
{
  char* plain = string_replace_dot(fm);
  const std::string name = fresh_name(st, env, &monitors.history_index, [&](char* b, size_t n, int k) {
    return snprintf(b, n, "%s_%d_%s_%s", "_hist_var", k, plain, value);
  });
  free(plain);
  return UStringMgr_find_string(strings_of(env), name.c_str());
}

// Engines are numbered 0 for BDD, 1 for SAT, 2 for SMT and 3 for none; other numbers answer false.
bool Veltrum_history_vars_added(int engine) { return engine >= 0 && engine < 4 && monitors.history_added[engine]; }
bool Veltrum_future_vars_added(int engine) { return engine >= 0 && engine < 4 && monitors.future_added[engine]; }
bool Veltrum_guess_vars_added(int engine) { return engine >= 0 && engine < 4 && monitors.guess_added[engine]; }

void Veltrum_add_history_vars(TarvoEnv_ptr env, int engine)
{
  Family& f = monitors.h;
  // After engines 0 and 1 the three merge flags are set, although the SMT encoding may not hold
  // the layers yet. The second condition lets a call for engine 2 in again to commit them.
  if (!(f.bdd_merged && f.bmc_merged && f.trux_merged) || (engine == 2 && !trux_holds_layers(env, f))) {
    create_layers(env, f, "_HISTORY_LAYER_", "_DET_HISTORY_LAYER_", engine == 1 || engine == 2);
    if (!f.hierarchy_created) {
      VeltrumTaskInfo_ptr task = Veltrum_task_info;
      node_ptr sections = task != nullptr ? history_sections(env, task) : nullptr;
      flatten_module(env, f, " HISTORY MODULE ", sections);
    }
    finish_family(env, f, engine, &monitors.history_merged_sexp, &monitors.history_merged_bdd, MonitorKind::History);
  }
  // Set also when the block above had nothing left to do, or when no task is loaded.
  if (engine >= 0 && engine < 4) monitors.history_added[engine] = true;
}

void Veltrum_add_future_vars(TarvoEnv_ptr env, int engine)
{
  // Uses the same family as the history variables, so whichever kind is added first decides which
  // module and layers exist. A later call for the other kind finds hierarchy_created set and goes
  // on to commit and merge what is there.
  Family& f = monitors.h;
  if (!(f.bdd_merged && f.bmc_merged && f.trux_merged)) {
    create_layers(env, f, "_FUTURE_LAYER_", "_DET_FUTURE_LAYER_", engine == 1 || engine == 2);
    if (!f.hierarchy_created) {
      VeltrumTaskInfo_ptr task = Veltrum_task_info;
      node_ptr sections = task != nullptr ? future_sections(env, task) : nullptr;
      flatten_module(env, f, " FUTURE MODULE ", sections);
    }
    finish_family(env, f, engine, &monitors.history_merged_sexp, &monitors.history_merged_bdd, MonitorKind::Future);
  }
  if (engine >= 0 && engine < 4) monitors.future_added[engine] = true;
}

void Veltrum_add_guess_vars(TarvoEnv_ptr env, int engine)
{
  Family& f = monitors.g;
  // trux_merged is not asked for, because guess variables need no step for the SMT engine; the
  // determinisation layer is likewise made for engine 1 alone.
  if (!(f.bdd_merged && f.bmc_merged)) {
    create_layers(env, f, "_GUESS_LAYER_", "_DET_GUESS_LAYER_", engine == 1);
    if (!f.hierarchy_created) {
      VeltrumTaskInfo_ptr task = Veltrum_task_info;
      node_ptr decls = nullptr;
      if (task != nullptr) {
        for (VeltrumObs* o : task->obs_list) {
          char* plain = string_replace_dot(o->name);
          const std::string g = fresh_name(st_of(env), env, &monitors.guess_index, [&](char* b, size_t n, int k) {
            return snprintf(b, n, "%s_%d_%s", "_guess_var", k, plain);
          });
          free(plain);
          free(o->guess_var);
          // The chosen name is stored with the observation, which is how other code can find the
          // variable that belongs to it. The task frees the copy.
          o->guess_var = strdup(g.c_str());
          decls = NodeMgr_cons(nodes_of(env), new_node(env, COLON, name_node(env, g.c_str()), boolean_type(env)), decls);
        }
      }
      node_ptr sections =
          decls != nullptr ? NodeMgr_cons(nodes_of(env), new_node(env, FROZENVAR, decls, nullptr), nullptr) : nullptr;
      flatten_module(env, f, " GUESS MODULE ", sections);
    }
    finish_family(env, f, engine, &monitors.guess_merged_sexp, &monitors.guess_merged_bdd, MonitorKind::Guess);
  }
  if (engine >= 0 && engine < 4) monitors.guess_added[engine] = true;
}

// Destroys the two private machines and forgets which steps were done, so the next call builds new
// modules. Layers and merged machines in the environment are left as they are.
void Veltrum_monitors_quit()
{
  if (monitors.h.sexp != nullptr) SexpFsm_destroy(monitors.h.sexp);
  if (monitors.g.sexp != nullptr) SexpFsm_destroy(monitors.g.sexp);
  // The two future counters survive the reset: after three future variables the next name carries
  // number 4. The history and guess counters start again and rely on fresh_name to pass over names
  // still declared.
  const int future = monitors.future_index;
  const int future_define = monitors.future_define_index;
  monitors = MonitorState();
  monitors.future_index = future;
  monitors.future_define_index = future_define;
}
