/*
 * Turns a network of hybrid processes into a discrete network in a second environment, where the
 * passing of time becomes a transition constrained by its length delta. Translation declares the
 * destination symbols first, then builds one state machine per process, then ties the processes
 * together with synchronisations. Source nodes are ported before they meet destination nodes, and
 * the step's map records which symbol or property became which. Variables newly declared for a
 * process wait in extra_vars until that process is built. Properties follow once the network
 * exists, and a finished step is stored in the source environment along with a status bit.
 */
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/parser/dravinSymbols.h"

#include <cstring>
#include <map>
#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/flow/DravinDynHandler.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinRelAbs.h"
#include "dravin/core/flow/DravinTranslateFlow.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Settings of one discretisation. They are plain values without checks of their own: the places
// that read them decide which combinations have an effect, so a new field has to be added to the
// constructor and to opt_copy as well.
struct DravinHyb2DiscOpt_TAG : DravinTranslateOpt_TAG {
  // 1 is global time: the processes are synchronised on the time event. 2 is local time: each
  // process may let time pass alone, and invariants are then required only in states where the
  // clocks agree.
  int untime_mode;
  // Asks for a Boolean event_is_timed that flips at each step and equals "this step is timed", so
  // two timed steps cannot follow one another, and neither can two untimed ones.
  bool avoid_cons_timed;
  // Asks for absolute clocks. Local time declares them even when this is false, because the
  // agreement of the processes is stated by comparing clocks.
  bool add_time_var;
  // One global time and delta, with the per-process names as defines over them, instead of
  // separate variables for each process.
  bool merge_time_vars;
  bool invar_add_lemmas;
  // Sends linear modes without a polynomial solution to relational abstraction instead of refusing
  // them. It also makes the whole step report itself as abstract, even if no mode ended up needing
  // the abstraction.
  bool use_rel_abs;
  // These three numbers and the flag after them are handed to DravinRelAbs_create unchanged, so
  // they matter only for modes that take that branch.
  int rel_abs_l;
  int rel_abs_m;
  int rel_abs_n;
  bool rel_abs_num_sound;
};

// Types with continuous parts, from the HRELTL package (whose header
// repeats codes of the hybrid language's symbols).
node_ptr HreltlNodeSymbType_continuous2real(TarvoEnv_ptr env, node_ptr type);
bool HreltlNodeSymbType_contains_continuous(TarvoEnv_ptr env, node_ptr type);

namespace {

// State of one discretisation, on top of the environments, map, models and options of the base. It
// is allocated in DravinHyb2Disc_create and deleted in h2d_finalize, which also destroys the
// encodings it owns.
struct Hyb2Disc : DravinTranslateBase_TAG {
  // Per destination process name: the variables declared for it here.
  std::map<node_ptr, std::vector<node_ptr>> extra_vars;
  // Boolean, BDD and SMT encodings over the source symbol table, every
  // layer committed: the dynamics handlers solve their guards on it.
  TruxEnc_ptr menc = nullptr;
};

using Self = Hyb2Disc*;
constexpr const char* kPrefix = "DravinHyb2Disc";

DravinHyb2DiscOpt_ptr opt_of(Self s) { return (DravinHyb2DiscOpt_ptr)s->opt; }
DravinNetwork_ptr net_of(Self s) { return (DravinNetwork_ptr)s->src_model; }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Rebuilds a source expression in the destination environment. Each environment has its own node
// manager, so a source node put straight into a destination formula would not compare equal to the
// destination's node for the same expression.
node_ptr port(Self s, node_ptr e) { return E2E_port_node(s->src_env, s->dst_env, e); }

// The flattened name of a symbol without context, as the tables hold it.
node_ptr top(TarvoEnv_ptr env, node_ptr atom) { return NodeMgr_find_node(nodes_of(env), DOT, nullptr, atom); }

void progress(Self s, const char* text, node_ptr n = nullptr)
{
  // Progress lines appear from verbosity 2 upwards. Without a node only the text is printed, which
  // is also what happens for the main process, whose name is null.
  if (!opt_verbose_level_ge(OptsHandler_of(s->src_env), 2)) return;
  if (n == nullptr) {
    StreamMgr_print_error(StreamMgr_of(s->src_env), "%s: %s\n", kPrefix, text);
  } else {
    // A destination symbol, printed by the destination's printer on the
    // stream of the other progress lines.
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(s->dst_env, ENV_WFF_PRINTER);
    StreamMgr_nprint_error(StreamMgr_of(s->src_env), printer, "%s: %s %N\n", kPrefix, text, n);
  }
}


// Names of the processes other than the main one, already ported. The order of the iterator is
// kept, and it matters: callers relate each process to its neighbour in this list and take the
// last one as a representative.
std::vector<node_ptr> named_processes(Self s)
{
  std::vector<node_ptr> names;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net_of(s), DRAVIN_NET_ITER_NAMED);
       !DravinNetworkIter_is_end(it); DravinNetworkIter_get_next(&it))
    names.push_back(port(s, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it))));
  return names;
}

// Finds the destination's "model" layer or creates it on first use. A new layer takes over the
// insertion policy of the source's "model" layer, or the bottom position when the source has none,
// and joins the default layer class if the source names one. Later calls find the existing layer,
// so the setup is done once.
SymbLayer_ptr model_layer(Self s)
{
  SymbTable_ptr dst = st_of(s->dst_env);
  SymbLayer_ptr layer = SymbTable_get_layer(dst, "model");
  if (layer != nullptr) return layer;
  SymbLayer_ptr src_model = SymbTable_get_layer(st_of(s->src_env), "model");
  layer = SymbTable_create_layer(dst, "model",
                                 src_model != nullptr ? SymbLayer_get_insert_policy(src_model) : SYMB_LAYER_POS_BOTTOM);
  const char* cls = SymbTable_get_default_layers_class_name(st_of(s->src_env));
  if (cls != nullptr) {
    SymbTable_set_default_layers_class_name(dst, cls);
    SymbTable_create_layer_class(dst, cls);
    SymbTable_layer_add_to_class(dst, "model", cls);
  }
  return layer;
}

void declare_real_state(Self s, node_ptr name, const char* what)
{
  SymbLayer_declare_state_var(model_layer(s), name, SymbTablePkg_real_type(s->dst_env));
  progress(s, what, name);
}

void declare_define(Self s, node_ptr name, node_ptr body, const char* what)
{
  SymbLayer_declare_define(model_layer(s), name, nullptr, body);
  progress(s, what, name);
}

// Searches an expression for der() with an explicit stack instead of recursion, so a long
// conjunction cannot exhaust the call stack. Null children and leaves are dropped before car and
// cdr are read, and atoms and failure nodes are not descended into. The caller expands defines
// first, as this walk does not look behind a name.
bool mentions_der(node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr || node_is_leaf(n)) continue;
    const int k = node_get_type(n);
    if (k == DRAVIN_DER) return true;
    if (k == ATOM || k == FAILURE) continue;
    todo.push_back(car(n));
    todo.push_back(cdr(n));
  }
  return false;
}

