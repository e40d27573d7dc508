/*
 * Turns fault configurations into fault trees and collects the failure variables of a model. The
 * two tree builders take one configuration at a time, a BDD state or an implicant, gather its
 * basic events under a numbered gate, and pass the gates to a shared step that builds the top
 * event. Printed variable names are the keys into the task information, which yields the fault
 * mode, the event number and the nominal value. The list functions pick variables with a
 * predicate; the two time-step functions use them to find the failure variables and translate
 * these into solver literals or terms.
 */
#include "rilm/core/sa/ft/ftBuild.h"
#include "kavri/core/parvend/enc/TruxEnc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of_enc(BddEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char buf[1024] = "";
  my_sprint_node(env, buf, 1023, n);
  return buf;
}

string_ptr interned(VeltrumTaskInfo* task, TarvoEnv_ptr env, node_ptr n)
{
  return Veltrum_intern(task, printed(env, n).c_str());
}

// The value of a variable in a state: its ADD restricted by the state.
node_ptr value_in_state(BddEnc_ptr enc, node_ptr v, bdd_handle state)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  add_handle a = BddEnc_expr_to_add(enc, v, nullptr);
  add_handle s = bdd_to_add(dd, state);
  // Restricting the variable's diagram to the state leaves the value the variable has there, so
  // `state` has to fix the variable: a set of states that disagree on it has no single value to
  // read. The three diagrams are temporaries and are released before the return.
  add_handle r = add_if_then(dd, s, a);
  node_ptr value = add_value(dd, r);
  add_free(dd, r);
  add_free(dd, s);
  add_free(dd, a);
  return value;
}

// Three outcomes: a configuration without faults means the top event can happen unaided, shown by
// a true leaf under a NULL gate; otherwise the configurations are alternatives under an OR gate;
// with no configuration at all the event cannot happen, shown by a false leaf under a NULL gate.
// `gates` becomes the child list of the result, so the caller must not free it.
FaultTree_ptr make_top(TarvoEnv_ptr env, FaultTreeList_ptr gates, bool without_faults, node_ptr tle)
{
  const std::string desc = printed(env, tle);
  if (without_faults) {
    ft_list_cons(ft_make_true_leaf(env), gates);
    return ft_make_ng(env, "Top_Level_Event", desc.c_str(), gates);
  }
  if (!ft_list_is_empty(gates)) return ft_make_or(env, "Top_Level_Event", desc.c_str(), gates);
  ft_list_cons(ft_make_false_leaf(env), gates);
  return ft_make_ng(env, "Top_Level_Event", desc.c_str(), gates);
}

// An AND gate is used from two events up; a single event goes under a NULL gate. With k = 3,
// events E1 and E2 give an AND gate `fault_cfg_3`, and E1 alone gives a NULL gate of that name.
// Callers handle an empty list before coming here.
FaultTree_ptr make_config_gate(TarvoEnv_ptr env, FaultTreeList_ptr events, int k)
{
  char name[FT_TEXT_SIZE];
  SA_BUFFER_PRINTF(name, sizeof name, "fault_cfg_%d", k);
  if (ft_list_get_size(events) >= 2) return ft_make_and(env, name, "", events);
  return ft_make_ng(env, name, "", events);
}

