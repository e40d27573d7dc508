// Diagnosability properties of loaded conditions (monitors of path
// restrictions, the delay counter, the LTL or invariant property), and the
// support of sensor synthesis and of the analysis of results.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rilm/core/diag/diag.h"
#include "rilm/core/diag/diagUtils.h"
#include "kavri/core/simp/fsm/ModelSimplifierExpr.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// These accessors read the shared service from the environment on each call and cache nothing, so
// a service replaced there is picked up by the next call. The caller borrows the result and must
// not destroy it.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
bool verbose_gt(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
FlatHierarchy_ptr fh_of(TarvoEnv_ptr env) { return (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY); }
BddEnc_ptr enc_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }

// Goes through the node manager's find operation, so the same type and children give the same
// shared node. Formulas can therefore be compared by pointer.
node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }

// Builds an unqualified name, a DOT with no left part. The same text gives the same node, which is
// how functions here agree on variables such as diag_delay_counter without passing them around.
node_ptr name_atom(TarvoEnv_ptr env, const char* text) { return find(env, DOT, nullptr, sym_intern(env, text)); }

// Whether the table has variables of infinite precision (reals, integers).
bool has_infinite_precision_vars(SymbTable_ptr st)
{
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR)
  {
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &it));
    if (t != nullptr && SymbType_is_infinite_precision(t)) return true;
  }
  return false;
}

// A name that is already in the symbol table is not declared again, but it is still handed to the
// flat hierarchy, so a repeated call does not redeclare the symbol.
void declare_bool_state_var(TarvoEnv_ptr env, node_ptr name)
{
  SymbTable_ptr st = st_of(env);
  if (!SymbTable_is_symbol_declared(st, name)) {
    SymbLayer_declare_state_var(SymbTable_get_layer(st, "model"), name, SymbTablePkg_boolean_type(env));
  }
  FlatHierarchy_add_var(fh_of(env), name);
}

// Conjoins e with the negated stutter variable of one twin, so that a twin cannot take the guarded
// step while it stutters. Without history variables or an asynchronous twin plant, or without
// parameters, e comes back unchanged and no stutter variable is mentioned.
node_ptr stutter_guard(TarvoEnv_ptr env, node_ptr e, bool left)
{
  DiagTwinPlantParams* p = Diag_get_params(env);
  if (p == nullptr || !(p->history_vars || p->async_twin_plant)) return e;
  node_ptr s = name_atom(env, left ? "stutter_L" : "stutter_R");
  return find(env, AND, e, find(env, NOT, s, nullptr));
}

}  // namespace

// The name encodes condition, restriction position and twin: condition 3, restriction 0, side 'L'
// gives have_monitor_3_0_L. Condition ids must be distinct, or two conditions would share
// monitors.
node_ptr get_monitor_name(TarvoEnv_ptr env, int condition_id, int restriction, char side)
{
  char buf[256];
  snprintf(buf, sizeof buf, "have_monitor_%d_%d_%c", condition_id, restriction, side);
  return name_atom(env, buf);
}

// The real constant is kept as text with six decimals, so 2.5 becomes "2.500000" and finer digits
// are rounded away.
node_ptr double_to_real_node(TarvoEnv_ptr env, double value)
{
  char buf[64];
  snprintf(buf, sizeof buf, "%f", value);
  return find(env, NUMBER_REAL, (node_ptr)UStringMgr_find_string(
                                    (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), buf),
              nullptr);
}

// Builds G !(tle & o), where o is the observation condition shifted by the delay. A delay of -1
// means unbounded and gives G obs, 0 leaves obs in the current state, and 3 gives X X X obs. A
// null obs counts as true.
node_ptr create_ltl_verification_formula(TarvoEnv_ptr env, node_ptr tle, node_ptr obs, double delay)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr o = obs != nullptr ? obs : ExprMgr_true(x);
  if (delay == -1.0) {
    o = find(env, OP_GLOBAL, o, nullptr);
  } else if (delay != 0.0) {
    o = find(env, OP_NEXT, o, nullptr);
    // The first X has already been applied, so k starts at 2. For delay 3 the loop runs for k = 2
    // and k = 3, which makes three X in total.
    for (int k = 2; delay >= k; ++k) o = find(env, OP_NEXT, o, nullptr);
  }
  return find(env, OP_GLOBAL, find(env, NOT, find(env, AND, tle, o), nullptr), nullptr);
}