// Continuous variables (and arrays with a continuous part) become real
// ones of the same kind, each recorded in the map and in the skip set.
void dravin_hyb2_disc_declare_continuous_vars(Self s, Set_t* skip)
{
  TarvoEnv_ptr src = s->src_env, dst = s->dst_env;
  SymbTable_ptr src_st = st_of(src);
  SymbTable_ptr dst_st = st_of(dst);
  // Continuous variables become real ones, each in the destination layer
  // named as its own (the predicate and quantifier-elimination layers stay
  // behind); variable arrays are copied with the rest.
  NodeList_ptr layers = SymbTable_get_layers(src_st);
  NODE_LIST_FOREACH(layers, li)
  {
    auto src_layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, li);
    const char* name = SymbLayer_get_name(src_layer);
    if (strcmp(name, "____PI___LAYER___") == 0 || strcmp(name, "qe_layer") == 0) continue;
    SymbLayer_ptr layer = E2E_copy_layer(src_st, src_layer, dst_st);
    SymbLayerIter it;
    for (SymbLayer_gen_iter(src_layer, &it, STT_VAR); !SymbLayer_iter_is_end(src_layer, &it);
         SymbLayer_iter_next(src_layer, &it)) {
      node_ptr v = SymbLayer_iter_get_symbol(src_layer, &it);
      SymbType_ptr t = SymbTable_get_var_type(src_st, v);
      if (t == nullptr) continue;
      // 0 is a state variable, 1 a frozen one, 2 an input, and -1 none of these. The same code is
      // passed on to Compile_DeclareVariable for arrays, so the numbers cannot be changed here
      // alone.
      const int kind = SymbTable_is_symbol_state_var(src_st, v)    ? 0
                       : SymbTable_is_symbol_frozen_var(src_st, v) ? 1
                       : SymbTable_is_symbol_input_var(src_st, v)  ? 2
                                                                   : -1;
      node_ptr d = port(s, v);
      if (SymbType_is_continuous(t)) {
        SymbType_ptr real = SymbTablePkg_real_type(dst);
        if (kind == 2) SymbLayer_declare_input_var(layer, d, real);
        else if (kind == 1) SymbLayer_declare_frozen_var(layer, d, real);
        else SymbLayer_declare_state_var(layer, d, real);
      } else {
        // Other types are left out of the map and the skip set, so the general copy of symbols
        // picks them up later. The same goes for arrays without a continuous part.
        if (!SymbType_is_array(t) && !SymbType_is_wordarray(t) && !SymbType_is_intarray(t)) continue;
        node_ptr type = SymbType_to_node(t, nodes_of(src));
        if (!HreltlNodeSymbType_contains_continuous(src, type)) continue;
        if (kind < 0) {
          StreamMgr_print_error(StreamMgr_of(dst), "Unsupported mode instantiation type");
          UTILS_UNREACHABLE();
        }
        // The type is converted to its real counterpart while still in source nodes, and ported
        // afterwards; the variable is then instantiated from the ported type in the destination
        // table.
        node_ptr real_type = E2E_port_node(src, dst, HreltlNodeSymbType_continuous2real(src, type));
        SymbType_ptr inst = Compile_InstantiateType(dst_st, layer, d, real_type, nullptr);
        Compile_DeclareVariable(dst_st, layer, d, inst, nullptr, kind);
      }
      // The map leads from source name to destination name, while the skip set holds source names,
      // because the later copy walks the source table.
      DravinTranslateMap_add_symb_bijection(s->map, v, d);
      *skip = Set_AddMember(*skip, (Set_Element_t)v);
    }
  }
}

// The destination symbols: continuous variables as reals, event variables
// with the time event value, every other symbol copied (defines over der
// are left behind), then the time and delta variables.
void dravin_hyb2_disc_populate_symbol_table(Self s)
{
  progress(s, "Populate symbol table\n");
  TarvoEnv_ptr src = s->src_env, dst = s->dst_env;
  DravinHyb2DiscOpt_ptr o = opt_of(s);
  SymbTable_ptr src_st = st_of(src);
  SymbTable_ptr dst_st = st_of(dst);
  const char* default_class = SymbTable_get_default_layers_class_name(src_st);
  if (default_class != nullptr) SymbTable_set_default_layers_class_name(dst_st, default_class);
  // Event variables open the skip set because they are declared separately below, with the time
  // event among their values. Continuous variables, defines over der() and reserved symbols join
  // them before the copy.
  Set_t skip = DravinNetworkAsync_get_event_vars(net_of(s));
  dravin_hyb2_disc_declare_continuous_vars(s, &skip);
  model_layer(s);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(src_st, it, STT_DEFINE)
  {
    // With d := der(x) and e := d > 0, the expanded form of e is der(x) > 0, so both are skipped.
    // Testing e as written would let it through with a reference to a define that has no copy.
    node_ptr d = SymbTable_iter_get_symbol(src_st, &it);
    // With the defines it names expanded: a define over a define over der()
    // is left behind too.
    if (mentions_der(Compile_FlattenSexpExpandDefine(src_st, d, nullptr))) {
      skip = Set_AddMember(skip, (Set_Element_t)d);
    }
  }
  // The reserved symbols of the front end (per-process time and delta) are
  // declared anew below.
  SymbLayer_ptr reserved = SymbTable_get_layer(src_st, "dravin_reserved_symbols_layer");
  // A source without this layer has nothing reserved to skip. Leaving its symbols in the copy
  // would clash with the time and delta names declared further down.
  if (reserved != nullptr) {
    SymbLayerIter li;
    for (SymbLayer_gen_iter(reserved, &li, STT_ALL); !SymbLayer_iter_is_end(reserved, &li);
         SymbLayer_iter_next(reserved, &li)) {
      skip = Set_AddMember(skip, (Set_Element_t)SymbLayer_iter_get_symbol(reserved, &li));
    }
  }
  node_ptr ev = port(s, DravinNetworkAsync_get_event_symbol(net_of(s)));
  // Events enter the map first, with the ported event symbol; the event variables are declared
  // from that map next, and the remaining symbols are copied last. Changing the order would have
  // later calls work with a map that lacks the events.
  dravin_translate_utils_map_events(src, dst, net_of(s), s->map, ev);
  Set_t events = DravinNetworkAsync_get_event_vars(net_of(s));
  dravin_translate_utils_declare_events(src, dst, s->map, events, dravin_utils_get_time_event_value(dst));
  Set_ReleaseSet(events);
  dravin_translate_utils_copy_symbols(src, dst, s->map, skip);
  Set_ReleaseSet(skip);

  ExprMgr_ptr x = exprs_of(dst);
  NodeMgr_ptr nodes = nodes_of(dst);
  node_ptr time = top(dst, dravin_utils_get_time_symbol(dst)), delta = top(dst, dravin_utils_get_delta_symbol(dst));
  // Clocks exist when asked for and also in local time, where _sync_state_ compares them. Without
  // clocks, delta is a free input instead of a difference of two clock values.
  const bool timed = o->add_time_var || o->untime_mode == 2;
  std::vector<node_ptr> procs = named_processes(s);
  if (timed) {
    if (o->merge_time_vars) declare_real_state(s, time, "declaring global time var ");
    // When merged, each local clock is another name for the global one, so the processes agree by
    // construction. Otherwise it is a state variable of its own, and goes to extra_vars so that
    // its process lists it among its variables.
    for (node_ptr p : procs) {
      node_ptr pt = dravin_utils_get_time_var(dst, p);
      if (o->merge_time_vars) {
        declare_define(s, pt, time, "declaring local time define ");
      } else {
        declare_real_state(s, pt, "declaring local time var ");
        s->extra_vars[p].push_back(pt);
      }
    }
    if (o->untime_mode == 2) {
      // Equality of neighbours is enough for equality of the whole list: for three processes the
      // define reads t1 = t2 & t2 = t3. With one process or none it stays TRUE. The bound is
      // written i + 1 < size because size - 1 would wrap around on an empty list.
      node_ptr sync = ExprMgr_true(x);
      for (size_t i = 0; i + 1 < procs.size(); ++i) {
        sync = ExprMgr_and(x, sync,
                           NodeMgr_find_node(nodes, EQUAL, dravin_utils_get_time_var(dst, procs[i]),
                                             dravin_utils_get_time_var(dst, procs[i + 1])));
      }
      declare_define(s, top(dst, sym_intern(dst, "_sync_state_")), sync, "declaring define");
    }
  }
  // The length of a step as next(v) - v: a clock going from 3 to 5.5 gives a delta of 2.5. It
  // mentions next, so the defines built from it have a meaning on transitions and not in a single
  // state.
  auto change = [&](node_ptr v) { return ExprMgr_minus(x, NodeMgr_find_node(nodes, NEXT, v, nullptr), v); };
  if (o->merge_time_vars) {
    if (timed) {
      declare_define(s, delta, change(time), "declaring global delta define");
    } else {
      SymbLayer_declare_input_var(model_layer(s), delta, SymbTablePkg_real_type(dst));
      progress(s, "declaring global delta variable", delta);
    }
  }
  // The local delta has three forms. With clocks it is the change of the process's own clock,
  // which may itself be a define over the global one. Without clocks but merged it is the global
  // delta input. Without either it is an input of the process, recorded in extra_vars; the defines
  // are not recorded there, as they are no variables.
  for (node_ptr p : procs) {
    node_ptr pd = dravin_utils_get_delta_var(dst, p);
    if (timed) {
      declare_define(s, pd, change(dravin_utils_get_time_var(dst, p)), "declaring local delta define ");
    } else if (o->merge_time_vars) {
      declare_define(s, pd, delta, "declaring local delta define from the global var");
    } else {
      SymbLayer_declare_input_var(model_layer(s), pd, SymbTablePkg_real_type(dst));
      s->extra_vars[p].push_back(pd);
      progress(s, "declaring delta var", pd);
    }
  }
  if (o->avoid_cons_timed) {
    SymbType_ptr b = SymbTablePkg_boolean_type(dst);
    // Global time needs a single flag, which main_hierarchy constrains through the first event
    // variable. Otherwise each process gets its own flag, recorded in extra_vars, and
    // hybrid_hierarchy constrains it in local time.
    if (o->untime_mode == 1) {
      node_ptr v = top(dst, sym_intern(dst, "event_is_timed"));
      SymbLayer_declare_state_var(model_layer(s), v, b);
      progress(s, "declaring global evt_is_timed var", v);
    } else {
      for (node_ptr p : procs) {
        node_ptr v = CompileFlatten_concat_contexts(dst, p, sym_intern(dst, "event_is_timed"));
        SymbLayer_declare_state_var(model_layer(s), v, b);
        s->extra_vars[p].push_back(v);
        progress(s, "declaring local evt_is_timed var", v);
      }
    }
  }
}