// The basic event of an active fault, under a NULL gate naming its common
// cause when its fault mode has one.
FaultTree_ptr fault_event(VeltrumTaskInfo* task, TarvoEnv_ptr env, node_ptr v, node_ptr value)
{
  string_ptr h = interned(task, env, v);
  string_ptr mode = Veltrum_get_name_from_history(task, h);
  const int n = Veltrum_get_number_from_history(task, h);
  char name[FT_TEXT_SIZE];
  SA_BUFFER_PRINTF(name, sizeof name, "E%d", n);
  const std::string vtext = printed(env, v), valtext = printed(env, value);
  VeltrumCcInfo* cc = Veltrum_get_ccinfo_from_fm(task, mode);
  if (cc != nullptr) {
    // The counter tells apart the gates made for one fault in several configurations. If fault 4
    // is met twice and the counter yields 7 and then 8, the gates are `E4_7` and `E4_8`, while the
    // leaf below is `E4` both times, so it still counts as the same basic event.
    const int e = Veltrum_increment_cc_event_counter(task);
    char gname[FT_TEXT_SIZE], gdesc[FT_TEXT_SIZE];
    SA_BUFFER_PRINTF(gname, sizeof gname, "E%d_%d", n, e);
    SA_BUFFER_PRINTF(gdesc, sizeof gdesc, "Fail due to CC: %s", UStringMgr_get_string_text(cc->name));
    // The names of the cause's entries joined by ", " go through one
    // buffer: a list that does not fit ends the program as an overflow.
    std::string joined;
    for (size_t i = 0; i < cc->modes.size(); ++i) {
      if (i > 0) joined += ", ";
      joined += UStringMgr_get_string_text(cc->modes[i]->name);
    }
    char members[FT_TEXT_SIZE];
    SA_BUFFER_PRINTF(members, sizeof members, "%s", joined.c_str());
    FaultTreeList_ptr l = ft_list_init();
    ft_list_cons(ft_make_leaf(env, name, members, vtext.c_str(), valtext.c_str()), l);
    return ft_make_ng(env, gname, gdesc, l);
  }
  FaultTree_ptr e =
      ft_make_leaf(env, name, mode != nullptr ? UStringMgr_get_string_text(mode) : "", vtext.c_str(), valtext.c_str());
  // Setting a probability is what makes the event latent, so the call is made for latent faults
  // alone. Events with a common cause have already returned above.
  if (Veltrum_is_fault_latent(task, h)) ft_set_latent_prob(e, Veltrum_get_latent_probability(task, h));
  return e;
}

}  // namespace

// Builds one gate per state from the failure variables that are active in it. The filter
// `is_failure_var` reads the global `Veltrum_task_info` while names and numbers come from `task`,
// so both must describe the same model.
void ArrayOfStates2FaultTree(VeltrumTaskInfo* task, BddEnc_ptr enc, bdd_handle* states, int count, node_ptr vars,
                             FaultTree_ptr* result, node_ptr tle)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  FaultTreeList_ptr gates = ft_list_init();
  bool without_faults = false;
  int k = 1;
  for (int i = 0; i < count; ++i) {
    FaultTreeList_ptr events = ft_list_init();
    for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
      node_ptr v = car(l);
      node_ptr value = value_in_state(enc, v, states[i]);
      // Defines are skipped because their value follows from other variables and is not an event
      // of its own.
      if (!is_failure_var(env, printed(env, v).c_str()) || SymbTable_is_symbol_define(st, v)) continue;
      // The value is compared as text. FALSE means the fault is not active; whatever else the
      // variable holds counts as active and is kept as the value of the leaf.
      if (printed(env, value) == "FALSE") continue;
      ft_list_cons(fault_event(task, env, v, value), events);
    }
    // One state without active faults is enough to set the flag for the whole tree. No gate takes
    // over the event list here, so it is freed, and `k` does not advance: if the second of three
    // states has no fault, the gates are still `fault_cfg_1` and `fault_cfg_2`.
    if (vars == nullptr || ft_list_is_empty(events)) {
      without_faults = true;
      ft_list_free(events);
      continue;
    }
    ft_list_cons(make_config_gate(env, events, k++), gates);
  }
  *result = make_top(env, gates, without_faults, tle);
}