// States that the counter stays below the delay, only where obs holds if obs is given. The counter
// built by setup_delay_counter saturates at its limit, so with an integer delay of 3 the invariant
// fails once the counter reaches 3.
node_ptr create_invar_verification_formula(TarvoEnv_ptr env, node_ptr counter, node_ptr obs, double delay)
{
  node_ptr bound = has_infinite_precision_vars(st_of(env)) ? double_to_real_node(env, delay)
                                                           : ExprMgr_number(exprs_of(env), (int)delay);
  node_ptr inv = find(env, LT, counter, bound);
  return obs != nullptr ? find(env, IMPLIES, obs, inv) : inv;
}

// Adds a counter that is -1 while idle, becomes 0 at a chosen occurrence of t, then grows by delta
// up to the limit d. With d = 2 and a step of 1 it runs -1, 0, 1, 2, 2 and so on. The counter must
// not have been declared before. Since t is also placed under next(), it may contain neither
// next() nor input variables, which is what tle_needs_rewriting tests for.
void setup_delay_counter(TarvoEnv_ptr env, node_ptr t, node_ptr delta, double d)
{
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  node_ptr counter = name_atom(env, "diag_delay_counter");
  node_ptr rnd = name_atom(env, "diag_delay_counter_rnd");
  SymbType_ptr type = nullptr;
  node_ptr limit = nullptr;
  // A real counter is used only when there is a time step to add and the model already has
  // infinite precision variables. Otherwise the counter is an enumeration from -1 to floor(d),
  // which keeps a finite model finite.
  if (delta != nullptr && has_infinite_precision_vars(st)) {
    type = SymbType_create(env, SYMB_TYPE_REAL, nullptr);
    limit = double_to_real_node(env, d);
  } else {
    const int top = (int)std::floor(d);
    type = SymbType_create(env, SYMB_TYPE_ENUM, CompileFlatten_expand_range(env, -1, top));
    limit = ExprMgr_number(x, top);
    // Without a time step each transition counts as one unit.
    if (delta == nullptr) delta = ExprMgr_number(x, 1);
  }
  SymbLayer_ptr layer = SymbTable_get_layer(st, "model");
  SymbLayer_declare_state_var(layer, counter, type);
  FlatHierarchy_add_var(fh_of(env), counter);
  // This variable gets no init or next assignment here, so its value is free in each state. That
  // lets a search start the count at whichever occurrence of t it likes, not just at the first
  // one.
  declare_bool_state_var(env, rnd);
  node_ptr minus_one = ExprMgr_number(x, -1);
  node_ptr zero = ExprMgr_number(x, 0);
  node_ptr init = ExprMgr_ite(x, find(env, AND, t, rnd), zero, minus_one, st);
  node_ptr idle = find(env, EQUAL, counter, minus_one);
  node_ptr next_t = find(env, NEXT, t, nullptr);
  node_ptr grown = find(env, PLUS, counter, delta);
  // Saturation keeps the value within the declared range: at the limit 2 with step 1, grown is 3,
  // the test 3 < 2 fails and the counter stays at 2.
  node_ptr otherwise = ExprMgr_ite(x, find(env, LT, grown, limit), grown, limit, st);
  // The cases are nested from the inside out, so c1 is tested first and this one last. Together
  // the three cover every idle state, hence the growing branch is reached only by a counter that
  // has already started. Without that split, an idle -1 would grow to 0 by itself.
  node_ptr c3 = ExprMgr_ite(x, find(env, AND, find(env, AND, idle, next_t), rnd), zero, otherwise, st);
  node_ptr c2 = ExprMgr_ite(x, find(env, AND, find(env, AND, idle, next_t), find(env, NOT, rnd, nullptr)), minus_one,
                            c3, st);
  node_ptr c1 = ExprMgr_ite(x, find(env, AND, idle, find(env, NOT, next_t, nullptr)), minus_one, c2, st);
  FlatHierarchy_ptr fh = fh_of(env);
  update_fh_assign(env, fh, find(env, SMALLINIT, counter, nullptr), init);
  update_fh_assign(env, fh, find(env, NEXT, counter, nullptr), c1);
}