// The formula "the event variable of p takes the time event". It is TRUE exactly on the timed
// steps of p, and splits the transition relation of p into its discrete and its timed half.
node_ptr event_is_timed(Self s, node_ptr p)
{
  TarvoEnv_ptr dst = s->dst_env;
  node_ptr ev = port(s, DravinNetworkAsync_get_event_symbol(net_of(s)));
  return NodeMgr_find_node(nodes_of(dst), EQUAL, CompileFlatten_concat_contexts(dst, p, ev),
                           dravin_utils_get_time_event_value(dst));
}

node_ptr conj(ExprMgr_ptr x, node_ptr a, node_ptr b) { return ExprMgr_and(x, a, b); }

// The automaton's assignments of the given kinds, ported, as the
// hierarchy's assignment section: init(x) := e, x := e and next(x) := e.
node_ptr assign_section(Self s, DravinSymbolicHA_ptr H, bool with_next)
{
  // The main node asks for the next assignments as well. A hybrid process leaves them out, because
  // an assignment holds on each step, timed ones included; there next_assignments adds them to the
  // discrete half instead.
  NodeMgr_ptr nodes = nodes_of(s->dst_env);
  std::vector<node_ptr> assigns;
  for (int kind : {DRAVIN_SHA_INIT_ASSIGN, DRAVIN_SHA_INVAR_ASSIGN, DRAVIN_SHA_NEXT_ASSIGN}) {
    if (kind == DRAVIN_SHA_NEXT_ASSIGN && !with_next) continue;
    for (Oiter it = DravinSymbolicHAAssignIter_get_first(H, kind); !DravinSymbolicHAAssignIter_is_end(it);
         it = DravinSymbolicHAAssignIter_get_next(it)) {
      Pair_ptr a = DravinSymbolicHAAssignIter_elem(it);
      node_ptr v = port(s, (node_ptr)Pair_get_first(a)), e = port(s, (node_ptr)Pair_get_second(a));
      if (kind == DRAVIN_SHA_INIT_ASSIGN) v = NodeMgr_find_node(nodes, SMALLINIT, v, nullptr);
      if (kind == DRAVIN_SHA_NEXT_ASSIGN) v = NodeMgr_find_node(nodes, NEXT, v, nullptr);
      assigns.push_back(NodeMgr_find_node(nodes, EQDEF, v, e));
    }
  }
  // Null means that no assignment was found, and both callers test for it before setting the
  // section.
  if (assigns.empty()) return nullptr;
  node_ptr body = nullptr;
  // Folding from the back nests the list to the right while keeping the order: a1, a2, a3 become
  // a1 & (a2 & a3). A single assignment stays as it is, without a conjunction around it.
  for (auto it = assigns.rbegin(); it != assigns.rend(); ++it)
    body = body == nullptr ? *it : NodeMgr_find_node(nodes, AND, *it, body);
  return NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, body), nullptr);
}

// The next assignments of the automaton as constraints of its discrete
// steps: next(x) = e.
node_ptr next_assignments(Self s, DravinSymbolicHA_ptr H, node_ptr D)
{
  ExprMgr_ptr x = exprs_of(s->dst_env);
  NodeMgr_ptr nodes = nodes_of(s->dst_env);
  for (Oiter it = DravinSymbolicHAAssignIter_get_first(H, DRAVIN_SHA_NEXT_ASSIGN); !DravinSymbolicHAAssignIter_is_end(it);
       it = DravinSymbolicHAAssignIter_get_next(it)) {
    Pair_ptr a = DravinSymbolicHAAssignIter_elem(it);
    node_ptr v = port(s, (node_ptr)Pair_get_first(a)), e = port(s, (node_ptr)Pair_get_second(a));
    // As a plain assignment, next(n) := n + 1 would also bind timed steps, where the frame
    // condition demands next(n) = n; no timed step could then be taken. Joined to D, it binds the
    // untimed steps alone.
    D = conj(x, D, ExprMgr_equal(x, NodeMgr_find_node(nodes, NEXT, v, nullptr), e, nullptr));
  }
  return D;
}