// Works like the state version but on partial assignments: an implicant may say nothing about a
// variable, and a FALSE literal is a condition of its own rather than an absent fault. Leaves are
// made directly, without common-cause gates or latent probabilities.
void PrimesSet2FaultTree(VeltrumTaskInfo* task, BddEnc_ptr enc, Set_t implicants, node_ptr vars,
                         FaultTree_ptr* result, node_ptr tle)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  FaultTreeList_ptr gates = ft_list_init();
  bool without_faults = false;
  int k = 1;
  for (Set_Iterator_t it = Set_GetFirstIter(implicants); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto imp = (node_ptr)Set_GetMember(implicants, it);
    FaultTreeList_ptr events = ft_list_init();
    for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
      node_ptr v = car(l);
      node_ptr x = nullptr;
      // A result of 0 means the implicant does not constrain the variable, so it yields no event.
      if (retrieve_var_value(v, imp, &x) == 0) continue;
      string_ptr h = interned(task, env, v);
      const bool negative = ExprMgr_is_false(exprs, x);
      char name[FT_TEXT_SIZE], desc[FT_TEXT_SIZE];
      // A negative literal is marked in both the name and the description, which keeps it distinct
      // from the positive event. For fault number 4, a FALSE literal gives `NOT E4` and another
      // value gives `E4`.
      SA_BUFFER_PRINTF(name, sizeof name, "%sE%d", negative ? "NOT " : "", Veltrum_get_number_from_history(task, h));
      string_ptr mode = Veltrum_get_name_from_history(task, h);
      SA_BUFFER_PRINTF(desc, sizeof desc, "%s%s", negative ? "NOT " : "",
                       mode != nullptr ? UStringMgr_get_string_text(mode) : "");
      ft_list_cons(ft_make_leaf(env, name, desc, printed(env, v).c_str(), printed(env, x).c_str()), events);
    }
    if (vars == nullptr || ft_list_is_empty(events)) {
      without_faults = true;
      ft_list_free(events);
      continue;
    }
    ft_list_cons(make_config_gate(env, events, k++), gates);
  }
  *result = make_top(env, gates, without_faults, tle);
}

/* -------------------------------------------------------- classification */

bool is_failure_var(TarvoEnv_ptr, const char* name)
{
  // Without task information no name is a failure variable, so the variable lists built with this
  // predicate come out empty instead of failing. With it, the test is whether the name has a
  // recorded nominal value.
  if (Veltrum_task_info == nullptr) return false;
  return Veltrum_get_nominal_value_from_history(Veltrum_task_info, Veltrum_intern(Veltrum_task_info, name)) != nullptr;
}

bool is_fault_var(TarvoEnv_ptr, const char* name)
{
  if (Veltrum_task_info == nullptr) return false;
  return Veltrum_get_fm_struct_from_fm(Veltrum_task_info, Veltrum_intern(Veltrum_task_info, name)) != nullptr;
}

// A plain substring test: the marker may stand anywhere in the name, and the task information is
// not consulted. The next predicate works the same way with its own marker.
bool is_future_failure_var(TarvoEnv_ptr, const char* name) { return strstr(name, "_def_failure") != nullptr; }

bool is_define_future_failure_var(TarvoEnv_ptr, const char* name) { return strstr(name, "_def_future") != nullptr; }

/* --------------------------------------------------------- variable lists */

namespace {

// Appends in place by relinking the last cell, so the list's cells must not be shared with another
// list. The caller has to keep the returned head, since the first append creates it. Each call
// walks the whole list, and duplicates are not filtered out.
node_ptr append_to(TarvoEnv_ptr env, node_ptr list, node_ptr elem)
{
  node_ptr cell = NodeMgr_cons(nodes_of(env), elem, nullptr);
  if (list == nullptr) return cell;
  node_ptr l = list;
  while (cdr(l) != nullptr) l = cdr(l);
  setcdr(l, cell);
  return list;
}

bool accepts(TarvoEnv_ptr env, SaFaultPredicate pred, node_ptr id)
{
  return pred(env, printed(env, id).c_str());
}

}  // namespace

// Walks the expression with an explicit stack, so deep formulas do not exhaust the call stack. A
// variable is recognised as a whole DOT name; bare atoms are passed over. A name that occurs twice
// is listed twice: `m.a & (m.b | m.a)` gives m.a, m.b, m.a when the predicate accepts them.
node_ptr ComputeVariableListExpr(TarvoEnv_ptr env, node_ptr expr, SaFaultPredicate pred, node_ptr list)
{
  std::vector<node_ptr> stack;
  if (expr != nullptr) stack.push_back(expr);
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const int t = node_get_type(n);
    if (t == DOT) {
      if (accepts(env, pred, n)) list = append_to(env, list, n);
      continue;
    }
    if (t == ATOM || t == NUMBER || node_is_leaf(n)) continue;
    // The right child is pushed first so that the left one is popped first, which keeps the result
    // in left-to-right order.
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return list;
}