// Extends the model with what one condition needs and then registers the property to check. The
// order matters: the monitors feed the top-level expression, the counter watches that expression,
// and the property refers to one or the other. Returns 0 on success; returns 1 when registration
// fails, before the condition is marked as processed.
int Diag_Condition_process(Diag_Condition* self, TarvoEnv_ptr env, bool joint_restrictions, bool use_invariant,
                           double delay)
{
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = st_of(env);
  FlatHierarchy_ptr fh = fh_of(env);
  DiagTwinPlantParams* params = Diag_get_params(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  // Contexts become invariants of the model itself, so they constrain all its states and not just
  // this condition.
  for (node_ptr c : *self->contexts) FlatHierarchy_set_invar(fh, ExprMgr_and(x, FlatHierarchy_get_invar(fh), c));
  node_ptr last_l = nullptr;
  node_ptr last_r = nullptr;
  // The two restriction lists are walked in step, so the right one must be at least as long as the
  // left one.
  for (size_t i = 0; i < self->restrictions_left->size(); ++i) {
    node_ptr L = get_monitor_name(env, self->id, (int)i, 'L');
    node_ptr R = get_monitor_name(env, self->id, (int)i, 'R');
    declare_bool_state_var(env, L);
    declare_bool_state_var(env, R);
    // Both monitors start false, so even a restriction that holds in the initial state is recorded
    // only by the first transition.
    FlatHierarchy_set_init(fh, ExprMgr_and(x, FlatHierarchy_get_init(fh), find(env, NOT, L, nullptr)));
    FlatHierarchy_set_init(fh, ExprMgr_and(x, FlatHierarchy_get_init(fh), find(env, NOT, R, nullptr)));
    node_ptr a = (*self->restrictions_left)[i];
    node_ptr b = (*self->restrictions_right)[i];
    // A restriction counts only once the monitor before it is already true in the current state,
    // which enforces their order. If two restrictions both hold from the start, the first monitor
    // is true after one transition and the second after two.
    if (i > 0) {
      a = find(env, AND, a, last_l);
      b = find(env, AND, b, last_r);
    }
    node_ptr tl = nullptr;
    node_ptr tr = nullptr;
    // Joint restrictions must hold for both twins in the same step before either monitor is set.
    // Otherwise each twin passes its own restriction at its own time. The stutter guard stays
    // specific to each side in both cases.
    if (joint_restrictions) {
      node_ptr c = find(env, AND, a, b);
      tl = stutter_guard(env, c, true);
      tr = stutter_guard(env, c, false);
    } else {
      tl = stutter_guard(env, a, true);
      tr = stutter_guard(env, b, false);
    }
    node_ptr next_l = find(env, NEXT, L, nullptr);
    node_ptr next_r = find(env, NEXT, R, nullptr);
    // When the guard holds the monitor is true in the next state, otherwise it keeps its value. It
    // therefore works as a latch and never falls back to false.
    FlatHierarchy_set_trans(fh, ExprMgr_and(x, FlatHierarchy_get_trans(fh),
                                            ExprMgr_ite(x, tl, next_l, find(env, EQUAL, L, next_l), st)));
    FlatHierarchy_set_trans(fh, ExprMgr_and(x, FlatHierarchy_get_trans(fh),
                                            ExprMgr_ite(x, tr, next_r, find(env, EQUAL, R, next_r), st)));
    last_l = L;
    last_r = R;
  }
  node_ptr tle = find(env, AND, self->condition_left, self->condition_right);
  // The last pair of monitors is enough, because each monitor could only be set after its
  // predecessor. With no restrictions the expression is just the two twin conditions.
  if (last_l != nullptr) tle = find(env, AND, find(env, AND, tle, last_l), last_r);
  self->tle = tle;
  if (use_invariant) {
    node_ptr delta = nullptr;
    // A missing or empty time step name leaves delta null, and setup_delay_counter then counts
    // transitions. Otherwise the step is read from the copy of the variable that belongs to one
    // twin.
    if (params->delta_t_name != nullptr && params->delta_t_name[0] != '\0') {
      node_ptr d = build_dot_name_from_string(env, params->delta_t_name);
      if (d != nullptr) delta = attach_twin_tag(nodes_of(env), d, diag_twin_tag(env, true));
    }
    setup_delay_counter(env, tle, delta, delay);
    params->delay_counter = name_atom(env, "diag_delay_counter");
    params->delay = delay;
  }
  // In this synthesis mode no property is registered and prop_index is left alone, but the
  // monitors and the top-level expression above are still produced.
  if (!params->c1c2_synthesis) {
    // With history variables the formula depends on h_obs_eq. Otherwise the null makes the LTL
    // builder use true and the invariant builder drop its implication.
    node_ptr obs = params->history_vars ? name_atom(env, "h_obs_eq") : nullptr;
    node_ptr formula = nullptr;
    PropType kind = Prop_Ltl;
    if (use_invariant) {
      formula = create_invar_verification_formula(env, name_atom(env, "diag_delay_counter"), obs, delay);
      kind = Prop_Invar;
      if (verbose_gt(env, 2)) StreamMgr_nprint_error(streams, printer, "invar formula: '%N'\n", formula);
    } else {
      formula = create_ltl_verification_formula(env, tle, obs, delay);
      if (Diag_Condition_has_ltl_context(self)) {
        if (verbose_gt(env, 2)) {
          StreamMgr_nprint_error(streams, printer, "ltl formula: '%N'\n", formula);
          StreamMgr_nprint_error(streams, printer, "adding context twin_L: '%N'\n", self->ltl_context_left);
          StreamMgr_nprint_error(streams, printer, "adding context twin_R: '%N'\n\n", self->ltl_context_right);
        }
        // The context becomes a premise, so only paths that satisfy it in both twins have to
        // satisfy the diagnosability formula.
        formula = find(env, IMPLIES, find(env, AND, self->ltl_context_left, self->ltl_context_right), formula);
      }
      if (verbose_gt(env, 2)) StreamMgr_nprint_error(streams, printer, "ltl formula: '%N'\n", formula);
    }
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
    // Starting from -1 makes a missing property database and a creation cut short by an error end
    // in the same failure branch.
    int index = -1;
    if (db != nullptr) {
      ErrorMgr_protect(ErrorMgr_of(env), [&] { index = PropDbAccessor_prop_create_and_add(db, st, formula, kind); });
    }
    if (index < 0) {
      StreamMgr_print_error(streams, "Error while registering diagnosability condition #%d with the property manager.\n",
                            self->id);
      return 1;
    }
    self->prop_index = index;
  }
  self->processed = true;
  return 0;
}

// Uses a temporary property to parse and flatten the text. Returns null if the text gives no
// property or if flattening raises an error; the property is destroyed after flattening in either
// case.
node_ptr parse_ltl_prop_to_expr(TarvoEnv_ptr env, const char* text)
{
  Prop_ptr p = Prop_create_from_string(env, text, Prop_Ltl);
  if (p == nullptr) return nullptr;
  node_ptr f = nullptr;
  ErrorMgr_protect(ErrorMgr_of(env), [&] { f = Prop_get_flattened_expr(p, st_of(env)); });
  Prop_destroy(p);
  return f;
}

// The fold starts from null and not from false, so a missing or empty condition list gives null.
node_ptr get_tle_disjunct(TarvoEnv_ptr env)
{
  ExprMgr_ptr x = exprs_of(env);
  node_ptr r = nullptr;
  DiagConditionList* list = Diag_get_conditions(env);
  if (list == nullptr) return nullptr;
  for (Diag_Condition* c : *list) r = ExprMgr_or_nil(x, r, Diag_Condition_get_tle(c));
  return r;
}

// Takes the context from the first condition alone, and gives null if there is no condition or the
// first has no LTL context.
node_ptr get_ltl_context_conjunct(TarvoEnv_ptr env)
{
  DiagConditionList* list = Diag_get_conditions(env);
  if (list == nullptr || list->empty() || !Diag_Condition_has_ltl_context(list->front())) return nullptr;
  return find(env, AND, list->front()->ltl_context_left, list->front()->ltl_context_right);
}

// Either pointer may be null to initialise just the other structure. Clearing the handles lets
// deinit_ds_structures run on data that was never filled.
void init_ds_structures(TarvoEnv_ptr env, DiagSynthSettings* settings, DiagSynthData* data)
{
  if (settings != nullptr) {
    // The defaults are positional and must match the meaning of each slot in values. Slot 9 is not
    // fixed but takes the BMC problem length from the options.
    const int defaults[12] = {1, 2, 1, 1, 0, 0, 0, 0, 0, get_bmc_pb_length(OptsHandler_of(env)), 1, 0};
    for (int i = 0; i < 12; ++i) settings->values[i] = defaults[i];
    settings->references[0] = nullptr;
    settings->references[1] = nullptr;
  }
  if (data != nullptr) {
    data->tle_disjunction = nullptr;
    data->ltl_context = nullptr;
    data->activation_vars = nullptr;
    data->activation_cube = nullptr;
    data->other_vars_cube = nullptr;
    data->activation_list = nullptr;
    data->activation_bdd_vars = nullptr;
    // The value -1 marks a count not yet computed, as distinct from 0 for a model without
    // activation variables.
    data->activation_bdd_var_count = -1;
    data->work_add = nullptr;
  }
}

// Fills the data with the activation variables in several forms: node lists, a cube, and one BDD
// per boolean variable. It overwrites the handles without freeing them, so the data must be
// freshly initialised or released beforehand.
void init_ds_structures_data(TarvoEnv_ptr env, DiagSynthData* data, bool with_conditions)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  BddEnc_ptr enc = enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  NodeMgr_ptr nodes = nodes_of(env);
  if (verbose_gt(env, 2)) {
    StreamMgr_print_output(streams, "computing variable lists ");
    StreamMgr_flush_streams(streams);
  }
  DiagTwinPlantParams* params = Diag_get_params(env);
  node_ptr vars = nullptr;
  if (params != nullptr && params->observables != nullptr) {
    // Adding at the front reverses the order: observables a, b, c give the list c, b, a. The node
    // list built below keeps that reversed order.
    for (Diag_Observable* o : *params->observables) vars = NodeMgr_cons(nodes, o->activation_name, vars);
  }
  data->activation_vars = vars;
  // Starts from true, the empty cube, and multiplies in the support of each activation variable.
  // Without observables it stays true and the variable count below becomes 0.
  bdd_handle cube = bdd_true(dd);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    bdd_handle b = BddEnc_expr_to_bdd(enc, car(l), nullptr);
    bdd_handle s = bdd_support(dd, b);
    bdd_and_accumulate(dd, &cube, s);
    bdd_free(dd, s);
    bdd_free(dd, b);
  }
  data->activation_cube = cube;
  bdd_handle state_frozen = BddEnc_get_state_frozen_vars_cube(enc);
  bdd_handle inputs = BddEnc_get_input_vars_cube(enc);
  bdd_handle all = bdd_and(dd, state_frozen, inputs);
  bdd_free(dd, state_frozen);
  bdd_free(dd, inputs);
  // What remains are the state, frozen and input variables that are not activation variables.
  data->other_vars_cube = bdd_cube_diff(dd, all, cube);
  bdd_free(dd, all);
  data->activation_list = NodeList_create();
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) NodeList_append(data->activation_list, car(l));
  // The variables of a cube, from the top: each node's then-child carries
  // the rest of the cube.
  std::vector<int> indices;
  for (bdd_handle c = cube; !bdd_isleaf(c); c = bdd_then(dd, c)) indices.push_back(bdd_index(dd, c));
  data->activation_bdd_var_count = (int)indices.size();
  // The extra slot keeps the allocation size above zero when there are no activation variables.
  data->activation_bdd_vars = (bdd_handle*)calloc(indices.size() + 1, sizeof(bdd_handle));
  for (size_t i = 0; i < indices.size(); ++i) data->activation_bdd_vars[i] = bdd_new_var_with_index(dd, indices[i]);
  if (verbose_gt(env, 2)) StreamMgr_print_output(streams, " done\n");
  if (with_conditions) {
    data->tle_disjunction = get_tle_disjunct(env);
    data->ltl_context = get_ltl_context_conjunct(env);
  }
}

