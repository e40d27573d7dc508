// Compilation of contract-language parse trees: components with their
// interface and refinement items, then the checks in a fixed order. Errors
// unwind to the recovery point of the phase, which destroys the spec.
#include "zelk/core/ZelkCompile.h"

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/TypeCheckerZelk.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Turns a parse tree into a filled specification in two phases. The first compiles each component,
// interface items before refinement items, and checks the parametric declarations; the second
// registers properties, runs the remaining checks and normalizes. Between them, the combined entry
// point instantiates parametric items. Facts about the language used, such as clocks or event
// operators, are recorded on the specification along the way. An error inside a phase unwinds to
// its end, where the specification is destroyed and null returned, so callers must go on with the
// returned pointer only.
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Does not return, so callers write no return after it and must release what they hold beforehand,
// as the validation property code does with its printed name.
[[noreturn]] void fail(TarvoEnv_ptr env, const char* fmt, node_ptr n, int line)
{
  // The line number is passed on before the node, so a format given to fail must use %d first and
  // %N second, although the parameters of fail come in the opposite order.
  StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), fmt, line, n);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// Marks the spec's language facts found in an expression.
void zelk_compile_set_time_interpretation(ZelkSpec_ptr spec, node_ptr expr)
{
  // An absent expression records nothing. The flags are only raised here, so scanning the same
  // expression twice does no harm.
  if (expr == nullptr) return;
  // The number is the count of node types that follow it and must change together with that list.
  if (ZelkNode_contains_node_types(expr, 2, AT_NEXT, AT_LAST)) ZelkSpec_set_is_there_at_op(spec);
  if (ZelkNode_contains_node_types(expr, 2, HRELTL_TIME_UNTIL, HRELTL_TIME_SINCE)) ZelkSpec_set_is_there_event_clock_op(spec);
  if (ZelkNode_contains_node_type(expr, HRELTL_DER)) ZelkSpec_set_is_there_der(spec);
}

// Duplicate check in a table whose keys may be unnormalized nodes.
// The normalised names already in a component's lists, filled as the lists
// grow while one component is compiled: checking each new item against the
// whole list would make compiling a component with n connections quadratic.
struct SeenNames {
  int count = 0;                       // list elements already entered
  Ocell* last = nullptr;               // the list's last cell when they were
  std::unordered_set<node_ptr> names;  // their normalised keys
};
// Set only while compile_component runs; when it is null, check_double_in_list works with a
// temporary table.
std::unordered_map<Olist_ptr, SeenNames>* g_seen_names = nullptr;

// Compares the new item with what the list already holds; the caller appends it afterwards, and
// the next call then enters it. The new item's name is its car, while key fetches the name from a
// stored element, which may be wrapped one level deeper.
void check_double_in_list(TarvoEnv_ptr env, Olist_ptr list, node_ptr item, node_ptr (*key)(node_ptr))
{
  node_ptr name = ZelkNode_normalize(env, car(item));
  // With no active map this empty table is used; its count is 0, so the whole list is entered on
  // that call.
  SeenNames local;
  SeenNames& seen = g_seen_names != nullptr ? (*g_seen_names)[list] : local;
  const int size = Olist_get_size(list);
  if (seen.count != size) {
    // Only the elements appended since the last call are entered: the
    // lists grow at their end while a specification is compiled. Any other
    // change is met by entering the whole list again.
    Oiter from = Olist_first(list);
    // With count 3 and last at the third cell, a list now of size 5 resumes at the fourth cell. A
    // list that shrank from 5 to 3 fails the test and is entered again from its first cell.
    if (seen.count > 0 && seen.count < size && seen.last != nullptr) {
      from = Oiter_next(&seen.last);
    } else {
      seen.names.clear();
    }
    for (Oiter it = from; !Oiter_is_end(it); it = Oiter_next(it)) {
      seen.names.insert(ZelkNode_normalize(env, key((node_ptr)Oiter_element(it))));
    }
    seen.count = size;
    seen.last = list->last;
  }
  // The set compares node pointers, so the lookup finds equal names only because both sides went
  // through ZelkNode_normalize.
  if (seen.names.count(name) != 0) {
    StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), "Error at line %d: duplicated declaration of %N\n",
                           node_get_lineno(item), name);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
}
node_ptr car_of(node_ptr n) { return car(n); }

// A directed port keeps its declaration in the cdr; another node is taken to be the declaration
// itself.
node_ptr unwrap_port(node_ptr port) { return node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port; }