// The compassion message of the main node has no line end, like the other
// refusals of the main node.
void check_no_sections(Self s, DravinSymbolicHA_ptr H, bool main_node)
{
  // An automaton without compassion constraints holds TRUE there, whereas predicates and mirrors
  // are absent when their iterator starts at its end. Each section found is an error, since
  // dropping it silently would change the meaning of the model.
  ErrorMgr_ptr errors = ErrorMgr_of(s->src_env);
  if (node_get_type(DravinSymbolicHA_get_compassion_expr(H)) != TRUEEXP) {
    if (main_node)
      ErrorMgr_internal_error(errors, "%s:%d:%s: Compassion constraints are not handled in the discretization!",
                              __FILE__, __LINE__, __func__);
    ErrorMgr_internal_error(errors, "%s:%d:%s: Compassion constraints are not handled in the discretization!\n", __FILE__,
                            __LINE__, __func__);
  }
  if (!Oiter_is_end(DravinSymbolicHAPredIter_get_first(H)))
    ErrorMgr_internal_error(errors, "%s:%d:%s: Predicates are not handled in the discretization!\n", __FILE__, __LINE__,
                            __func__);
  if (!Oiter_is_end(DravinSymbolicHAMirrorsIter_get_first(H)))
    ErrorMgr_internal_error(errors, "%s:%d:%s: Mirrors are not handled in the discretization!\n", __FILE__, __LINE__,
                            __func__);
}

