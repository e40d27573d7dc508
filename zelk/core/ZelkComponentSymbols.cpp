// Component symbols: declarations into the component's layers, port
// directions, symbol queries and the iterator over symbols by layer and
// kind.
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "kavri/core/ic3/ic3Theory.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Enters a component's ports, parameters, variables, functions and defines into named layers of
// its symbol table, and answers questions about them. A declaration is unpacked, its name
// resolved, its event types turned into booleans, and the symbol is then placed in the interface,
// internal or refinement layer with its direction kept in a separate map. Queries resolve the name
// in the same way and read the table, so the layer must exist and the declaration must have been
// made first. Operations are recorded by name outside the table, which is why several queries
// treat undeclared names separately. An iterator walks the symbols layer by layer.
SymbLayer_ptr layer_of(const ZelkComponent_ptr self, const char* name)
{
  return SymbTable_get_layer(self->symb_table, name);
}

// Expects a name that has already been resolved. A layer that does not exist counts as not holding
// the symbol, so queries work before all layers have been created.
bool in_layer(const ZelkComponent_ptr self, const char* name, node_ptr resolved)
{
  SymbLayer_ptr l = layer_of(self, name);
  return l != nullptr && SymbLayer_is_symbol_in_layer(l, resolved);
}

node_ptr norm(const ZelkComponent_ptr self, node_ptr n) { return ZelkNode_normalize(env_of(self), n); }

bool in_sub_operations(const ZelkComponent_ptr self, node_ptr symbol)
{
  // Normalized names are compared, as add_sub_operation stores them that way. These names are not
  // declared in the symbol table, so callers come here after the table has given no answer.
  return Set_IsMember(self->sub_operations, norm(self, symbol));
}


// Chosen in zelk_component_declare_var: parameters become frozen, ports with an event type input,
// and the rest state variables. Functions are declared by another route and have no kind.
enum VarKind { STATE, INPUT, FROZEN };

// Declares `name` with a type node in the layer: arrays declare the array
// and then each element; a non-continuous wrapper marks the variable.
void declare_typed(ZelkComponent_ptr self, SymbLayer_ptr layer, node_ptr name, node_ptr type, VarKind kind)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  bool noncont = false;
  // The wrapper comes off first, because it would otherwise hide an array type from the test
  // below. The flag remembers it for the marking.
  if (ZelkNode_is_noncontinuous_type(type)) {
    noncont = true;
    type = car(type);
  }
  if (node_get_type(type) == ARRAY_TYPE) {
    // The elements are those of the instantiated type, whose bounds are
    // evaluated (a bound may be written as an expression, as (3 - 1)).
    SymbType_ptr array = Compile_InstantiateType(self->symb_table, layer, name, type, nullptr);
    // The array itself must be declared as well as its elements, since set_var_direction and the
    // port array query ask the table for the array symbol.
    SymbLayer_declare_variable_array(layer, name, array);
    if (noncont) SymbTable_mark_var_as_non_continuous(self->symb_table, name);
    const int lo = SymbType_get_array_lower_bound(array);
    const int hi = SymbType_get_array_upper_bound(array);
    // The wrapper is put back around the element type so that the recursive call marks the
    // elements as non-continuous too, not just the array.
    node_ptr sub = noncont ? ZelkNode_noncontinuous(nodes, cdr(type)) : cdr(type);
    // Both bounds are included. An array over 0..2 declares name[0], name[1] and name[2], and if
    // the element type is again an array, the recursion goes on to name[0][0] and so forth.
    for (int i = lo; i <= hi; ++i) {
      node_ptr elem = NodeMgr_find_node(nodes, ARRAY, name, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr));
      declare_typed(self, layer, elem, sub, kind);
    }
    return;
  }
  // The full type, not the shared one: a range or an enumeration keeps its
  // values (so the variable stays finite-state) and its symbolic values
  // become constants of the layer (so formulas may name them).
  SymbType_ptr st = Compile_InstantiateType(self->symb_table, layer, name, type, nullptr);
  switch (kind) {
    case STATE: SymbLayer_declare_state_var(layer, name, st); break;
    case INPUT: SymbLayer_declare_input_var(layer, name, st); break;
    case FROZEN: SymbLayer_declare_frozen_var(layer, name, st); break;
  }
  // The mark is set by name in the symbol table, so it follows the declaration of the variable.
  if (noncont) SymbTable_mark_var_as_non_continuous(self->symb_table, name);
}

// The type node keeps the argument types as a list in its car and the result type in its cdr. The
// function is created uninterpreted, that is, with a signature and no definition.
SymbType_ptr function_type(TarvoEnv_ptr env, node_ptr type)
{
  std::vector<SymbType_ptr> args;
  for (node_ptr l = car(type); l != nullptr; l = cdr(l)) args.push_back(SymbType_from_node(env, car(l)));
  NFunction_ptr f = NFunction_create_uninterpreted((int)args.size(), args.data(), SymbType_from_node(env, cdr(type)));
  return SymbType_create_nfunction(env, f);
}