// Releases only what the data owns, with the manager that created the diagrams. Handles are nulled
// afterwards, so a second call finds nothing to free. The node lists and formulas belong to the
// node manager and are left alone.
void deinit_ds_structures(DDMgr_ptr dd, DiagSynthData* data)
{
  if (data->activation_cube != nullptr) bdd_free(dd, data->activation_cube);
  if (data->other_vars_cube != nullptr) bdd_free(dd, data->other_vars_cube);
  if (data->activation_list != nullptr) NodeList_destroy(data->activation_list);
  if (data->activation_bdd_vars != nullptr) {
    for (int i = 0; i < data->activation_bdd_var_count; ++i) bdd_free(dd, data->activation_bdd_vars[i]);
    free(data->activation_bdd_vars);
  }
  if (data->work_add != nullptr) add_free(dd, data->work_add);
  data->activation_cube = nullptr;
  data->other_vars_cube = nullptr;
  data->activation_list = nullptr;
  data->activation_bdd_vars = nullptr;
  data->work_add = nullptr;
}

namespace {

// Whether the activation variable is TRUE under the term.
bool is_active(TarvoEnv_ptr env, BddEnc_ptr enc, bdd_handle term, node_ptr var)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  add_handle a = bdd_to_add(dd, term);
  add_handle v = BddEnc_expr_to_add(enc, var, nullptr);
  // Restricts the variable's value to the term and reads the resulting leaf. The term must fix the
  // variable, otherwise there is no single value to compare with TRUE.
  add_handle r = add_if_then(dd, a, v);
  const bool active = add_value(dd, r) == ExprMgr_true(exprs_of(env));
  add_free(dd, r);
  add_free(dd, v);
  add_free(dd, a);
  return active;
}

}  // namespace