// The flow constraint of a timed step of process p: per mode, the mode's
// condition implies the discretisation of its dynamical system.
node_ptr flow_constraint(Self s, DravinNetworkProcHybrid_ptr proc, DravinSymbolicHA_ptr H, node_ptr src_p, node_ptr p)
{
  TarvoEnv_ptr src = s->src_env, dst = s->dst_env;
  DravinHyb2DiscOpt_ptr o = opt_of(s);
  SymbTable_ptr src_st = st_of(src);
  ExprMgr_ptr x = exprs_of(dst);
  // This set is the caller's to release, which happens as soon as the handler has been built from
  // it.
  Set_t cont = DravinNetworkProcHybrid_get_cont_vars(proc);
  // The handler reads the flows with their defines expanded; the invariant
  // it is given as it stands.
  node_ptr flow = DravinSymbolicHA_get_flow_expr(H);
  node_ptr expl = DravinSymbolicHA_get_explicit_flow_expr(H);
  // Defines inside the invariant are replaced by their bodies, using the source table, before the
  // handler receives it.
  node_ptr inv = Compile_FlattenSexpExpandDefine(src_st, DravinSymbolicHA_get_invar_expr(H), nullptr);
  // The step length of the solutions: the process's delta in source naming.
  node_ptr ind = dravin_utils_get_delta_var(src, src_p);
  // The same step length in destination naming, for the translators, whose formulas belong to the
  // destination. The handler works in the source environment and gets the source name instead.
  node_ptr delta = dravin_utils_get_delta_var(dst, p);
  DravinDynHandler_ptr h = DravinDynHandler_create(src, s->menc, flow, expl, inv, cont, ind);
  Set_ReleaseSet(cont);
  // The kind of dynamics is recorded on the automaton, where it can still be read after the
  // handler is destroyed.
  DravinSymbolicHA_set_dynamics(H, DravinDynHandler_get_dynamics(h));
  ErrorMgr_ptr errors = ErrorMgr_of(src);
  // If the whole system is a linear hybrid automaton, neither refusal applies. Non-linear flows
  // and transcendental solutions are refused whatever the options, while symbolic parameters and
  // polynomial solutions are refused only together with relational abstraction.
  if (!DravinDynHandler_is_dynamic_lha(h)) {
    if (DravinDynHandler_has_dynamics(h, DYN_TRANSCENDENTAL_SOL) || DravinDynHandler_has_dynamics(h, DYN_NON_LINEAR)) {
      // The handler is destroyed before the error is reported, because ErrorMgr_rpterr leaves this
      // function and nothing after it would free the handler.
      DravinDynHandler_destroy(h);
      // The automaton's flow is a flattened conjunction whose nodes are
      // shared: no line of the file is known here, and the one the reader
      // left is not the flow's.
      tarvo_yylineno = 0;
      ErrorMgr_rpterr(errors,
                      "The system dynamic is non-linear or the explicit solution contains transcendental "
                      "functions.\nWe cannot handle this kind of dynamics.\n");
    }
    if (o->use_rel_abs &&
        (DravinDynHandler_has_dynamics(h, DYN_LINEAR_SYMBOLIC) || DravinDynHandler_has_dynamics(h, DYN_POLY_SOL))) {
      DravinDynHandler_destroy(h);
      ErrorMgr_rpterr(errors,
                      "The system dynamic is linear with SYMBOLIC parameters or it has polynomial explicit-time "
                      "solutions.\nWe cannot handle this kind of dynamics with relational abstraction.\n");
    }
  }
  DravinDynHandler_build_flow_expr(h);
  // One implication per mode is joined to this TRUE. With no modes the result stays TRUE, and the
  // flow does not restrict the continuous variables.
  node_ptr F = ExprMgr_true(x);
  for (int m = 0; m < DravinDynHandler_get_mode_count(h); ++m) {
    // Each mode picks its translator separately, in a fixed order: a linear hybrid mode takes the
    // first branch even when relational abstraction is on, a polynomial mode the second only when
    // it is off, and the abstraction gets what is left and linear. A mode matching none ends the
    // run with an error.
    DravinDynSys_ptr sys = DravinDynHandler_get_dyn_sys(h, m);
    DravinTranslateFlowBase_ptr d = nullptr;
    if (DravinDynSys_is_lha(sys)) {
      d = DravinTranslateLHAFlow_create(src, dst, src_st, delta);
    } else if (!o->use_rel_abs && DravinDynSys_is_polynomial(sys)) {
      d = DravinTranslatePolyFlow_create(src, dst, src_st, delta, false);
    } else if (o->use_rel_abs && DravinDynSys_is_lhs_with_const(sys)) {
      // Linear flows with no polynomial solution (rotations, oscillations,
      // exponentials) are over-approximated by relational abstraction when
      // it is asked for: the destination is then abstract, and a
      // counterexample found on it decides nothing.
      d = DravinRelAbs_create(src, dst, src_st, model_layer(s), delta, o->rel_abs_l, o->rel_abs_m, o->rel_abs_n,
                              o->rel_abs_num_sound);
    } else {
      DravinDynHandler_destroy(h);
      tarvo_yylineno = 0;  // no line of the flow is known here (see above)
      ErrorMgr_rpterr(errors, "Dravin cannot handle precisely the system dynamic.\n");
    }
    node_ptr body = nullptr;
    // An error raised while discretising comes back here as false instead of jumping past the
    // cleanup. The translator is freed either way, the handler on failure, and only then is the
    // run ended through ErrorMgr_tarvo_exit.
    const bool ok = ErrorMgr_protect(errors, [&] { body = DravinTranslateFlowBase_discretize_sys(d, sys); });
    DravinTranslateFlowBase_destroy(d);
    if (!ok) {
      DravinDynHandler_destroy(h);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    // A mode restricts the step only while its condition holds. With a mode "on" whose flow is
    // der(x) = 2, the condition is on and the body relates the change of x to 2 * delta; when on
    // is false, the implication is true and leaves x to the other modes.
    F = conj(x, F, ExprMgr_implies(x, port(s, DravinDynHandler_get_disc_expr(h, m)), body));
  }
  DravinDynHandler_destroy(h);
  return F;
}

// Builds the discrete hierarchy of a named process. D describes a discrete step, T a timed one,
// and E tells which of them is taken: the transition is (!E -> D) & (E -> T), plus the alternation
// X when asked for. src_p and p are the same name in the two environments.
FlatHierarchy_ptr hybrid_hierarchy(Self s, DravinNetworkProcHybrid_ptr proc, node_ptr src_p, node_ptr p)
{
  TarvoEnv_ptr dst = s->dst_env;
  DravinHyb2DiscOpt_ptr o = opt_of(s);
  ExprMgr_ptr x = exprs_of(dst);
  NodeMgr_ptr nodes = nodes_of(dst);
  DravinSymbolicHA_ptr H = DravinNetworkProcHybrid_get_symbolic_ha(proc);
  node_ptr zero = ExprMgr_number(x, 0);
  node_ptr delta = dravin_utils_get_delta_var(dst, p);
  node_ptr init = port(s, DravinSymbolicHA_get_init_expr(H));
  // Clocks start at 0 in each process, so in local time the processes begin in agreement and
  // _sync_state_ holds initially.
  if (o->add_time_var || o->untime_mode == 2) {
    init = conj(x, init, NodeMgr_find_node(nodes, EQUAL, dravin_utils_get_time_var(dst, p), zero));
  }
  node_ptr invar = port(s, DravinSymbolicHA_get_invar_expr(H));
  node_ptr D = next_assignments(s, H, port(s, DravinSymbolicHA_get_trans_expr(H)));
  node_ptr assigns = assign_section(s, H, false);
  // A discrete step takes no time. When delta is a define over a clock, this also forces the clock
  // to stand still: next(t) - t = 0.
  D = conj(x, D, NodeMgr_find_node(nodes, EQUAL, delta, zero));
  node_ptr T = flow_constraint(s, proc, H, src_p, p);
  // In an urgent state a timed step may still be taken, but its length has to be 0, so no time
  // passes there.
  T = conj(x, T, ExprMgr_implies(x, port(s, DravinSymbolicHA_get_urgent_expr(H)),
                                  NodeMgr_find_node(nodes, EQUAL, delta, zero)));
  // Time does not run backwards. A length of 0 remains possible, so a timed step need not change
  // anything.
  T = conj(x, T, ExprMgr_ge(x, delta, zero, nullptr));
  // Discrete state variables keep their values on timed steps.
  Set_t keep = Set_MakeEmpty();
  SymbTable_ptr src_st = st_of(s->src_env);
  // This set is only read and not released here, unlike the set of continuous variables fetched
  // for the handler.
  Set_t vars = DravinNetworkProcess_get_proc_vars(DRAVIN_NETWORK_PROCESS(proc));
  SET_FOREACH(vars, it) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    // State variables and arrays of them, of a type that is not continuous.
    if (!dravin_utils_var_needs_fc(src_st, v)) continue;
    // For an array this is the type of its elements, so an array of continuous variables is left
    // out too. Freezing those would contradict the flow, which is what moves them on a timed step.
    SymbType_ptr t = dravin_utils_get_innermost_type(src_st, v);
    if (t != nullptr && SymbType_is_continuous(t)) continue;
    keep = Set_AddMember(keep, (Set_Element_t)port(s, v));
  }
  // Without these conditions a variable such as a discrete counter could take an arbitrary value
  // while time passes, since D, which governs it otherwise, does not apply to timed steps.
  T = conj(x, T, dravin_translate_utils_frame_conditions(dst, keep));
  Set_ReleaseSet(keep);
  check_no_sections(s, H, false);
  node_ptr E = event_is_timed(s, p);
  node_ptr X = ExprMgr_true(x);
  // The flag equals E and flips at each step: values TRUE, FALSE, TRUE mean timed, discrete,
  // timed. This is done per process in local time alone; in global time the main hierarchy holds
  // the single flag.
  if (o->avoid_cons_timed && o->untime_mode == 2) {
    node_ptr flag = CompileFlatten_concat_contexts(dst, p, sym_intern(dst, "event_is_timed"));
    X = conj(x, ExprMgr_iff(x, flag, E),
             ExprMgr_iff(x, NodeMgr_find_node(nodes, NEXT, flag, nullptr), ExprMgr_not(x, flag)));
  }
  // On a step where E is true, the first implication holds trivially and T decides; where E is
  // false, it is D. The alternation stands outside both, because it has to relate the two kinds of
  // step.
  node_ptr trans = conj(x, X, conj(x, ExprMgr_implies(x, ExprMgr_not(x, E), D), ExprMgr_implies(x, E, T)));
  FlatHierarchy_ptr fh = FlatHierarchy_create(st_of(dst));
  // A section that is TRUE is left unset, as it would add no constraint.
  if (node_get_type(init) != TRUEEXP) FlatHierarchy_set_init(fh, init);
  if (node_get_type(invar) != TRUEEXP) FlatHierarchy_set_invar(fh, invar);
  if (node_get_type(trans) != TRUEEXP) FlatHierarchy_set_trans(fh, trans);
  if (assigns != nullptr) FlatHierarchy_set_assign(fh, assigns);
  node_ptr justice = DravinSymbolicHA_get_justice_expr(H);
  if (node_get_type(justice) != TRUEEXP) {
    // Justice is kept as a list of constraints, so the single ported formula is wrapped in a list
    // with one element. It is taken over unchanged, for timed and discrete steps alike.
    FlatHierarchy_set_justice(fh, NodeMgr_cons(nodes, port(s, justice), nullptr));
  }
  return fh;
}