// Common path for ports, parameters and variables of the three layers. The steps depend on their
// order: the shape of the declaration gives name, type and direction, the type as written is
// checked, the converted type is declared, and the direction is recorded last.
void zelk_component_declare_var(ZelkComponent_ptr self, node_ptr decl, const char* layer_name)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr name = nullptr;
  node_ptr type = nullptr;
  int direction = ZELK_NO_DIRECTION;
  const int t = node_get_type(decl);
  if (t == VAR) {
    // A variable declaration holds name and type as a pair in its car, one level deeper than a
    // port or a parameter.
    name = car(car(decl));
    type = cdr(car(decl));
  } else if (t == ZELK_PARAMETER) {
    name = car(decl);
    type = cdr(decl);
    // A parameter has no written direction and is recorded as an input, since its value comes from
    // outside.
    direction = ZELK_INPUT;
  } else if (t == ZELK_DIRECTED_PORT) {
    direction = node_get_int(decl);
    name = car(cdr(decl));
    type = cdr(cdr(decl));
  } else if (t == ZELK_PORT) {
    name = car(decl);
    type = cdr(decl);
  } else if (t == ZELK_TIMER || t == ZELK_DELAY) {
    Zelk_warning_or_error_message(env, false, "Error: support to 'timer' and 'delay' has been discontinued.\n");
    return;
  } else {
    UTILS_UNREACHABLE();
  }
  node_ptr resolved = ZelkComponent_resolve(self, name);
  // Tested on the resolved name before anything is declared, because a define and a variable share
  // one name space in the table.
  if (SymbTable_is_symbol_define(self->symb_table, resolved)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error: at line %d: symbol %N already declared as a DEFINE.\n"
                                  "DEFINE is no more a synonym for CONNECTION, now it allows,\n"
                                  "as in the SMV language, to assign a name to an expression.\n",
                                  node_get_lineno(decl), name);
  }
  // The type as written is kept, because the conversion below turns events into booleans and the
  // check on parameters could then no longer recognize them.
  node_ptr declared = type;
  bool is_event = false;  // an event type, possibly under array and non-continuity wrappers
  node_ptr converted = ZelkEvent_convert_event_to_boolean(env, nodes, type, &is_event);
  // Looks beneath the non-continuity wrapper, so a wrapped event or continuous type is noticed
  // like a bare one.
  node_ptr inner = ZelkNode_is_noncontinuous_type(declared) ? car(declared) : declared;
  VarKind kind = STATE;
  if (t == ZELK_PARAMETER) {
    if (inner != nullptr && node_get_type(inner) == HRELTL_EVENT) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: parameter %N declared of type event\n",
                                    node_get_lineno(name), name);
    }
    if (inner != nullptr && node_get_type(inner) == CONTINUOUS) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: parameter %N declared of type continuous\n",
                                    node_get_lineno(name), name);
    }
    // A frozen variable keeps its initial value along a whole run, which is what a parameter
    // needs. The parameter queries and the iterator rely on this to tell parameters from ports.
    kind = FROZEN;
  } else if (t != VAR && is_event) {
    kind = INPUT;
  }
  SymbLayer_ptr layer = layer_of(self, layer_name);
  // A function symbol cannot go through declare_typed, which knows only variables, so it is
  // declared directly with its signature.
  if (converted != nullptr && node_get_type(converted) == NFUNCTION_TYPE) {
    SymbLayer_declare_function(layer, resolved, nullptr, function_type(env, converted));
  } else {
    declare_typed(self, layer, resolved, converted, kind);
  }
  // Must come after the declaration: set_var_direction asks the symbol table whether the name is
  // an array, and only then passes the direction on to the elements. A port without a written
  // direction is recorded with ZELK_NO_DIRECTION.
  ZelkComponent_set_var_direction(self, name, direction);
}

void zelk_component_declare_define(ZelkComponent_ptr self, node_ptr define, const char* layer_name)
{
  TarvoEnv_ptr env = env_of(self);
  // The define wraps an EQDEF with the name in its car and the body in its cdr.
  node_ptr eqdef = car(define);
  node_ptr resolved = ZelkComponent_resolve(self, car(eqdef));
  if (SymbTable_is_symbol_declared(self->symb_table, resolved)) {
    // Two messages, because a clash with another define is a plain duplicate while a clash with a
    // port often comes from using DEFINE as a connection.
    if (SymbTable_is_symbol_define(self->symb_table, resolved)) {
      Zelk_warning_or_error_message(env, false, "Error: at line %d: DEFINE %N already declared.\n",
                                    node_get_lineno(define), resolved);
    } else {
      Zelk_warning_or_error_message(env, false,
                                    "Error: at line %d: DEFINE %N already declared as a port.\n"
                                    "DEFINE is no more a synonym for CONNECTION, now it allows,\n"
                                    "as in the SMV language, to assign a name to an expression.\n",
                                    node_get_lineno(define), resolved);
    }
  }
  // The body is stored normalized but its names are not resolved here, so it may refer to symbols
  // that are declared later.
  SymbLayer_declare_define(layer_of(self, layer_name), resolved, nullptr, norm(self, cdr(eqdef)));
}

}  // namespace

/* --------------------------------------------------------- declarations */