// Walks nested array types from the outside in and looks for a name or a bit or array selection in
// each index range. For an array over 0..3 whose elements are arrays over 0..n, the first range
// has no name and the second contains the ATOM n, so the result is true.
bool size_is_symbolic(node_ptr type)
{
  for (node_ptr t = type; t != nullptr; t = cdr(t)) {
    // The marker may wrap the type at any level, so it is stepped through before the array test; a
    // marker with nothing inside ends the walk.
    if (node_get_type(t) == NON_CONTINUOUS) {
      t = car(t);
      if (t == nullptr) break;
    }
    if (node_get_type(t) != ARRAY_TYPE) break;
    node_ptr range = car(t);
    if (range != nullptr && ZelkNode_contains_node_types(range, 4, DOT, ATOM, BIT, ARRAY)) return true;
  }
  return false;
}

void zelk_compile_compile_port(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr decl = unwrap_port(item);
  // The symbol is declared from the bare declaration, while the calls below store the item whole,
  // so its direction is kept.
  ZelkSpec_declare_symbol(spec, c, decl);
  // A port sized by parameters, or whose values depend on them.
  if (size_is_symbolic(cdr(decl)) || ZelkParamUtil_is_port_type_parametric(c, decl)) {
    // Builds the same shape as a ZELK_PARAM_PORT item that comes from the tree, with the port in
    // the car.
    ZelkComponent_add_param_port(c, NodeMgr_new_lined_node(nodes_of(env), ZELK_PARAM_PORT, item, nullptr,
                                                   node_get_lineno(item)));
  } else {
    ZelkComponent_declare_interface_var(c, item);
  }
}

void compile_contract(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  zelk_compile_set_time_interpretation(spec, cdr(item));
  // Checked before the contract is created, so a duplicate that unwinds leaves no contract behind.
  ZelkSyntacticCheck_check_for_double_definition(env, ZelkComponent_get_contract_assoc(c), item);
  ZelkContract_ptr k = ZelkContract_create_from_assertions(env, car(cdr(item)), cdr(cdr(item)));
  ZelkContract_set_id(k, ZelkNode_normalize(env, car(item)));
  ZelkComponent_add_contract(c, k);
}

void compile_param_contract(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  zelk_compile_set_time_interpretation(spec, cdr(item));
  node_ptr header = car(item);  // cons(name, cons(cons(index, guard), bound))
  node_ptr name = car(header);
  node_ptr index = car(car(cdr(header)));
  node_ptr guard = cdr(car(cdr(header)));
  node_ptr bound = cdr(cdr(header));
  if (ZelkComponent_get_param_contract(c, name) != nullptr) {
    fail(env, "Error at line %d: duplicated declaration of %N\n", ZelkNode_normalize(env, name),
         node_get_lineno(item));
  }
  // Needs the header as parsed, so it runs before the parts are turned into a bound and a
  // contract.
  ParamNodes_check_param_contract_header_instance(header);
  // The bound is optional and stays null when absent; compile_refinedby tests for that when it
  // reads it back.
  IterationBound_ptr b = bound != nullptr ? IterationBound_create(env, bound) : nullptr;
  ParamZelkContract_ptr k =
      ParamZelkContract_create(env, ZelkNode_normalize(env, name), index, car(cdr(item)), cdr(cdr(item)), guard, b);
  ZelkComponent_add_param_contract(c, k);
}

// The whole item is handed to ZelkOperation_create, because provided or required is the type of
// the item and not of the operation inside it.
void compile_operation(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr op = car(item);
  node_ptr name = ZelkNode_normalize(env, car(op));
  if (ZelkComponent_get_operation(c, name) != nullptr) {
    fail(env, "Error at line %d: duplicated declaration of %N\n", name, node_get_lineno(item));
  }
  ZelkOperation_ptr o = ZelkOperation_create(env, item);
  ZelkComponent_declare_operation_events(c, o);
  ZelkComponent_add_operation(c, o);
  // ZelkSpec_declare_symbol reads a type from the cdr, so a node is built that pairs the name with
  // what follows the operation's second field.
  ZelkSpec_declare_symbol(spec, c, NodeMgr_find_node(nodes, ZELK_OPERATION, car(op), cdr(cdr(op))));
}