// Lists each sensor configuration in configs, which should depend on activation variables only,
// since the count is taken over just those. Up to 256 are listed: 8 unconstrained variables give
// 256 and are printed, 9 give 512 and only the number is shown. Returns 1 only if the count does
// not fit an int.
int Diag_printSensorConfigs(TarvoEnv_ptr env, DiagSynthData* data, bdd_handle configs)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  BddEnc_ptr enc = enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  const double count = bdd_count_minterm(dd, configs, data->activation_bdd_var_count);
  // The check is made on the double, before the conversion to int below.
  if (count > 2147483647.0) {
    StreamMgr_print_output(streams, "Integer overflow in function diag_show_sensor_configs\n\n");
    return 1;
  }
  if (count > 256) {
    StreamMgr_print_output(streams, "num. activations = %.0f\n", count);
    return 0;
  }
  const int n = (int)count;
  if (verbose_gt(env, 1)) StreamMgr_print_output(streams, "\nComputing Array of Sensor Configurations (dim = %d) ... ", n);
  std::vector<bdd_handle> terms((size_t)n + 1, nullptr);
  if (n > 0) {
    bdd_pick_all_terms(dd, configs, data->activation_bdd_vars, data->activation_bdd_var_count, terms.data(), n);
  }
  if (verbose_gt(env, 1)) StreamMgr_print_output(streams, "done!\n");
  if (n == 0) StreamMgr_print_output(streams, "\n    [no sensor configuration found]\n");
  DiagTwinPlantParams* params = Diag_get_params(env);
  for (int i = 0; i < n; ++i) {
    StreamMgr_print_output(streams, "\n%d) -------------------------\n", i + 1);
    bool any = false;
    for (node_ptr l = data->activation_vars; l != nullptr; l = cdr(l)) {
      if (!is_active(env, enc, terms[(size_t)i], car(l))) continue;
      // Shows the observable that the activation variable stands for, and falls back to the
      // variable itself if no observable is found.
      Diag_Observable* o = params != nullptr ? get_observable_by_name(env, params->observables, car(l)) : nullptr;
      StreamMgr_nprint_output(streams, printer_of(env), "    %N\n", o != nullptr ? o->name : car(l));
      any = true;
    }
    // A configuration with no active sensor is still a solution, unlike the case above where there
    // is no configuration at all.
    if (!any) StreamMgr_print_output(streams, "    [empty sensor configuration]\n");
  }
  for (int i = 0; i < n; ++i) {
    if (terms[(size_t)i] != nullptr) bdd_free(dd, terms[(size_t)i]);
  }
  StreamMgr_print_output(streams, "\n");
  return 0;
}