node_ptr ComputeVariableListEnv(TarvoEnv_ptr env, SaFaultPredicate pred, node_ptr list)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr chain = nullptr;
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (SymbKindMask mask : {(SymbKindMask)STT_STATE_FROZEN_VAR, (SymbKindMask)STT_INPUT_VAR}) {
    for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, layers, i));
      if (layer == nullptr) continue;
      SymbLayerIter it;
      for (SymbLayer_gen_iter(layer, &it, mask); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
        // Consing at the front reverses the order of visit. State variables s1, s2 followed by
        // input i1 give the chain i1, s2, s1, and the accepted names are appended to the result in
        // that order.
        chain = NodeMgr_cons(nodes, SymbLayer_iter_get_symbol(layer, &it), chain);
      }
    }
  }
  if (chain == nullptr) return list != nullptr ? list : nullptr;
  for (node_ptr l = chain; l != nullptr; l = cdr(l)) {
    if (accepts(env, pred, car(l))) list = append_to(env, list, car(l));
  }
  // Only the scratch cells go; the result has cells of its own, made by `append_to`.
  free_list(nodes, chain);
  return list;
}

// Adds the accepted variables to the front of `*list`, which the caller must have initialised, and
// returns how many were added, not the list's length. With `cubes` both output pointers are
// required and the caller owns the two cubes; without it they may be null and are otherwise set to
// null.
int ComputeVariableListBdd(BddEnc_ptr enc, SaFaultPredicate pred, node_ptr* list, bdd_handle* selected,
                           bdd_handle* rest, bool cubes)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  NodeMgr_ptr nodes = nodes_of(env);
  int count = 0;
  bdd_handle sel = cubes ? bdd_true(dd) : nullptr;
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (SymbKindMask mask : {(SymbKindMask)STT_STATE_FROZEN_VAR, (SymbKindMask)STT_INPUT_VAR}) {
    for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, layers, i));
      if (layer == nullptr) continue;
      SymbLayerIter it;
      for (SymbLayer_gen_iter(layer, &it, mask); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
        node_ptr v = SymbLayer_iter_get_symbol(layer, &it);
        if (!accepts(env, pred, v)) continue;
        *list = NodeMgr_cons(nodes, v, *list);
        ++count;
        if (cubes) {
          add_handle a = BddEnc_expr_to_add(enc, v, nullptr);
          // The support is the cube of the boolean variables that encode `v`, so a variable with
          // several bits contributes all of them. Starting from true, the empty cube, `sel` stays
          // valid when nothing is accepted, and `rest` is then the full cube.
          add_handle s = add_support(dd, a);
          bdd_handle b = add_to_bdd(dd, s);
          bdd_and_accumulate(dd, &sel, b);
          bdd_free(dd, b);
          add_free(dd, s);
          add_free(dd, a);
        }
      }
    }
  }
  if (cubes) {
    bdd_handle sf = BddEnc_get_state_frozen_vars_cube(enc);
    bdd_handle in = BddEnc_get_input_vars_cube(enc);
    bdd_handle all = bdd_and(dd, sf, in);
    *rest = bdd_cube_diff(dd, all, sel);
    *selected = sel;
    bdd_free(dd, all);
    bdd_free(dd, in);
    bdd_free(dd, sf);
  } else {
    if (selected != nullptr) *selected = nullptr;
    if (rest != nullptr) *rest = nullptr;
  }
  return count;
}

// Builds the condition that the variables of the cube are all FALSE; a cube over f1 and f2 gives
// f1 = FALSE and f2 = FALSE. The cube must be positive, because the walk follows then-branches
// down to the leaf. The constant true cube gives true. The caller frees the result.
bdd_handle get_bdd_not_failed_from_cube(BddEnc_ptr enc, bdd_handle cube)
{
  TarvoEnv_ptr env = env_of_enc(enc);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  bdd_handle r = bdd_true(dd);
  add_handle false_add = BddEnc_expr_to_add(enc, ExprMgr_false(exprs), nullptr);
  for (bdd_handle c = cube; !bdd_isleaf(c); c = bdd_then(dd, c)) {
    node_ptr name = BddEnc_get_var_name_from_index(enc, bdd_index(dd, c));
    add_handle a = BddEnc_expr_to_add(enc, name, nullptr);
    add_handle eq = add_apply(dd, node_equal, a, false_add);
    bdd_handle b = add_to_bdd(dd, eq);
    bdd_and_accumulate(dd, &r, b);
    bdd_free(dd, b);
    add_free(dd, eq);
    add_free(dd, a);
  }
  add_free(dd, false_add);
  return r;
}