void compile_interface_item(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  switch (node_get_type(item)) {
    case LTLSPEC:
      zelk_compile_set_time_interpretation(spec, item);
      // The list stores whole items while car(item) is passed here, hence the key function takes
      // one car more to reach the same name.
      check_double_in_list(env, ZelkComponent_get_ltlspec_list(c), car(item),
                           [](node_ptr a) { return car(car(a)); });
      ZelkComponent_add_ltlspec(c, item, false);
      break;
    case DEFINE:
      zelk_compile_set_time_interpretation(spec, item);
      ZelkComponent_declare_interface_define(c, item);
      break;
    case ZELK_PORT:
      StreamMgr_print_output(StreamMgr_of(env), "ZELK_PORT should not be here");
      UTILS_UNREACHABLE();
    case ZELK_PARAMETER: zelk_compile_compile_port(spec, c, item); break;
    case ZELK_TIMER:
    case ZELK_DELAY: ZelkSpec_declare_symbol(spec, c, item); break;
    case ZELK_CONTRACT: compile_contract(spec, c, item); break;
    case ZELK_PROVIDED:
    case ZELK_REQUIRED: compile_operation(spec, c, item); break;
    case ZELK_DIRECTED_PORT:
      zelk_compile_compile_port(spec, c, item);
      ZelkSyntacticCheck_check_noncontinuous_annotation(spec, cdr(item));
      break;
    // The tree already marks this port as parametric, so the size test is skipped and the item is
    // stored as it stands; its symbol is still declared from the bare port.
    case ZELK_PARAM_PORT: {
      node_ptr port = car(item);
      ZelkSpec_declare_symbol(spec, c, unwrap_port(port));
      ZelkComponent_add_param_port(c, item);
      if (node_get_type(port) == ZELK_DIRECTED_PORT) ZelkSyntacticCheck_check_noncontinuous_annotation(spec, cdr(port));
      break;
    }
    case ZELK_PARAMETER_ASSUMPTIONS: ZelkComponent_add_parameter_assumption(c, car(item)); break;
    case ZELK_PARAM_CONTRACT: compile_param_contract(spec, c, item); break;
    default: UTILS_UNREACHABLE();
  }
}

void zelk_compile_compile_param_subcomp_node(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr part = car(item);
  node_ptr name;
  // The name of a single subcomponent is the car of the part; in an array it lies one level
  // deeper.
  if (node_get_type(part) == ZELK_SUB) name = car(part);
  else if (node_get_type(part) == ZELK_SUB_ARRAY) name = car(car(part));
  else UTILS_UNREACHABLE();
  node_ptr key = ZelkNode_normalize(env, name);
  // Plain and parametric subcomponents share one set of names, so both tables are asked.
  if (ZelkComponent_get_sub_type_name(c, key) != nullptr || ZelkComponent_is_param_subcomponent(c, key)) {
    fail(env, "Error at line %d: duplicated declaration of %N\n", key, node_get_lineno(item));
  }
  ZelkComponent_add_param_sub(c, item);
}

// The callers pass kind 1 for consistency, 2 for possibility and 3 for entailment. Kinds 2 and 3
// carry an assertion ahead of the property names; kind 1 has the names alone.
void zelk_compile_compile_validation_prop(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr id = ZelkNode_normalize(env, car(item));
  // The lookup goes by printed name, so the normalized identifier is printed first; the text is
  // freed before fail, which does not come back.
  char* text = Zelk_sprint(env, id);
  const bool dup = ZelkComponent_get_validation_prop(c, text) != nullptr;
  free(text);
  if (dup) fail(env, "Error at line %d: duplicated declaration of %N\n", id, node_get_lineno(item));
  node_ptr n = ZelkNode_normalize(env, item);
  node_ptr rest = cdr(n);
  node_ptr assertion = nullptr;
  // For an item of kind 2 with rest (p, a, b), the assertion becomes p and the names left are a
  // and b. For kind 1, rest (a, b) is taken as it is.
  if (kind != 1) {
    assertion = car(rest);
    rest = cdr(rest);
  }
  Olist_ptr ids = Olist_create();
  for (node_ptr l = rest; l != nullptr; l = cdr(l)) Olist_append(ids, car(l));
  ZelkComponent_add_validation_prop(
      c, ZelkValidationProp_create(env, car(n), ZelkComponent_get_name(c), ids, assertion, kind));
}