void ZelkComponent_declare_symbol(ZelkComponent_ptr self, node_ptr decl)
{
  // Records the declaration as written, in the component's lists and in simple_symb_table, without
  // touching the layers of the full symbol table. ZelkComponent_get_var_type reads what is stored
  // here, whereas the declare methods for interface, internal and refinement symbols fill the
  // layers.
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr name = car(decl);
  node_ptr type = cdr(decl);
  switch (node_get_type(decl)) {
    case VAR:
      // The behaviour is created when the first variable needs it, so a component without
      // variables is not given one here.
      HrcNode_add_state_variable(ZelkComponent_get_behaviour(self) != nullptr
                                     ? self->behaviour
                                     : (self->behaviour = HrcNode_create(env_of(self))),
                                 NodeMgr_cons(nodes, car(decl), cdr(decl)));
      break;
    case ZELK_PORT: Olist_append(self->port_decls, decl); break;
    case ZELK_PARAMETER: Olist_append(self->parameter_decls, decl); break;
    case ZELK_TIMER: Olist_append(self->timer_decls, decl); break;
    case ZELK_DELAY: Olist_append(self->delay_decls, decl); break;
    // Operations go into no list at this point, but they continue to the duplicate check and the
    // insertion below, so their names are taken as well.
    case ZELK_OPERATION: break;
    default: UTILS_UNREACHABLE();
  }
  // The check must run before the insertion, or the declaration would find its own name and be
  // reported as a duplicate.
  ZelkSyntacticCheck_check_for_double_definition(env_of(self), self->simple_symb_table, decl);
  insert_assoc(self->simple_symb_table, ZelkNode_normalize(env_of(self), name), type);
}

void ZelkComponent_declare_interface_var(ZelkComponent_ptr self, node_ptr d)
{
  zelk_component_declare_var(self, d, ZELK_INTERFACE_LAYER);
}
void ZelkComponent_declare_internal_var(ZelkComponent_ptr self, node_ptr d)
{
  zelk_component_declare_var(self, d, ZELK_INTERNAL_LAYER);
}
void ZelkComponent_declare_refinement_var(ZelkComponent_ptr self, node_ptr d)
{
  zelk_component_declare_var(self, d, ZELK_REFINEMENT_LAYER);
}
void ZelkComponent_declare_interface_define(ZelkComponent_ptr self, node_ptr d)
{
  zelk_component_declare_define(self, d, ZELK_INTERFACE_LAYER);
}
void ZelkComponent_declare_refinement_define(ZelkComponent_ptr self, node_ptr d)
{
  zelk_component_declare_define(self, d, ZELK_REFINEMENT_LAYER);
}

// Models an operation by interface ports. An operation with a parameter addr and a return value
// gets ports with the suffixes _call, _ret, _addr_param and _ret_value. The call and the
// parameters are controlled by the caller, the return and its value by the callee.
void ZelkComponent_declare_operation_events(ZelkComponent_ptr self, ZelkOperation_ptr op)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr event = Hreltl_find_event_type(env);
  node_ptr name = ZelkOperation_get_name(op);
  const bool required = ZelkOperation_type_is(op, ZELK_REQUIRED);
  // A required operation is called by this component, so the call leaves as an output and the
  // return arrives as an input. For the other kinds the component is the callee and both
  // directions are swapped.
  const int caller_dir = required ? ZELK_OUTPUT : ZELK_INPUT;
  const int callee_dir = required ? ZELK_INPUT : ZELK_OUTPUT;
  // Registers the port with the operation, then declares it as a directed port through the
  // ordinary interface path. The two event ports thus become input variables there, whatever their
  // direction, because kind and direction are independent.
  auto declare = [&](node_ptr port, node_ptr type, bool callee) {
    ZelkOperation_add_generated_symbol(op, port);
    if (callee) ZelkOperation_add_callee_controlled(op, port);
    node_ptr p = NodeMgr_find_node(nodes, ZELK_PORT, port, type);
    ZelkComponent_declare_interface_var(
        self, NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(callee ? callee_dir : caller_dir), p));
  };
  declare(Zelk_build_symbol(env, name, nullptr, "_call"), event, false);
  declare(Zelk_build_symbol(env, name, nullptr, "_ret"), event, true);
  for (Oiter it = Olist_first(ZelkOperation_get_parameters(op)); !Oiter_is_end(it); it = Oiter_next(it)) {
    // The cdr of a list element is the pair of parameter name and type.
    node_ptr pair = cdr((node_ptr)Oiter_element(it));
    char* pname = Zelk_sprint(env, car(pair));
    std::string suffix = std::string("_") + pname + "_param";
    // The printed name is a buffer this method must free, which can happen as soon as the suffix
    // has its own copy.
    free(pname);
    declare(Zelk_build_symbol(env, name, nullptr, suffix.c_str()), cdr(pair), false);
  }
  // A void operation has no value to carry, so only the _ret event announces that it has finished.
  if (!ZelkOperation_ret_type_is(op, ZELK_VOID)) {
    declare(Zelk_build_symbol(env, name, nullptr, "_ret_value"), ZelkOperation_get_return_type(op), true);
  }
}

void ZelkComponent_add_sub_operation(ZelkComponent_ptr self, node_ptr name)
{
  // The normalized form is what in_sub_operations and is_symbol_operation look for. Adding to a
  // set makes a repeated name harmless.
  self->sub_operations = Set_AddMember(self->sub_operations, norm(self, name));
}

/* ----------------------------------------------------------- directions */

const char* ZelkComponent_port_direction_to_str(int code)
{
  switch (code) {
    case ZELK_INPUT: return "input";
    case ZELK_OUTPUT: return "output";
    case ZELK_NO_DIRECTION: return "";
    default: UTILS_UNREACHABLE();
  }
}