// Rewrites a configuration over history variables into one over fault modes, and accepts just
// TRUE, conjunctions and equalities. The right side of an equality is not read: the value is
// looked up from the history variable on the left. `Veltrum_task_info` must be set before an
// equality is reached.
node_ptr fault_config_map_history(TarvoEnv_ptr env, node_ptr tree)
{
  ExprMgr_ptr exprs = exprs_of(env);
  switch (node_get_type(tree)) {
    case TRUEEXP: return tree;
    case AND:
      return ExprMgr_and(exprs, fault_config_map_history(env, car(tree)), fault_config_map_history(env, cdr(tree)));
    case EQUAL: {
      VeltrumTaskInfo* task = Veltrum_task_info;
      string_ptr h = Veltrum_intern(task, printed(env, car(tree)).c_str());
      string_ptr name = Veltrum_get_name_from_history(task, h);
      const char* value = Veltrum_get_value_from_history(task, h);
      node_ptr id = get_var_from_string(env, name != nullptr ? UStringMgr_get_string_text(name) : "");
      NodeMgr_ptr nodes = nodes_of(env);
      return NodeMgr_find_node(nodes, EQUAL, id, sym_intern(env, value != nullptr ? value : ""));
    }
    default: UTILS_UNREACHABLE();
  }
}

/* ------------------------------------------------------- preferred vars */

Olist_ptr get_preferred_variables_at_time(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, void*, int k, bool bounded)
{
  TarvoEnv_ptr env = env_of_enc(bdd_enc);
  Olist_ptr result = Olist_create();
  node_ptr vars = nullptr;
  ComputeVariableListBdd(bdd_enc, is_failure_var, &vars, nullptr, nullptr, false);
  // The translated step is for messages alone; the literals below are computed with the
  // untranslated `k`.
  const int shown = bounded ? (int)sbmc_model_k((unsigned)k) : k;
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    const std::string name = printed(env, car(l));
    be_ptr timed = BeEnc_name_to_timed(be_enc, car(l), k);
    const int lit = Be_BeIndex2CnfLiteral(mgr, BeEnc_var_to_index(be_enc, timed));
    if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "Adding preferred variable %s at k=%d\n", name.c_str(),
                 shown);
    }
    if (lit > 0) {
      // The literal itself is stored in the pointer, so the elements need no freeing. Prepending
      // undoes the reversal made by `ComputeVariableListBdd`, which leaves the literals in
      // symbol-table order.
      Olist_prepend(result, (void*)(intptr_t)lit);
    } else if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      StreamMgr_print_error(StreamMgr_of(env), "  Variable %s not present at k=%d: skipped\n", name.c_str(), shown);
    }
  }
  free_list(nodes_of(env), vars);
  return result;
}

Olist_ptr trux_get_preferred_variables_at_time(BddEnc_ptr bdd_enc, void* trux_enc, int k)
{
  TarvoEnv_ptr env = env_of_enc(bdd_enc);
  Olist_ptr result = Olist_create();
  auto enc = (TruxEnc_ptr)trux_enc;
  const int max_time = enc != nullptr ? TruxEnc_get_max_time(enc) : -1;
  // A time beyond the encoding's last step, or a null encoder, gives an empty list rather than an
  // error. With a maximum time of 3, k = 3 is served and k = 4 is not.
  if (max_time < 0 || max_time < k) return result;
  node_ptr vars = nullptr;
  ComputeVariableListBdd(bdd_enc, is_failure_var, &vars, nullptr, nullptr, false);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "Adding preferred variable %s at k=%d\n",
                 printed(env, car(l)).c_str(), k);
    }
    // Each term in a cell of its own, which the caller frees with the list.
    auto cell = (trux_term*)malloc(sizeof(trux_term));
    *cell = TruxEnc_term_from_timed_var(enc, car(l), k);
    // Appending keeps the reversed order of `vars`, unlike the literal version above.
    Olist_append(result, cell);
  }
  free_list(nodes_of(env), vars);
  return result;
}