// A refinement: the refined contract (possibly a parametric header) and
// the set of refining contract names, repeated names dropped with a warning.
void compile_refinedby(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr refined = car(item);
  bool parametric = node_get_type(refined) == CONS;
  if (!parametric) {
    // A plain name can still denote a parametric contract. Its header is then rebuilt as
    // cons(name, cons(cons(index, guard), bound)), the layout compile_param_contract reads, so
    // both spellings continue the same way. This works because interface items are compiled before
    // refinement items.
    ParamZelkContract_ptr pk = ZelkComponent_get_param_contract(c, refined);
    if (pk != nullptr) {
      parametric = true;
      IterationBound_ptr b = ParamZelkContract_get_iteration_bound(pk);
      node_ptr bound = b != nullptr ? IterationBound_get_self_as_node(b) : nullptr;
      refined = NodeMgr_cons(nodes, refined,
                             NodeMgr_cons(nodes,
                                          NodeMgr_cons(nodes, ParamZelkContract_get_index_var(pk),
                                                       ParamZelkContract_get_guard(pk)),
                                          bound));
    }
  }
  node_ptr key = ZelkNode_normalize(env, parametric ? car(refined) : refined);
  // Plain and parametric refinements are kept apart, so both are searched under the bare contract
  // name to allow one refinement for each contract.
  if (find_assoc(ZelkComponent_get_refine_assoc(c), key) != nullptr ||
      ZelkComponent_get_param_contract_refinement(c, key) != nullptr) {
    fail(env, "Error at line %d: duplicated declaration of %N\n", key, node_get_lineno(item));
  }
  Set_t set = Set_MakeEmpty();
  for (node_ptr l = cdr(item); l != nullptr; l = cdr(l)) {
    node_ptr name = ZelkNode_normalize(env, car(l));
    if (Set_IsMember(set, name)) {
      // Repeating a name is tolerated: with a, b, a the second a gives a warning and the set holds
      // a and b. Repeating the whole refinement, as tested above, is an error.
      Zelk_warning_or_error_message(env, true,
                                    "Warning: at line %d: ignored duplicated contract %N in refinedby declaration\n",
                                    node_get_lineno(item), name);
      continue;
    }
    // The call returns the resulting set, which must replace the old handle.
    set = Set_AddMember(set, name);
  }
  // The parametric form keeps its full header, since index, guard and bound are needed later; the
  // plain form needs just the normalized name.
  if (parametric) ZelkComponent_add_param_refinedby(c, refined, set);
  else ZelkComponent_add_refinedby(c, key, set);
}

void compile_refinement_item(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr item)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  switch (node_get_type(item)) {
    case TRANS: ZelkComponent_add_trans(c, car(item)); break;
    case INIT: ZelkComponent_add_init(c, car(item)); break;
    case INVAR: ZelkComponent_add_invar(c, car(item)); break;
    case JUSTICE: ZelkComponent_add_fairness(c, car(item)); break;
    case LTLSPEC:
      // Compared with the refinement assertions alone; the interface assertions are in another
      // list with its own table of seen names.
      check_double_in_list(env, ZelkComponent_get_ltlspec_ref_list(c), car(item),
                           [](node_ptr a) { return car(car(a)); });
      ZelkComponent_add_ltlspec(c, item, true);
      break;
    case DEFINE: ZelkComponent_declare_refinement_define(c, item); break;
    case URGENT:
      ZelkComponent_add_urgent(c, car(item));
      ZelkSpec_set_is_there_urgent(spec);
      break;
    case VAR:
      ZelkSpec_declare_symbol(spec, c, item);
      ZelkSyntacticCheck_check_noncontinuous_annotation(spec, item);
      break;
    case ZELK_SUB: {
      node_ptr key = ZelkNode_normalize(env, car(item));
      if (ZelkComponent_get_sub_type_name(c, key) != nullptr) {
        fail(env, "Error at line %d: duplicated declaration of %N\n", key, node_get_lineno(item));
      }
      ZelkComponent_declare_sub(c, item);
      break;
    }
    case ZELK_CONNECTION:
      // An iterated or/and on the right side makes the connection parametric even though it has no
      // guard or bounds of its own, hence the two null arguments.
      if (ZelkNode_contains_node_types(cdr(item), 2, ZELK_BIG_OR, ZELK_BIG_AND)) {
        ZelkComponent_add_param_connection(c, ParamZelkConnection_create(env, car(item), cdr(item), nullptr, nullptr));
      } else {
        // Here the list elements have the same shape as the item passed, so a single car reaches
        // the name on both sides.
        check_double_in_list(env, ZelkComponent_get_connection_list(c), item, car_of);
        ZelkComponent_add_connection(c, item);
      }
      break;
    case ZELK_REFINEDBY: compile_refinedby(spec, c, item); break;
    case ZELK_CONSTRAINT: ZelkComponent_add_constraint(c, car(item)); break;
    case ZELK_CONSISTENCY: zelk_compile_compile_validation_prop(spec, c, item, 1); break;
    case ZELK_POSSIBILITY: zelk_compile_compile_validation_prop(spec, c, item, 2); break;
    case ZELK_ENTAILMENT: zelk_compile_compile_validation_prop(spec, c, item, 3); break;
    case ZELK_SUB_ARRAY:
      // A bare array is wrapped so that the helper finds the part in car(item), as it does for
      // ZELK_PARAM_SUB.
      zelk_compile_compile_param_subcomp_node(spec, c, NodeMgr_new_lined_node(nodes, ZELK_PARAM_SUB, item, nullptr, node_get_lineno(item)));
      break;
    case ZELK_PARAM_SUB: zelk_compile_compile_param_subcomp_node(spec, c, item); break;
    case ZELK_PARAM_CONNECTION: {
      node_ptr sides = car(item);
      node_ptr extra = cdr(item);
      // Three shapes are told apart: DOT(g, CONS(...)) gives guard g and the list as bounds, a
      // bare CONS gives bounds only, and the rest, such as DOT(u, on) or null, is taken as the
      // guard with no bounds.
      node_ptr guard = nullptr;
      node_ptr bounds = nullptr;
      // Guard and bounds together are a DOT over the bound list; a guard
      // that is a dotted name (u.on) is a DOT too, over a name.
      if (extra != nullptr && node_get_type(extra) == DOT && cdr(extra) != nullptr &&
          node_get_type(cdr(extra)) == CONS) {
        guard = car(extra);
        bounds = cdr(extra);
      } else if (extra != nullptr && node_get_type(extra) == CONS) {
        bounds = extra;
      } else {
        guard = extra;
      }
      Olist_ptr bound_nodes = Olist_create();
      for (node_ptr b : IterationBound_list(bounds)) Olist_append(bound_nodes, b);
      ZelkComponent_add_param_connection(c,
                                         ParamZelkConnection_create(env, car(sides), cdr(sides), guard, bound_nodes));
      break;
    }
    default: UTILS_UNREACHABLE();
  }
}