// Builds the hierarchy of the main node, which has no time event of its own. Its ported
// constraints hold on each step, whatever the named processes do, and the constraints on the
// shared clock and the shared flag are placed here for the same reason.
FlatHierarchy_ptr main_hierarchy(Self s, DravinNetworkProcess_ptr proc)
{
  TarvoEnv_ptr dst = s->dst_env;
  DravinHyb2DiscOpt_ptr o = opt_of(s);
  ExprMgr_ptr x = exprs_of(dst);
  NodeMgr_ptr nodes = nodes_of(dst);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st_of(dst));
  node_ptr init = ExprMgr_true(x), invar = ExprMgr_true(x), trans = ExprMgr_true(x);
  node_ptr assigns = nullptr;
  // H stays null unless the source network is hybrid and asynchronous. The sections below then
  // remain TRUE, and the node carries just the constraints on time.
  DravinSymbolicHA_ptr H = nullptr;
  if (DravinNetwork_is_hybrid_async(net_of(s))) H = DravinNetworkProcHybrid_get_symbolic_ha((DravinNetworkProcHybrid_ptr)proc);
  if (H != nullptr) {
    ErrorMgr_ptr errors = ErrorMgr_of(s->src_env);
    // The values accepted here are the neutral ones: TRUE for flow and justice, FALSE for urgent.
    // Anything else stops the translation, since this hierarchy has no timed half to hold it.
    if (node_get_type(DravinSymbolicHA_get_flow_expr(H)) != TRUEEXP)
      ErrorMgr_internal_error(errors, "%s:%d:%s: FLOW expression are not allowed in the main node!", __FILE__, __LINE__,
                              __func__);
    if (node_get_type(DravinSymbolicHA_get_urgent_expr(H)) != FALSEEXP)
      ErrorMgr_internal_error(errors, "%s:%d:%s: URGENT expr are not allowed in main!", __FILE__, __LINE__, __func__);
    if (node_get_type(DravinSymbolicHA_get_justice_expr(H)) != TRUEEXP)
      ErrorMgr_internal_error(errors, "%s:%d:%s: Justice constraints are not handled in the discretization!", __FILE__,
                              __LINE__, __func__);
    check_no_sections(s, H, true);
    init = port(s, DravinSymbolicHA_get_init_expr(H));
    invar = port(s, DravinSymbolicHA_get_invar_expr(H));
    trans = port(s, DravinSymbolicHA_get_trans_expr(H));
    // The next assignments can stay in the assignment section here, because a main node has no
    // frame conditions of timed steps that they could contradict.
    assigns = assign_section(s, H, true);
  }
  // With one flag for the timed steps of the whole network, the flag holds
  // exactly on the steps where the first event variable takes the time
  // event, and timed and untimed steps alternate.
  Set_t events = DravinNetworkAsync_get_event_vars(net_of(s));
  if (o->avoid_cons_timed && o->untime_mode == 1 && !Set_IsEmpty(events)) {
    node_ptr flag = top(dst, sym_intern(dst, "event_is_timed"));
    // One event variable can stand for the network, since global time chains the time events of
    // the named processes. The emptiness test above is needed, as an empty set has no first member
    // to read.
    node_ptr first = port(s, (node_ptr)Set_GetMember(events, Set_GetFirstIter(events)));
    node_ptr W = NodeMgr_find_node(nodes, EQUAL, first, dravin_utils_get_time_event_value(dst));
    trans = conj(x, trans,
                 conj(x, ExprMgr_iff(x, flag, W),
                      ExprMgr_iff(x, NodeMgr_find_node(nodes, NEXT, flag, nullptr), ExprMgr_not(x, flag))));
  }
  Set_ReleaseSet(events);
  std::vector<node_ptr> procs = named_processes(s);
  // The shared clock belongs to no single process, so its progress is stated once, here. The list
  // must not be empty, because the last process serves as the witness for a timed step.
  if (o->merge_time_vars && o->add_time_var && !procs.empty()) {
    node_ptr time = top(dst, dravin_utils_get_time_symbol(dst));
    node_ptr G = event_is_timed(s, procs.back());
    node_ptr change = ExprMgr_minus(x, NodeMgr_find_node(nodes, NEXT, time, nullptr), time);
    // The two conjuncts split on G. On a timed step the first gives next(time) - time >= 0, so the
    // clock may go from 3 to 5; on another step the second gives next(time) = time, and it stays
    // at 3.
    trans = conj(x, trans, ExprMgr_or(x, ExprMgr_ge(x, change, ExprMgr_number(x, 0), nullptr), ExprMgr_not(x, G)));
    trans = conj(x, trans,
                 ExprMgr_or(x, NodeMgr_find_node(nodes, EQUAL, NodeMgr_find_node(nodes, NEXT, time, nullptr), time), G));
  }
  if (node_get_type(init) != TRUEEXP) FlatHierarchy_set_init(fh, init);
  if (node_get_type(invar) != TRUEEXP) FlatHierarchy_set_invar(fh, invar);
  if (node_get_type(trans) != TRUEEXP) FlatHierarchy_set_trans(fh, trans);
  if (assigns != nullptr) FlatHierarchy_set_assign(fh, assigns);
  return fh;
}