void ZelkComponent_port_direction_print(FILE* out, int code)
{
  switch (code) {
    case ZELK_INPUT: fprintf(out, "INPUT"); return;
    case ZELK_OUTPUT: fprintf(out, "OUTPUT"); return;
    case ZELK_NO_DIRECTION: return;
    default: UTILS_UNREACHABLE();
  }
}

// Records the direction for the symbol and, if it is an array variable, for its elements too, so
// that a query on p[1] needs no detour through p. The symbol should be declared beforehand, as an
// undeclared array would get an entry for its own name alone.
void ZelkComponent_set_var_direction(ZelkComponent_ptr self, node_ptr symbol, int code)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr r = ZelkComponent_resolve(self, symbol);
  insert_assoc(self->port_directions, r, NODE_FROM_INT(code));
  if (!SymbTable_is_symbol_variable_array(self->symb_table, r)) return;
  SymbType_ptr t = SymbTable_get_variable_array_type(self->symb_table, r);
  // With bounds 0..2 the calls cover r[0], r[1] and r[2]. An element that is itself an array
  // spreads the direction further down.
  for (int i = SymbType_get_array_lower_bound(t); i <= SymbType_get_array_upper_bound(t); ++i) {
    ZelkComponent_set_var_direction(
        self, NodeMgr_find_node(nodes, ARRAY, r, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr)), code);
  }
}

int ZelkComponent_get_var_direction(const ZelkComponent_ptr self, node_ptr symbol)
{
  // A symbol without an entry yields null from the map and so 0, the value that
  // does_var_have_direction takes to mean no direction.
  return NODE_TO_INT(find_assoc(self->port_directions, ZelkComponent_resolve(self, symbol)));
}
bool ZelkComponent_does_var_have_direction(const ZelkComponent_ptr self, node_ptr symbol)
{
  return ZelkComponent_get_var_direction(self, symbol) != 0;
}
bool ZelkComponent_is_input_symbol(const ZelkComponent_ptr self, node_ptr symbol)
{
  return ZelkComponent_get_var_direction(self, symbol) == ZELK_INPUT;
}
bool ZelkComponent_is_output_symbol(const ZelkComponent_ptr self, node_ptr symbol)
{
  return ZelkComponent_get_var_direction(self, symbol) == ZELK_OUTPUT;
}
const char* ZelkComponent_get_var_direction_as_string(const ZelkComponent_ptr self, node_ptr symbol)
{
  return ZelkComponent_port_direction_to_str(ZelkComponent_get_var_direction(self, symbol));
}
void ZelkComponent_print_direction(const ZelkComponent_ptr self, MasterPrinter_ptr, FILE* out, node_ptr symbol)
{
  ZelkComponent_port_direction_print(out, ZelkComponent_get_var_direction(self, symbol));
}
hash_ptr ZelkComponent_get_port_direction_hash(const ZelkComponent_ptr self) { return self->port_directions; }
// Swaps the pointer only; the map held before is not freed here.
void ZelkComponent_set_port_direction_hash(ZelkComponent_ptr self, hash_ptr map) { self->port_directions = map; }

/* ------------------------------------------------------- symbol queries */

node_ptr ZelkComponent_resolve(const ZelkComponent_ptr self, node_ptr symbol)
{
  // The key step behind the queries: the table, the layers and the direction map are addressed by
  // the name this returns, resolved without an additional context. A query that skips it could
  // miss a symbol that is declared.
  return ZelkSymbTable_resolve_symbol(self->symb_table, symbol, nullptr);
}