void compile_component(ZelkSpec_ptr spec, node_ptr decl)
{
  TarvoEnv_ptr env = env_of(spec);
  // Names seen in this component's lists; dropped when the component is
  // done, also when an error unwinds through it.
  std::unordered_map<Olist_ptr, SeenNames> seen_names;
  struct SeenScope {
    std::unordered_map<Olist_ptr, SeenNames>* saved;
    // Keeps the earlier pointer and puts it back in the destructor, instead of assuming that it
    // was null.
    explicit SeenScope(std::unordered_map<Olist_ptr, SeenNames>* now) : saved(g_seen_names) { g_seen_names = now; }
    ~SeenScope() { g_seen_names = saved; }
  } seen_scope(&seen_names);
  ZelkComponent_ptr c = ZelkComponent_create(env);
  node_ptr name = car(decl);
  bool system = false;
  if (name != nullptr && node_get_type(name) == ZELK_SYSTEM) {
    system = true;
    node_ptr given = car(name);
    // A specification has at most one system component. The new component is not yet in the
    // specification, so this path has to destroy it itself.
    if (ZelkSpec_get_system(spec) != nullptr) {
      ZelkComponent_destroy(c);
      StreamMgr_print_error(StreamMgr_of(env), "Error at line %d: duplicated system component\n",
                            node_get_lineno(decl));
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    // An unnamed system component is called system and then takes part in the duplicate name check
    // below like the others.
    name = given != nullptr ? given : Zelk_atom(env, "system");
  }
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%s: ", "zelk_compile_handle_comp_name");
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "Compiling component %N\n", name);
  ZelkComponent_set_name(c, name);
  if (find_assoc(ZelkSpec_get_component_assoc(spec), ZelkComponent_get_name(c)) != nullptr) {
    // The name is fetched first, because the component it is read from is gone when the message is
    // printed.
    node_ptr n = ZelkComponent_get_name(c);
    ZelkComponent_destroy(c);
    fail(env, "Error at line %d: duplicated declaration of %N\n", n, node_get_lineno(decl));
  }
  // Added before its body is compiled: from here on an error destroys the component through the
  // specification, and the paths below must not destroy it themselves.
  ZelkSpec_add_component(spec, c);
  if (system) ZelkSpec_set_system(spec, c);

  node_ptr body = cdr(decl);
  // Interface items go first, since a refinement may look up contracts declared here.
  for (node_ptr l = car(body); l != nullptr; l = cdr(l)) compile_interface_item(spec, c, car(l));
  node_ptr refinement = cdr(body);
  if (refinement != nullptr) {
    if (node_get_type(refinement) == ZELK_ASYNC_REFINEMENT) {
      ZelkComponent_set_async(c);
      // One component with an asynchronous refinement is enough to change this for the whole
      // specification.
      ZelkSpec_unset_synchronous(spec);
    }
    for (node_ptr l = car(refinement); l != nullptr; l = cdr(l)) {
      // Refinement items are scanned here for time operators in one place, whereas
      // compile_interface_item does so only in the cases that need it.
      zelk_compile_set_time_interpretation(spec, car(l));
      compile_refinement_item(spec, c, car(l));
    }
  }

  // Contracts whose assumption or guarantee names an interface assertion.
  auto resolve_named = [&](ZelkContract_ptr k) {
    // Only an ATOM or a DOT can be a name; other expressions, and names that match no assertion,
    // are left alone. This runs after the item loops, so a contract may name an assertion declared
    // further down.
    node_ptr a = ZelkContract_get_assumption(k);
    node_ptr fa = a != nullptr && (node_get_type(a) == ATOM || node_get_type(a) == DOT)
                      ? ZelkComponent_get_assertion(c, a, true)
                      : nullptr;
    // Both the name and the assertion found are handed over, so the contract can keep the
    // reference as well as its meaning.
    if (fa != nullptr) ZelkContract_set_assumption_with_assertion(k, a, fa);
    node_ptr g = ZelkContract_get_guarantee(k);
    node_ptr fg = g != nullptr && (node_get_type(g) == ATOM || node_get_type(g) == DOT)
                      ? ZelkComponent_get_assertion(c, g, true)
                      : nullptr;
    if (fg != nullptr) ZelkContract_set_guarantee_with_assertion(k, g, fg);
  };
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    resolve_named((ZelkContract_ptr)Oiter_element(it));
  }
  for (Oiter it = Olist_first(ZelkComponent_get_param_contracts(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    resolve_named((ZelkContract_ptr)Oiter_element(it));
  }
  // The flag holds for the whole specification and is only raised, so once it is set the scans of
  // later components are skipped.
  if (!ZelkSpec_does_language_require_parvend(spec) && ZelkComponent_does_language_require_parvend(c)) {
    zelk_spec_set_language_requires_parvend(spec);
  }
  // The decision diagrams hold integer leaves only: a real constant (0.5 < 1,
  // 1 + 0.5) can neither be compared nor added there, and two spellings of
  // one value (1 and 1.0) would be different leaves; nor have they any
  // encoding of the transcendental functions (pow(a, 2) over a : 0..3).
  // Such formulas go to the SMT solver, which computes with them exactly.
  if (!ZelkSpec_does_language_require_parvend(spec) && ZelkComponent_uses_real_terms(c)) {
    zelk_spec_set_language_requires_parvend(spec);
  }
}

ZelkSpec_ptr zelk_compile_compile_partial(ZelkSpec_ptr spec, node_ptr tree, TypeCheckerZelk_ptr* checker)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr mgr = ErrorMgr_of(env);
  *checker = nullptr;
  // Opens the recovery point that errors below unwind to; the success path must close it with the
  // cancel at the end of the try block.
  ErrorMgr_new_long_jmp(mgr);
  try {
    node_ptr time = car(tree);
    // The time requirement is optional; without one no time model is demanded.
    if (time != nullptr) {
      switch (node_get_type(time)) {
        case ZELK_REQUIRES_DISCRETE: ZelkSpec_set_required_discrete_time(spec); break;
        case ZELK_REQUIRES_HYBRID: ZelkSpec_set_required_hybrid_time(spec); break;
        case ZELK_REQUIRES_TIMED: ZelkSpec_set_required_timed(spec); break;
        default: UTILS_UNREACHABLE();
      }
    }
    for (node_ptr l = cdr(tree); l != nullptr; l = cdr(l)) compile_component(spec, car(l));
    // These checks look at the specification as a whole, so they wait until the last component has
    // been compiled.
    ZelkSyntacticCheck_check_param_declarations(spec);
    ZelkSyntacticCheck_check_tree_of_param_components(spec);
    *checker = TypeCheckerZelk_create(spec);
    // The checker exists only once the parametric declarations have passed. On success it is left
    // to the caller, who must destroy it.
    TypeCheckerZelk_check_parametrized_architecture(*checker);
    ZelkSyntacticCheck_check_time_interpretation(spec);
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    // The checker was created over the specification, so it goes first, and the caller's pointer
    // is reset to null to keep it from being destroyed twice.
    if (*checker != nullptr) TypeCheckerZelk_destroy(*checker);
    *checker = nullptr;
    ZelkSpec_destroy(spec);
    return nullptr;
  }
  return spec;
}