// Counts the activation variables that are true in the assignment. As is_active requires, the
// assignment must fix each variable in the list.
int get_cutset_size(BddEnc_ptr enc, bdd_handle assignment, NodeList_ptr activation_list)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  int n = 0;
  NODE_LIST_FOREACH(activation_list, it)
  {
    n += is_active(env, enc, assignment, (node_ptr)NodeList_get_elem_at(activation_list, it)) ? 1 : 0;
  }
  return n;
}

double count_states(DDMgr_ptr dd, BddEnc_ptr enc, bdd_handle states)
{
  bdd_handle inputs = BddEnc_get_input_vars_cube(enc);
  // Inputs are quantified away first, so a state that occurs with two different inputs is counted
  // once.
  bdd_handle only = bdd_forsome(dd, states, inputs);
  const double n = BddEnc_count_states_of_bdd(enc, only);
  bdd_free(dd, only);
  bdd_free(dd, inputs);
  return n;
}

// Tells whether the expression depends on a next value or an input variable. Defines are expanded
// first, so such a dependency is also found when it is hidden behind a define.
bool tle_needs_rewriting(TarvoEnv_ptr env, node_ptr expr)
{
  SymbTable_ptr st = st_of(env);
  node_ptr expanded = Compile_FlattenSexpExpandDefine(st, expr, nullptr);
  Set_t deps = Formula_GetDependenciesByType(st, expanded, nullptr, VFT_CNIF, true);
  bool needs = false;
  // The search stops at the first such dependency, and the set is still released afterwards.
  for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it) && !needs; it = Set_GetNextIter(it)) {
    node_ptr v = (node_ptr)Set_GetMember(deps, it);
    needs = node_get_type(v) == NEXT || SymbTable_is_symbol_input_var(st, v);
  }
  Set_ReleaseSet(deps);
  return needs;
}