#define ST self->symb_table
bool ZelkComponent_is_symbol_declared(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_symbol_declared(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_define(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_symbol_define(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_constant(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_symbol_constant(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_function(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_symbol_function(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_array_var_element(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_symbol_array_var_element(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_noncontinuous(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_is_var_non_continuous(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_port(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  // Variables of the refinement are not ports, although they are state variables too. Only this
  // layer is excluded, so variables of the internal and sub-component layers pass. Parameters fail
  // the test below because they are frozen.
  if (in_layer(self, ZELK_REFINEMENT_LAYER, r)) return false;
  return SymbTable_is_symbol_state_var(ST, r) || SymbTable_is_symbol_input_var(ST, r) ||
         SymbTable_is_symbol_state_var_array(ST, r) || SymbTable_is_symbol_input_var_array(ST, r);
}
bool ZelkComponent_is_symbol_port_array(const ZelkComponent_ptr self, node_ptr s)
{
  // Asks only whether the symbol is an array variable, whatever its layer or kind, so an array
  // parameter also gives true.
  return SymbTable_is_symbol_variable_array(ST, ZelkComponent_resolve(self, s));
}
bool ZelkComponent_is_symbol_parameter(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  if (in_layer(self, ZELK_REFINEMENT_LAYER, r)) return false;
  // Functions count as parameters together with frozen variables, since their interpretation does
  // not change during a run.
  return SymbTable_is_symbol_frozen_var(ST, r) || SymbTable_is_symbol_frozen_var_array(ST, r) ||
         SymbTable_is_symbol_function(ST, r);
}
bool ZelkComponent_is_symbol_refinement_state_var(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  return in_layer(self, ZELK_REFINEMENT_LAYER, r) && SymbTable_is_symbol_state_var(ST, r);
}
bool ZelkComponent_is_subcomponent_symbol(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  // For a declared symbol the layer decides. An undeclared one can still belong to a sub-component
  // as the name of one of its operations, which lives in sub_operations only.
  if (SymbTable_is_symbol_declared(ST, r)) return in_layer(self, ZELK_SUB_COMPONENTS_LAYER, r);
  return in_sub_operations(self, s);
}
bool ZelkComponent_is_sub_subcomponent_symbol(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  return SymbTable_is_symbol_declared(ST, r) && in_layer(self, ZELK_SUB_SUB_COMPONENTS_LAYER, r);
}
bool ZelkComponent_is_refinement_symbol(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  // The same fallback as for sub-component symbols, so an operation of a sub-component counts as
  // both a sub-component symbol and a refinement symbol.
  if (SymbTable_is_symbol_declared(ST, r)) return in_layer(self, ZELK_REFINEMENT_LAYER, r);
  return in_sub_operations(self, s);
}
bool ZelkComponent_is_interface_symbol(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  if (SymbTable_is_symbol_declared(ST, r)) {
    return in_layer(self, ZELK_INTERFACE_LAYER, r) || in_layer(self, ZELK_INTERNAL_LAYER, r);
  }
  // An undeclared name counts as an interface symbol unless it is an operation of a sub-component,
  // so true does not prove that the symbol exists.
  return !in_sub_operations(self, s);
}
bool ZelkComponent_is_symbol_operation(const ZelkComponent_ptr self, node_ptr s)
{
  // Declared symbols are ruled out first. What remains is an operation if it is the component's
  // own, found in operation_assoc, or one of a sub-component.
  if (ZelkComponent_is_symbol_declared(self, s)) return false;
  node_ptr n = norm(self, s);
  return find_assoc(self->operation_assoc, n) != nullptr || Set_IsMember(self->sub_operations, n);
}

// Gives the type node as declare_symbol stored it, before any instantiation or event conversion.
// For the type held in the symbol table use get_symbol_type or get_symbol_node_type.
node_ptr ZelkComponent_get_var_type(const ZelkComponent_ptr self, node_ptr s)
{
  return (node_ptr)find_assoc(self->simple_symb_table, norm(self, s));
}

SymbType_ptr ZelkComponent_get_symbol_type(const ZelkComponent_ptr self, node_ptr s, bool* noncontinuous)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  // The non-continuity is a mark in the table and not part of the type, so it is returned
  // separately; pass null if it does not matter.
  if (noncontinuous != nullptr) *noncontinuous = SymbTable_is_var_non_continuous(ST, r);
  return SymbTable_get_symbol_type(ST, r);
}

node_ptr ZelkComponent_get_symbol_node_type(const ZelkComponent_ptr self, node_ptr s)
{
  bool nc = false;
  SymbType_ptr t = ZelkComponent_get_symbol_type(self, s, &nc);
  if (t == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr n = SymbType_to_node(t, nodes);
  // Puts the wrapper back that declare_typed removed, so the node again has the form of a declared
  // type.
  return nc ? ZelkNode_noncontinuous(nodes, n) : n;
}

node_ptr ZelkComponent_get_define_body(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbTable_get_define_body(ST, ZelkComponent_resolve(self, s));
}

void ZelkComponent_set_define_body(ZelkComponent_ptr self, node_ptr name, node_ptr body)
{
  node_ptr r = ZelkComponent_resolve(self, name);
  // The layer has to be fetched before the define is removed, as the table finds it through the
  // define. If the symbol is no define there is no layer, and the call changes nothing.
  SymbLayer_ptr layer = SymbTable_define_get_layer(ST, r);
  if (layer == nullptr) return;
  SymbLayer_remove_define(layer, r);
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr def = NodeMgr_new_lined_node(nodes, DEFINE, NodeMgr_find_node(nodes, EQDEF, name, body), nullptr,
                                        node_get_lineno(name));
  // The define returns to the layer it came from, so layer queries answer as before, and its body
  // is normalized as in the first declaration.
  SymbLayer_declare_define(layer, r, nullptr, norm(self, cdr(car(def))));
}

node_ptr ZelkComponent_replace_define_in_expr(const ZelkComponent_ptr self, node_ptr expr)
{
  if (expr == nullptr || node_is_leaf(expr)) return expr;
  if (node_get_type(expr) == ATOM) {
    // The body is inserted as it stands: defines used inside it are not expanded in turn.
    return ZelkComponent_is_symbol_define(self, expr) ? ZelkComponent_get_define_body(self, expr) : expr;
  }
  // A dotted name continues with its last name, an indexed one with its index.
  if (node_get_type(expr) == DOT) return ZelkComponent_replace_define_in_expr(self, cdr(expr));
  if (node_get_type(expr) == ARRAY) return ZelkComponent_replace_define_in_expr(self, cdr(expr));
  return NodeMgr_find_node(nodes_of(env_of(self)), node_get_type(expr),
                           ZelkComponent_replace_define_in_expr(self, car(expr)),
                           ZelkComponent_replace_define_in_expr(self, cdr(expr)));
}

node_ptr ZelkComponent_get_symbol_comp_instance(const ZelkComponent_ptr self, node_ptr s)
{
  node_ptr r = ZelkComponent_resolve(self, s);
  // An element must first be replaced by its array. For an element of s.p, the car of the node
  // would be the name s.p itself, and not the context s that is wanted.
  if (SymbTable_is_symbol_array_var_element(ST, r)) r = SymbTable_get_var_array_from_element(ST, r);
  // A plain atom has no context and so belongs to no instance. The same answer is given below for
  // a dotted name whose context is null.
  if (r == nullptr || node_get_type(r) == ATOM) return nullptr;
  node_ptr ctx = car(r);
  if (ctx == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  // An instance in a SUB array has its dot inside the index. A context ARRAY(DOT(null, s), 2)
  // becomes ARRAY(s, 2), while a simple DOT(null, s) becomes s in the return below.
  if (node_get_type(ctx) == ARRAY && car(ctx) != nullptr && node_get_type(car(ctx)) == DOT) {
    return NodeMgr_find_node(nodes, ARRAY, cdr(car(ctx)), cdr(ctx));
  }
  return node_get_type(ctx) == DOT ? cdr(ctx) : ctx;
}

// The symbol must be a declared array variable, since the type is used without a test. The bound
// is inclusive, so an array over 0..2 gives 2 and has three elements.
int ZelkComponent_get_array_var_upper_bound(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbType_get_array_upper_bound(SymbTable_get_variable_array_type(ST, ZelkComponent_resolve(self, s)));
}
int ZelkComponent_get_array_var_lower_bound(const ZelkComponent_ptr self, node_ptr s)
{
  return SymbType_get_array_lower_bound(SymbTable_get_variable_array_type(ST, ZelkComponent_resolve(self, s)));
}
#undef ST

node_ptr ZelkComponent_get_port_name(const ZelkComponent_ptr, node_ptr d)
{
  switch (node_get_type(d)) {
    case ZELK_DIRECTED_PORT: return car(cdr(d));
    case ZELK_PORT:
    case ZELK_PARAMETER: return car(d);
    // A VAR is accepted but yields null, so callers handling mixed declarations must test the
    // result. Other node types end in the unreachable branch.
    case VAR: return nullptr;
    default:
      printf("Node with type %d is not a port or variable", node_get_type(d));
      UTILS_UNREACHABLE();
  }
}

node_ptr ZelkComponent_get_port_type(const ZelkComponent_ptr, node_ptr d)
{
  switch (node_get_type(d)) {
    // A directed port holds the port in its cdr, so the type is one step deeper than in a bare
    // port or a parameter.
    case ZELK_DIRECTED_PORT: return cdr(cdr(d));
    case ZELK_PORT:
    case ZELK_PARAMETER: return cdr(d);
    case VAR: return nullptr;
    default:
      printf("Node with type %d is not a port or variable", node_get_type(d));
      UTILS_UNREACHABLE();
  }
}

node_ptr ZelkComponent_prefix_comp_vars(node_ptr expr, ZelkComponent_ptr self, node_ptr instance, SymbTable_ptr table)
{
  TarvoEnv_ptr env = env_of(self);
  Logger_vnlog(Zelk_logger(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), OptsHandler_of(env), 3,
               "Contextualizing child assertion\n%N\n", expr);
  // The core flattener reads contexts in their flat form.
  node_ptr context = ZelkNode_concat_contexts(env, nullptr, instance);
  // Flattening places the instance in front of the names in the expression and looks them up in
  // the table passed in, not in the component's own. Empty contexts left over are removed
  // afterwards, so that the result uses names in their short form.
  return ZelkNode_remove_nil_context_from_expr(env, Compile_FlattenSexp(table, expr, context));
}

// Returns a new set that the caller must release. Constants, such as the values of an enumeration,
// are left out because they are no variables.
Set_t Zelk_get_vars_in_formula(const ZelkComponent_ptr self, node_ptr formula)
{
  Set_t syms = Set_MakeEmpty();
  ZelkNode_get_symbols_in_expr(formula, &syms);
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(syms); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto s = (node_ptr)Set_GetMember(syms, it);
    if (ZelkComponent_is_symbol_constant(self, s)) continue;
    node_ptr r = ZelkComponent_resolve(self, s);
    // Declared symbols enter in resolved form, so two spellings of one variable give one member.
    // An undeclared symbol is kept as written instead of being lost.
    out = Set_AddMember(out, SymbTable_is_symbol_declared(self->symb_table, r) ? r : s);
  }
  Set_ReleaseSet(syms);
  return out;
}

bool ZelkComponent_expr_contains_symbol_param(const ZelkComponent_ptr self, node_ptr expr)
{
  Set_t syms = Set_MakeEmpty();
  ZelkNode_get_symbols_in_expr(expr, &syms);
  bool found = false;
  // The walk stops at the first parameter, but control still reaches the release of the symbol set
  // below.
  for (Set_Iterator_t it = Set_GetFirstIter(syms); !Set_IsEndIter(it) && !found; it = Set_GetNextIter(it)) {
    found = ZelkComponent_is_symbol_parameter(self, (node_ptr)Set_GetMember(syms, it));
  }
  Set_ReleaseSet(syms);
  return found;
}

namespace {

// Whether an expression holds a node the test picks. Leaves carry
// payloads, not nodes, and end the walk.
template <typename F>
bool holds_node(node_ptr e, F picks)
{
  if (e == nullptr) return false;
  // The node's own type is tested before the leaf checks, because literals such as a decimal
  // number are leaves and would otherwise be missed.
  if (picks(node_get_type(e))) return true;
  switch (node_get_type(e)) {
    case ATOM:
    case BIT: return false;
    default: break;
  }
  if (node_is_leaf(e)) return false;
  return holds_node(car(e), picks) || holds_node(cdr(e), picks);
}

// Depends on the node codes from SIN_FUN to PI_CONST being contiguous. A new function whose code
// lies outside that range is not recognized.
bool is_transcendental(int type) { return type >= SIN_FUN && type <= PI_CONST; }

// Real constants (a fraction, a decimal or an exponent literal, or pi) and
// the transcendental functions (sin to sqrt, pow included).
bool is_real_term(int type)
{
  return type == NUMBER_FRAC || type == NUMBER_REAL || type == NUMBER_EXP || is_transcendental(type);
}

template <typename F>
bool any_element(Olist_ptr list, F holds)
{
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (holds(Oiter_element(it))) return true;
  }
  return false;
}

template <typename F>
bool any_element(Oiter it, F holds)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) {
    if (holds(Oiter_element(it))) return true;
  }
  return false;
}

}  // namespace

namespace {

template <typename P>
bool component_holds(const ZelkComponent_ptr self, P picks)
{
  // Collects the places where a component can hold expressions: contracts, the constraint,
  // connections, parameter assumptions, specifications, the behaviour and the defines. A new kind
  // of formula has to be added here, or both language queries below will overlook it.
  auto holds = [picks](node_ptr e) { return holds_node(e, picks); };
  auto contract = [&](void* k) {
    return holds(ZelkContract_get_assumption((ZelkContract_ptr)k)) ||
           holds(ZelkContract_get_guarantee((ZelkContract_ptr)k));
  };
  auto formula = [&](void* e) { return holds((node_ptr)e); };
  // A specification entry is a list node whose car pairs a name with the formula, so only the cdr
  // of that pair is searched.
  auto named = [&](void* e) { return holds(cdr(car((node_ptr)e))); };
  if (any_element(ZelkComponent_get_contract_list(self), contract) ||
      any_element(ZelkComponent_get_param_contracts(self), contract) ||
      holds(ZelkComponent_get_constraint(self)) ||
      any_element(ZelkComponent_get_connection_list(self), formula) ||
      any_element(ZelkComponent_get_parameter_assumptions(self), formula) ||
      any_element(ZelkComponent_get_ltlspec_list(self), named) ||
      any_element(ZelkComponent_get_ltlspec_ref_list(self), named)) {
    return true;
  }
  // The behaviour is optional, and its transition, initial and invariant expressions are searched
  // only if there is one.
  if (HrcNode_ptr b = ZelkComponent_get_behaviour(self)) {
    if (any_element(HrcNode_get_trans_exprs_iter(b), formula) || any_element(HrcNode_get_init_exprs_iter(b), formula) ||
        any_element(HrcNode_get_invar_exprs_iter(b), formula)) {
      return true;
    }
  }
  SymbTable_ptr st = self->symb_table;
  SymbTableIter iter;
  // Runs over the whole symbol table and not a single layer, so a define of any layer can make the
  // answer true.
  for (SymbTable_gen_iter(st, &iter, STT_DEFINE); !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    if (holds(SymbTable_get_define_body(st, SymbTable_iter_get_symbol(st, &iter)))) return true;
  }
  return false;
}

}  // namespace

bool ZelkComponent_uses_real_terms(const ZelkComponent_ptr self) { return component_holds(self, is_real_term); }

bool ZelkComponent_uses_transcendental_functions(const ZelkComponent_ptr self)
{
  return component_holds(self, is_transcendental);
}

bool ZelkComponent_does_language_require_parvend(const ZelkComponent_ptr self)
{
  SymbTable_ptr st = self->symb_table;
  // A single function is enough, and testing the count first avoids the walk over the variables.
  if (SymbTable_get_functions_num(st) > 0) return true;
  SymbTableIter iter;
  for (SymbTable_gen_iter(st, &iter, STT_VAR); !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &iter));
    // Judged by variable types alone: one variable of infinite precision, or one whose type is an
    // integer or word array, suffices. Expressions are not examined.
    if (SymbType_is_infinite_precision(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t)) return true;
  }
  return false;
}

/* ------------------------------------------------------------- iterator */

struct ZelkCompSymbIter_TAG {
  ZelkComponent_ptr component;
  SymbTable_ptr table;
  // Belongs to the component, which therefore must outlive the iterator.
  SymbLayer_ptr layer;
  // Bits of the layers still to be visited; start_next_layer clears each one as it takes it up.
  int layers_left;
  // The kinds as requested. They are kept beside the mask because array_filter needs to know
  // whether ports or parameters were wanted.
  int kinds;
  int mask;
  // Allocated with the iterator, reused for one layer after another and freed in destroy.
  SymbLayerIter* iter;
};

namespace {

bool array_filter(const SymbLayer_ptr, const node_ptr sym, void* arg)
{
  auto self = (ZelkCompSymbIter_ptr)arg;
  SymbTable_ptr st = self->table;
  // The table has a single mask bit for array variables, whether frozen or not, so the mask cannot
  // separate arrays of parameters from arrays of ports. Other symbols were already selected by the
  // mask and pass.
  if (!SymbTable_is_symbol_variable_array(st, sym)) return true;
  const bool ports = (self->kinds & (ZELK_KIND_PORT | ZELK_KIND_PORT2)) != 0;
  const bool params = (self->kinds & ZELK_KIND_PARAMETER) != 0;
  const bool frozen = SymbTable_is_symbol_frozen_var_array(st, sym);
  // Ports alone exclude frozen arrays and parameters alone require them. If both or neither were
  // asked for, arrays of either sort pass.
  if (ports && !params) return !frozen;
  if (params && !ports) return frozen;
  return true;
}

// Fixes the visiting order, interface first and sub-components last, regardless of how the caller
// combined the bits.
constexpr std::pair<int, const char*> kLayerOrder[] = {
    {ZELK_ITER_INTERFACE, ZELK_INTERFACE_LAYER},
    {ZELK_ITER_INTERNAL, ZELK_INTERNAL_LAYER},
    {ZELK_ITER_REFINEMENT, ZELK_REFINEMENT_LAYER},
    {ZELK_ITER_SUB_COMPONENTS, ZELK_SUB_COMPONENTS_LAYER},
};

// Moves to the next selected layer that has a matching symbol; false when
// none is left.
bool start_next_layer(ZelkCompSymbIter_ptr self)
{
  for (const auto& [bit, name] : kLayerOrder) {
    if ((self->layers_left & bit) == 0) continue;
    // Cleared before the layer is tried, so a missing or empty layer is passed over once and not
    // tried again.
    self->layers_left &= ~bit;
    SymbLayer_ptr layer = SymbTable_get_layer(self->table, name);
    if (layer == nullptr) continue;
    self->layer = layer;
    SymbLayer_gen_iter(layer, self->iter, (SymbKindMask)self->mask);
    // The filter must be in place before the test for the end below, which otherwise could stop at
    // an array that was not asked for. It receives the iterator itself, so that object has to stay
    // at its address.
    SymbLayer_iter_set_filter(layer, self->iter, array_filter, self);
    if (!SymbLayer_iter_is_end(layer, self->iter)) return true;
  }
  // A null layer is the sign of exhaustion that is_end and next test for.
  self->layer = nullptr;
  return false;
}

}  // namespace

ZelkCompSymbIter_ptr ZelkCompSymbIter_create(ZelkComponent_ptr component, int layers, int kinds)
{
  auto self = ALLOC(ZelkCompSymbIter_TAG, 1);
  self->component = component;
  self->table = component->symb_table;
  self->layer = nullptr;
  self->layers_left = layers;
  self->kinds = kinds;
  int mask = 0;
  const bool ports = (kinds & (ZELK_KIND_PORT | ZELK_KIND_PORT2)) != 0;
  if (kinds & ZELK_KIND_PARAMETER) {
    // Parameters are frozen variables and functions, and arrays are added for array_filter to sort
    // out. Asking for ports as well adds state and input variables, so the two kinds together
    // select all five table kinds.
    mask |= STT_FROZEN_VAR | STT_FUNCTION | STT_VARIABLE_ARRAY;
    if (ports) mask |= STT_STATE_VAR | STT_INPUT_VAR;
  } else if (ports) {
    mask |= STT_STATE_VAR | STT_INPUT_VAR | STT_VARIABLE_ARRAY;
  }
  if (kinds & ZELK_KIND_DEFINE) mask |= STT_DEFINE;
  if (kinds & ZELK_KIND_BEHAVIOUR_VAR) mask |= STT_STATE_VAR | STT_VARIABLE_ARRAY;
  self->mask = mask;
  self->iter = ALLOC(SymbLayerIter, 1);
  // Moves to the first match at once, so the iterator is ready for is_end right after creation,
  // and already at its end if no selected layer has a match.
  start_next_layer(self);
  return self;
}

bool ZelkCompSymbIter_is_end(ZelkCompSymbIter_ptr self)
{
  if (self->layer == nullptr) return true;
  if (!SymbLayer_iter_is_end(self->layer, self->iter)) return false;
  // This test also moves the iterator: when the current layer is used up it goes on to the next
  // one. It must therefore be called after each step and before reading an element, as in a loop
  // of is_end, element and next.
  return !start_next_layer(self);
}

void ZelkCompSymbIter_next(ZelkCompSymbIter_ptr self)
{
  // Steps within the current layer only and may stop at its end; crossing to the next layer is
  // left to is_end.
  if (self->layer != nullptr) SymbLayer_iter_next(self->layer, self->iter);
}

node_ptr ZelkCompSymbIter_element(ZelkCompSymbIter_ptr self)
{
  // Valid only after is_end has returned false, since the layer is null once the iteration is
  // over.
  return SymbLayer_iter_get_symbol(self->layer, self->iter);
}

void ZelkCompSymbIter_destroy(ZelkCompSymbIter_ptr self)
{
  // Frees the layer iterator and the object itself; the symbols returned and the table belong to
  // the component and stay usable.
  free(self->iter);
  free(self);
}

bool ZelkComponent_is_language_supported_by_ic3_smt(const ZelkComponent_ptr self)
{
  // The check is given the symbol table and no formulas of the component.
  return Ic3_smt_check_theory_language(env_of(self), self->symb_table, false);
}