// Runs the translation in an order that its parts depend on: symbols before the processes that
// name them, processes before the synchronisations between them, and the matrix update once both
// are in place. The destination network is handed to the base before it is filled.
void h2d_translate(DravinTranslateBase_ptr base)
{
  auto s = static_cast<Self>(base);
  TarvoEnv_ptr src = s->src_env, dst = s->dst_env;
  DravinHyb2DiscOpt_ptr o = opt_of(s);
  progress(s, "starting translation\n");
  dravin_hyb2_disc_populate_symbol_table(s);
  DravinNetwork_ptr S = net_of(s);
  DravinNetwork_ptr N = DravinNetworkDiscAsync_create(dst, port(s, DravinNetworkAsync_get_event_symbol(S)));
  dravin_translate_base_set_dst_model(s, N);
  progress(s, "Translate processes\n");
  for (DravinNetworkIter it = DravinNetworkIter_get_first(S, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr proc = DravinNetworkIter_get_proc(it);
    node_ptr src_p = DravinNetworkProcess_get_name(proc);
    node_ptr p = src_p != nullptr ? port(s, src_p) : nullptr;
    progress(s, "translate process", p);
    Set_t vars = E2E_port_node_set(src, dst, DravinNetworkProcess_get_proc_vars(proc));
    if (p != nullptr) {
      // Clocks, deltas and flags declared for this process join its ported variables before the
      // process is created. Without this they would exist in the symbol table but be missing from
      // the process's set.
      for (node_ptr v : s->extra_vars[p]) vars = Set_AddMember(vars, (Set_Element_t)v);
      s->extra_vars[p].clear();
    }
    DravinNetworkProcDisc_ptr q = DravinNetworkProcDisc_create(dst, p, vars);
    Set_ReleaseSet(vars);
    DravinNetwork_add_process(N, DRAVIN_NETWORK_PROCESS(q));
    progress(s, "added process", p);
    // A null name marks the main node. The named ones are treated as hybrid processes, which is
    // why their pointer is cast here.
    FlatHierarchy_ptr fh = p != nullptr ? hybrid_hierarchy(s, (DravinNetworkProcHybrid_ptr)proc, src_p, p)
                                        : main_hierarchy(s, proc);
    // The hierarchy learns the variables of the new process first, then its variable constraints
    // are computed, and the state machine is built from the result. The hierarchy is destroyed
    // only after that, once nothing here needs it.
    dravin_utils_declare_hierarchy_vars(dst, fh, DravinNetworkProcess_get_proc_vars(DRAVIN_NETWORK_PROCESS(q)));
    dravin_translate_utils_calc_var_cons(fh);
    DravinNetworkProcDisc_create_fsm(q, fh, FlatHierarchy_get_vars(fh));
    FlatHierarchy_destroy(fh);
  }
  dravin_translate_utils_copy_sync(src, dst, S, N, o->untime_mode == 2);
  if (o->untime_mode == 1) {
    std::vector<node_ptr> procs = named_processes(s);
    node_ptr timed = dravin_utils_get_time_event_value(dst);
    // Neighbours are enough: processes A, B and C give the pairs B-A and C-B, so a time event in
    // one forces it in the others. A network with fewer than two named processes gets no such
    // synchronisation.
    for (size_t i = 1; i < procs.size(); ++i) {
      node_ptr c = procs[i], b = procs[i - 1];
      // With separate deltas the pair requires both processes to let the same amount of time pass.
      // When merged, the deltas are defines over one global quantity and already equal, so no
      // condition is attached.
      node_ptr cond = o->merge_time_vars ? nullptr
                                         : NodeMgr_cons(nodes_of(dst), dravin_utils_get_delta_var(dst, c),
                                                        dravin_utils_get_delta_var(dst, b));
      DravinNetworkAsync_add_sync(N, dravin_expr_sync(dst, c, b, timed, timed, cond), false);
    }
  }
  DravinNetworkAsync_update_matrix(N);
  s->extra_vars.clear();
}

// Translates one property and records the pair in the map. A property seen before gets the copy
// made the first time, so repeated requests do not create duplicates. Invariants pass in both time
// modes, LTL in global time alone, and other types are printed and refused.
Prop_ptr dravin_hyb2_disc_trans_prop(DravinTranslateBase_ptr base, Prop_ptr prop)
{
  auto s = static_cast<Self>(base);
  Prop_ptr known = DravinTranslateMap_get_dst_prop(s->map, prop);
  if (known != nullptr) return known;
  StreamMgr_ptr streams = StreamMgr_of(s->src_env);
  const auto method = (PropPrintFormat)get_prop_print_method(OptsHandler_of(s->src_env));
  const PropType type = Prop_get_type(prop);
  // Local time lets the processes step through time separately, so the sequence of states no
  // longer matches one common time line, which LTL formulas talk about.
  if (type == Prop_Ltl && opt_of(s)->untime_mode != 1) {
    StreamMgr_print_error(streams,
                          "\nLTL properties are not supported when using the local-time semantic.\nThe property that "
                          "cannot be translated is:\n");
    Prop_print(prop, StreamMgr_get_error_ostream(streams), method);
    ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "Unhandled property type\n");
  }
  if (type != Prop_Ltl && type != Prop_Invar) {
    StreamMgr_print_error(streams, "\nThe following property is not currently supported by the discretization process: \n");
    Prop_print(prop, StreamMgr_get_error_ostream(streams), method);
    StreamMgr_print_error(streams,
                          "\nRecall that the tool currently handles INVARPSEC  and LTLSPEC properties (the latter only "
                          "with global-time semantic.\n");
    ErrorMgr_rpterr(ErrorMgr_of(s->src_env), "Unhandled property type\n");
  }
  Prop_ptr copy = dravin_env_utils_copy_prop(s->src_env, s->dst_env, prop);
  // With clocks at 2 and 3 the processes are at different moments, and the combined state is not
  // one the hybrid system has at a single time. The invariant p therefore becomes _sync_state_ ->
  // p, which is true in such a state whatever p says.
  if (type == Prop_Invar && opt_of(s)->untime_mode == 2) {
    ExprMgr_ptr x = exprs_of(s->dst_env);
    // Required only where all local clocks agree.
    Prop_ptr guarded = Prop_create_partial(
        s->dst_env, ExprMgr_implies(x, top(s->dst_env, sym_intern(s->dst_env, "_sync_state_")), Prop_get_expr(copy)), Prop_Invar);
    // The name is taken over before the first copy is destroyed, because it is read from that
    // copy.
    Prop_set_name(guarded, Prop_get_name(copy));
    Prop_destroy(copy);
    copy = guarded;
  }
  DravinTranslateMap_add_prop_bijection(s->map, prop, copy);
  return copy;
}

// Follows the option and not the modes: with relational abstraction switched on, the answer is
// true even if each mode had an exact translation.
bool h2d_is_abstract(DravinTranslateBase_ptr base)
{
  auto s = static_cast<Self>(base);
  return opt_of(s)->use_rel_abs;
}

void h2d_finalize(Object_ptr o, void*)
{
  auto s = static_cast<Self>(DRAVIN_TRANSLATE_BASE(o));
  // The encodings are released while the base is still intact, then the base members, and the
  // object itself last.
  if (s->menc != nullptr) dravin_utils_destroy_all_enc(s->menc);
  dravin_translate_base_deinit(s);
  delete s;
}

void opt_finalize(Object_ptr o, void*)
{
  dravin_translate_opt_deinit(DRAVIN_TRANSLATE_OPT(o));
  delete (DravinHyb2DiscOpt_ptr)o;
}

Object_ptr opt_copy(const Object_ptr o)
{
  // Copies by calling the constructor with the values of the original, so the copy is a separate
  // object with its own lifetime. Changing the original through a setter afterwards does not reach
  // it.
  auto a = (DravinHyb2DiscOpt_ptr)o;
  return OBJECT(DravinHyb2DiscOpt_create(a->untime_mode, a->avoid_cons_timed, a->add_time_var, a->merge_time_vars,
                                         a->invar_add_lemmas, a->use_rel_abs, a->rel_abs_l, a->rel_abs_m, a->rel_abs_n,
                                         a->rel_abs_num_sound));
}

}  // namespace

// Returns a new object that the caller releases with DravinHyb2DiscOpt_destroy. The base part is
// initialised first, and the finaliser and the copy function of this type are installed after it.
DravinHyb2DiscOpt_ptr DravinHyb2DiscOpt_create(int untime_mode, bool avoid_cons_timed, bool add_time_var,
                                               bool merge_time_vars, bool invar_add_lemmas, bool use_rel_abs,
                                               int rel_abs_l, int rel_abs_m, int rel_abs_n, bool rel_abs_num_sound)
{
  auto self = new DravinHyb2DiscOpt_TAG();
  dravin_translate_opt_init(self);
  self->untime_mode = untime_mode;
  self->avoid_cons_timed = avoid_cons_timed;
  self->add_time_var = add_time_var;
  self->merge_time_vars = merge_time_vars;
  self->invar_add_lemmas = invar_add_lemmas;
  self->use_rel_abs = use_rel_abs;
  self->rel_abs_l = rel_abs_l;
  self->rel_abs_m = rel_abs_m;
  self->rel_abs_n = rel_abs_n;
  self->rel_abs_num_sound = rel_abs_num_sound;
  self->finalize = opt_finalize;
  self->copy = opt_copy;
  return self;
}