// The checker stays the caller's on success and on failure; only the specification is destroyed
// here.
ZelkSpec_ptr zelk_compile_complete_compilation(ZelkSpec_ptr spec, TypeCheckerZelk_ptr checker)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr mgr = ErrorMgr_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  ErrorMgr_new_long_jmp(mgr);
  try {
    ZelkSyntacticCheck_check_tree_of_components(spec);
    ZelkSyntacticCheck_check_sync_async_refinement(spec);
    // Sub-components of asynchronous components get their stutter event
    // port; their contracts must not mention it.
    ZelkAsync_zelk_declare_stutter_vars(spec);
    ZelkSpec_declare_refinement_vars(spec, false);
    // The order of these calls decides the property indices: component by component, first
    // contracts, then interface assertions, then refinement assertions, then validation
    // properties.
    for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
      auto c = (ZelkComponent_ptr)Oiter_element(ci);
      for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        ZelkSpec_add_contract_property(spec, (ZelkContract_ptr)Oiter_element(it), c);
      }
      for (Olist_ptr l : {ZelkComponent_get_ltlspec_list(c), ZelkComponent_get_ltlspec_ref_list(c)}) {
        for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
          ZelkSpec_add_ltlspec_property(spec, (node_ptr)Oiter_element(it), c);
        }
      }
      // By identifier: the component's table is keyed by pointer, so its
      // order changes from run to run, and with it the database indices.
      // In table order, the same command file (go_zelk -i specs/validation.jov
      // of the contract end-to-end cases, then zelk_debug_property -n 6)
      // debugged "e_bad" in one run, "c_ok" in the next, and nothing in a
      // third; e2e zelk/diag_debug shows the indices.
      std::vector<std::pair<std::string, ZelkValidationProp_ptr>> vprops;
      for (auto& [k, v] : entries(ZelkComponent_get_validation_props_assoc(c))) {
        char* name = Zelk_sprint(env_of(spec), ZelkValidationProp_get_prop_id((ZelkValidationProp_ptr)v));
        // The text is copied into a std::string here, so the printed buffer can be freed at once.
        vprops.emplace_back(name, (ZelkValidationProp_ptr)v);
        free(name);
      }
      // Identifiers are unique within a component, since duplicates were rejected when it was
      // compiled, so no two entries tie and the order is fully determined.
      std::sort(vprops.begin(), vprops.end(), [](auto& a, auto& b) { return a.first < b.first; });
      for (auto& [name, p] : vprops) {
        node_ptr list = nullptr;
        Olist_ptr ids = ZelkValidationProp_get_props(p);
        node_ptr raw = nullptr;
        for (Oiter it = Olist_first(ids); !Oiter_is_end(it); it = Oiter_next(it)) {
          // Each cons puts its element in front, so names a, b, c come out as c, b, a and the
          // reverse below restores their order.
          raw = NodeMgr_cons(nodes, (node_ptr)Oiter_element(it), raw);
        }
        raw = reverse(raw);
        list = ZelkNode_find_atom_rec(nodes, raw);
        const int kind = ZelkValidationProp_get_validation_type(p);
        // Puts the assertion back in front of the names: with assertion p and names a and b the
        // list is (p, a, b), while kind 1 passes (a, b).
        if (kind != 1) list = NodeMgr_find_node(nodes, CONS, ZelkValidationProp_get_assertion(p), list);
        ZelkSpec_add_validation_property(spec, p, list, c, kind);
      }
    }
    ZelkSyntacticCheck_check_declarations(spec);
    ZelkSyntacticCheck_connection_direction(spec);
    // This check also ran in the first phase; instantiation and the declarations made above come
    // in between and may add to what it has to judge.
    ZelkSyntacticCheck_check_time_interpretation(spec);
    TypeCheckerZelk_check_zelk(checker);
    ZelkSpec_declare_operation_connections(spec);
    ZelkSyntacticCheck_event_type(spec);
    ZelkSpec_normalize(spec);
    ZelkSyntacticCheck_connection(spec);
    ErrorMgr_cancel_long_jmp(mgr);
  } catch (const ErrorMgrUnwind&) {
    // An unwind can come from any step above, with properties partly registered, so the
    // specification is given up as a whole.
    ZelkSpec_destroy(spec);
    return nullptr;
  }
  return spec;
}

}  // namespace