// Tells whether the trace has a loopback step. With observations set, one step where h_obs_eq is
// false rejects the trace, even if a loopback was seen earlier; this is why the scan does not stop
// at the first loopback.
bool trace_has_loopback(TarvoEnv_ptr env, Trace_ptr trace, bool observations)
{
  node_ptr h = name_atom(env, "h_obs_eq");
  bool loop = false;
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    if (observations && Trace_step_get_value(trace, step, h) == ExprMgr_false(exprs_of(env))) return false;
    loop = loop || Trace_step_is_loopback(trace, step);
  }
  return loop;
}

// Replaces the FSM in the environment with its simplified form. The old one must live until the
// comparison is done.
int Diag_simplifyTwinPlant(TarvoEnv_ptr env)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (verbose_gt(env, 0)) StreamMgr_print_error(streams, "Simplifying main FSM ... \n");
  auto old_fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  SexpFsm_ptr fsm = ModelSimplifierExpr_SimplifyModel(old_fsm);
  if (verbose_gt(env, 2)) {
    // The parts are compared by identity: shared nodes are equal exactly
    // when the simplifier left them alone.
    StreamMgr_print_error(streams, "simplified items:\n");
    bool any = false;
    auto report = [&](bool changed, const char* text) {
      if (!changed) return;
      StreamMgr_print_error_text(streams, text);
      any = true;
    };
    report(SexpFsm_get_init(fsm) != SexpFsm_get_init(old_fsm), "  init changed\n");
    report(SexpFsm_get_invar(fsm) != SexpFsm_get_invar(old_fsm), "  invar changed\n");
    report(SexpFsm_get_trans(fsm) != SexpFsm_get_trans(old_fsm), "  trans changed\n");
    report(SexpFsm_get_justice(fsm) != SexpFsm_get_justice(old_fsm), "  justice changed\n");
    report(SexpFsm_get_compassion(fsm) != SexpFsm_get_compassion(old_fsm), "  compassion changed\n");
    // Variable sets are compared by size only, so this reports a change in their number and not in
    // their members.
    report(Set_GiveCardinality(SexpFsm_get_vars(fsm)) != Set_GiveCardinality(SexpFsm_get_vars(old_fsm)),
           "  number of variables changed\n");
    if (!any) StreamMgr_print_error(streams, "  [none]\n");
  }
  // The new FSM is installed before the old one is destroyed, so the environment never holds a
  // destroyed machine.
  TarvoEnv_set_or_replace_value(env, ENV_SEXP_FSM, fsm);
  SexpFsm_destroy(old_fsm);
  if (verbose_gt(env, 0)) StreamMgr_print_error(streams, "Simplifying main FSM ... done.\n");
  return 0;
}

// Follows the tails until null, so a null list has length 0.
int get_cons_list_length(node_ptr list)
{
  int n = 0;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) ++n;
  return n;
}