// Goes through the generic object, which calls opt_finalize; a plain delete would skip the cleanup
// of the base options.
void DravinHyb2DiscOpt_destroy(DravinHyb2DiscOpt_ptr self) { Object_destroy(OBJECT(self), nullptr); }
int DravinHyb2DiscOpt_get_untime_mode(const DravinHyb2DiscOpt_ptr self) { return self->untime_mode; }
bool DravinHyb2DiscOpt_is_avoid_cons_timed(const DravinHyb2DiscOpt_ptr self) { return self->avoid_cons_timed; }
bool DravinHyb2DiscOpt_is_add_time_var(const DravinHyb2DiscOpt_ptr self) { return self->add_time_var; }
bool DravinHyb2DiscOpt_is_merge_time_vars(const DravinHyb2DiscOpt_ptr self) { return self->merge_time_vars; }
bool DravinHyb2DiscOpt_is_invar_add_lemmas(const DravinHyb2DiscOpt_ptr self) { return self->invar_add_lemmas; }
bool DravinHyb2DiscOpt_is_use_rel_abs(const DravinHyb2DiscOpt_ptr self) { return self->use_rel_abs; }
int DravinHyb2DiscOpt_get_rel_abs_l(const DravinHyb2DiscOpt_ptr self) { return self->rel_abs_l; }
int DravinHyb2DiscOpt_get_rel_abs_m(const DravinHyb2DiscOpt_ptr self) { return self->rel_abs_m; }
int DravinHyb2DiscOpt_get_rel_abs_n(const DravinHyb2DiscOpt_ptr self) { return self->rel_abs_n; }
bool DravinHyb2DiscOpt_is_rel_abs_num_sound(const DravinHyb2DiscOpt_ptr self) { return self->rel_abs_num_sound; }
void DravinHyb2DiscOpt_set_untime_mode(DravinHyb2DiscOpt_ptr self, int v) { self->untime_mode = v; }
void DravinHyb2DiscOpt_set_avoid_cons_timed(DravinHyb2DiscOpt_ptr self, bool v) { self->avoid_cons_timed = v; }
void DravinHyb2DiscOpt_set_add_time_var(DravinHyb2DiscOpt_ptr self, bool v) { self->add_time_var = v; }
void DravinHyb2DiscOpt_set_merge_time_vars(DravinHyb2DiscOpt_ptr self, bool v) { self->merge_time_vars = v; }
void DravinHyb2DiscOpt_set_invar_add_lemmas(DravinHyb2DiscOpt_ptr self, bool v) { self->invar_add_lemmas = v; }
void DravinHyb2DiscOpt_set_use_rel_abs(DravinHyb2DiscOpt_ptr self, bool v) { self->use_rel_abs = v; }

// Prepares a step without translating anything: it installs the callbacks the base calls and
// builds the encodings over the source symbol table. The table therefore has to be complete at
// this point, with the symbols that the guards of the flows mention.
DravinTranslateBase_ptr DravinHyb2Disc_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                              DravinHyb2DiscOpt_ptr opt)
{
  auto self = new Hyb2Disc();
  dravin_translate_base_init(self, src_env, network, opt, true);
  self->translate = h2d_translate;
  self->trans_prop = dravin_hyb2_disc_trans_prop;
  self->is_dst_abstract = h2d_is_abstract;
  self->finalize = h2d_finalize;
  self->menc = dravin_utils_create_all_enc(st_of(src_env), false, false, false, nullptr);
  // The layer of the transcendental constants belongs to the solver
  // package, which removes it from the table at its quit, before this step
  // is destroyed: an encoding still holding it would then release a layer
  // that is gone. No flow guard reads it.
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(self->menc);
  // The layer is removed from the mixed encoding, then from the BDD encoding, then from the
  // Boolean one beneath it. Each is asked first whether it holds the layer, so a source without
  // transcendental constants passes through unchanged.
  for (BaseEnc_ptr e : {BASE_ENC(self->menc), BASE_ENC(bdd), BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)))}) {
    if (BaseEnc_layer_occurs(e, TRANSCENDENTAL_PI_LAYER)) BaseEnc_remove_layer(e, TRANSCENDENTAL_PI_LAYER);
  }
  return self;
}

void DravinHyb2Disc_destroy(DravinTranslateBase_ptr self) { DravinTranslateBase_destroy(self); }
DravinNetwork_ptr DravinHyb2Disc_get_src_net(DravinTranslateBase_ptr self) { return (DravinNetwork_ptr)self->src_model; }
// Lends the encodings of the step. They are destroyed together with it, so the pointer must not be
// kept longer than the step.
TruxEnc_ptr DravinHyb2Disc_get_menc(DravinTranslateBase_ptr self) { return static_cast<Self>(self)->menc; }

// Checks the preconditions, runs the translation and returns 0 on success or 1 otherwise. The
// status word of the environment decides whether it may run: the hybrid network has to be built,
// and the discrete one must not exist yet.
int DravinTranslate_discretize(TarvoEnv_ptr env, int untime_mode, bool avoid_cons_timed, bool add_time_var,
                               bool merge_time_vars, bool invar_add_lemmas, bool use_rel_abs, int rel_abs_l,
                               int rel_abs_m, int rel_abs_n, bool rel_abs_num_sound)
{
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  const uint32_t word = DravinCompileStruct_get_status(status);
  if ((word & DRAVIN_STATUS_HYBRID_NETWORK) == 0) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_HYBRID_NETWORK);
    return 1;
  }
  if ((word & DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK) != 0) {
    dravin_cmd_utils_already_performed_step_error(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
    return 1;
  }
  // Local time lets every process keep a clock of its own: processes that
  // share variables or events would have to agree on time.
  if (untime_mode == 2 && DravinNetwork_has_shared_behaviors(DravinGetModel(env))) {
    StreamMgr_print_error(StreamMgr_of(env), "Cannot use local-time semantic when the model contains shared constraints!\n");
    return 1;
  }
  DravinHyb2DiscOpt_ptr opt = DravinHyb2DiscOpt_create(untime_mode, avoid_cons_timed, add_time_var, merge_time_vars,
                                                       invar_add_lemmas, use_rel_abs, rel_abs_l, rel_abs_m, rel_abs_n,
                                                       rel_abs_num_sound);
  DravinTranslateBase_ptr step = DravinHyb2Disc_create(env, DravinGetModel(env), opt);
  // The options object ends here, before the translation reads its settings, so the step relies on
  // a copy of its own.
  DravinHyb2DiscOpt_destroy(opt);
  // Errors raised during translation come back as false, so the step can be destroyed below
  // instead of being lost. Properties are handled inside the same protection, since an unsupported
  // one raises an error too.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    DravinTranslateBase_translate(step);
    auto src_db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
    TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
    // A destination without a property database is accepted: the network is then translated and
    // the properties are left out.
    auto dst_db = TarvoEnv_has_value(dst, ENV_PROP_DB) ? (PropDbAccessor_ptr)TarvoEnv_get_value(dst, ENV_PROP_DB) : nullptr;
    if (src_db != nullptr && dst_db != nullptr) DravinTranslate_trans_prop_db(step, src_db, dst_db);
  });
  // On failure neither the environment value nor the status bit has been set, so the environment
  // still counts as not discretised.
  if (!ok) {
    DravinTranslateBase_destroy(step);
    return 1;
  }
  // From here on the environment holds the step, and it must not be destroyed in this function.
  // The status bit is set after the step has been stored, so the bit implies that the step can be
  // fetched.
  TarvoEnv_set_value(env, DRAVIN_ENV_TRANSLATE_HYB2DISC, step);
  DravinCompileStruct_set_status(status, word | DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
  return 0;
}

int DravinTranslate_hyb2disc(TarvoEnv_ptr env, bool add_time_var, bool use_rel_abs)
{
  // A shorthand with fixed choices: global time, merged clocks, no forced alternation of timed and
  // untimed steps, and no lemmas. The relational abstraction, if asked for, gets 0 for its three
  // numbers. The result is that of DravinTranslate_discretize, 0 or 1.
  return DravinTranslate_discretize(env, 1, false, add_time_var, true, false, use_rel_abs, 0, 0, 0, true);
}