// Records what the declared type says about the language, then passes the declaration to the
// component unchanged. A declaration without a type skips the first part.
void ZelkSpec_declare_symbol(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr decl)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr type = cdr(decl);
  if (type != nullptr) {
    if (node_get_type(type) == NON_CONTINUOUS) {
      ZelkSpec_set_is_there_noncontinuous(spec);
      type = car(type);
    }
    // Descends through array types to the element type, so an array of arrays of continuous values
    // still raises the continuous flag. The walk ends at the first type that is neither an array
    // nor a marker.
    for (node_ptr t = type; t != nullptr;) {
      const int tt = node_get_type(t);
      if (tt == CONTINUOUS) ZelkSpec_set_is_there_continuous(spec);
      else if (tt == CLOCK) ZelkSpec_set_is_there_clock_var(spec);
      else if (tt == SCALAR) {
        for (node_ptr v = car(t); v != nullptr; v = cdr(v)) {
          // Only symbolic values become constants of the specification: of an enumeration {idle,
          // 3} just idle is entered.
          if (car(v) != nullptr && node_get_type(car(v)) == ATOM) {
            insert_assoc(spec->constants, NodeMgr_find_atom(nodes_of(env), car(v)),
                         NodeMgr_find_node(nodes_of(env), HRELTL_CONSTANT, nullptr, nullptr));
          }
        }
      }
      if (tt == ARRAY_TYPE || tt == WORDARRAY_TYPE || tt == INTARRAY_TYPE) t = cdr(t);
      else if (tt == NON_CONTINUOUS) t = car(t);
      else break;
    }
  }
  ZelkComponent_declare_symbol(c, decl);
}

ZelkSpec_ptr ZelkCompile_compile_partial(ZelkSpec_ptr spec, node_ptr tree)
{
  ZelkSpecFileScope named(env_of(spec));
  TypeCheckerZelk_ptr checker = nullptr;
  ZelkSpec_ptr res = zelk_compile_compile_partial(spec, tree, &checker);
  // This entry stops before instantiation, so the checker has no further use; completing the
  // compilation later creates a new one.
  if (checker != nullptr) TypeCheckerZelk_destroy(checker);
  return res;
}

ZelkSpec_ptr ZelkCompile_complete_compilation(ZelkSpec_ptr spec)
{
  TypeCheckerZelk_ptr checker = TypeCheckerZelk_create(spec);
  ZelkSpec_ptr res = zelk_compile_complete_compilation(spec, checker);
  // Destroyed whether or not the compilation succeeded, because the second phase never destroys
  // the checker.
  TypeCheckerZelk_destroy(checker);
  return res;
}

ZelkSpec_ptr ZelkCompile_compile(ZelkSpec_ptr spec, node_ptr tree)
{
  // Compiling without assignments is the same path with an empty list, so parameters must then get
  // their values from the specification itself.
  return ZelkCompile_compile_with_assignments(spec, tree, nullptr);
}

ZelkSpec_ptr ZelkCompile_compile_with_assignments(ZelkSpec_ptr spec, node_ptr tree, node_ptr assignments)
{
  TarvoEnv_ptr env = env_of(spec);
  ZelkSpecFileScope named(env);
  ErrorMgr_ptr mgr = ErrorMgr_of(env);
  TypeCheckerZelk_ptr checker = nullptr;
  ErrorMgr_new_long_jmp(mgr);
  try {
    // On failure the specification and the checker are already destroyed, so only the recovery
    // point opened here remains to be closed.
    if (zelk_compile_compile_partial(spec, tree, &checker) == nullptr) {
      ErrorMgr_cancel_long_jmp(mgr);
      return nullptr;
    }
    // Parametric items fixed by the specification itself become plain
    // items; every architectural parameter must have received a value.
    ZelkInstantiator_ptr inst = ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(env, assignments));
    // Protect turns an unwind inside the three steps into a false result, so the instantiator is
    // cleaned up below on both outcomes.
    const bool instantiated = ErrorMgr_protect(mgr, [&] {
      ZelkInstantiator_preprocess_arch_parameters(inst);
      ZelkInstantiator_instantiate(inst);
      // Comes last, because only after instantiation can it be told whether a parameter was left
      // without a value.
      ZelkInstantiator_check_param_instantiations(inst);
    });
    // Detaches the specification before the instantiator is destroyed, as it is still used below.
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkInstantiator_destroy(inst);
    if (!instantiated) {
      ZelkSpec_destroy(spec);
      TypeCheckerZelk_destroy(checker);
      ErrorMgr_cancel_long_jmp(mgr);
      return nullptr;
    }
    // May return null with the specification already destroyed; the checker is released next in
    // either case and the result passed on as it is.
    ZelkSpec_ptr res = zelk_compile_complete_compilation(spec, checker);
    TypeCheckerZelk_destroy(checker);
    ErrorMgr_cancel_long_jmp(mgr);
    return res;
  } catch (const ErrorMgrUnwind&) {
    if (checker != nullptr) TypeCheckerZelk_destroy(checker);
    return nullptr;
  }
}
