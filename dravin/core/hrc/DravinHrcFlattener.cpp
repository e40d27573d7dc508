// Symbol declaration of the hybrid hierarchy flattener.
#include "dravin/core/hrc/DravinHrcFlattener.h"

#include <set>
#include <vector>

#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

#include "dravin/core/hrc/DravinHrcFlattener_private.h"

namespace {

// Handles that the recursive walk needs at every node, passed by reference.
// DravinHrcFlattener_populate_symbol_table fills it once per run; the pointers are borrowed, and
// nothing here frees them.
struct Ctx {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
};

node_ptr concat(Ctx& c, node_ptr context, node_ptr name) { return CompileFlatten_concat_contexts(c.env, context, name); }

// The reserved names sit in a set keyed by node pointer, so a name has to be brought to its
// normalised node before lookup; an equal name held in a different node would not match.
node_ptr normalize(Ctx& c, node_ptr n)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(c.env, ENV_NODE_NORMALIZER), n);
}

std::vector<node_ptr> entries(Oiter it)
{
  std::vector<node_ptr> out;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
  return out;
}

std::vector<HrcNode_ptr> children_of(HrcNode_ptr n)
{
  std::vector<HrcNode_ptr> out;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) out.push_back(HRC_NODE(Siter_element(it)));
  return out;
}

// Does not return, so callers need no path for going on after a clash. The line is stored in the
// global first so that it is in place when the error is raised.
[[noreturn]] void redefining(Ctx& c, node_ptr name, int line)
{
  tarvo_yylineno = line;
  ErrorMgr_error_redefining(c.errors, name);
}

// The names no declaration of `node` (read in `context`) may take.
std::set<node_ptr> reserved_names(Ctx& c, HrcNode_ptr node, node_ptr context, bool is_root_or_proc)
{
  std::set<node_ptr> r;
  node_ptr time = dravin_utils_get_time_symbol(c.env);
  node_ptr delta = dravin_utils_get_delta_symbol(c.env);
  node_ptr stutter = dravin_utils_get_stutter_event_value(c.env);
  // The context's time and delta variables are reserved just for the root and for processes; other
  // modules still get the time and stutter names below.
  if (is_root_or_proc) {
    r.insert(dravin_utils_get_time_var(c.env, context));
    r.insert(dravin_utils_get_delta_var(c.env, context));
  }
  r.insert(concat(c, context, time));
  r.insert(concat(c, context, stutter));
  // The bare symbols are needed beside the qualified ones because check_reserved looks up
  // enumeration values and constants without adding a context.
  r.insert(time);
  r.insert(stutter);
  r.insert(delta);
  for (HrcNode_ptr child : children_of(node)) {
    // A parent can also write a dotted name that lands inside a child, so each child's names are
    // reserved here too. With a child p under the root, p's time, stutter and delta are all taken;
    // under a deeper node, delta is left out.
    node_ptr name = HrcNode_get_root(child) == child ? nullptr : HrcNode_get_flattened_instance_name(child);
    r.insert(concat(c, name, time));
    r.insert(concat(c, name, stutter));
    if (HrcNode_is_root(node)) r.insert(concat(c, name, delta));
  }
  return r;
}

// Stops at the first clash. Declared names are qualified with the context and normalised before
// lookup, while enumeration values and constants are compared exactly as they stand.
void check_reserved(Ctx& c, HrcNode_ptr node, node_ptr context, bool is_root_or_proc)
{
  const std::set<node_ptr> r = reserved_names(c, node, context, is_root_or_proc);
  auto check = [&](node_ptr name, int line) {
    node_ptr flat = normalize(c, concat(c, context, name));
    if (r.count(flat) != 0) redefining(c, flat, line);
  };
  // A clashing parameter is reported at the line of the module node, not at a line of its own.
  for (node_ptr f : entries(HrcNode_get_formal_parameters_iter(node))) check(car(f), HrcNode_get_lineno(node));
  auto vars = [&](Oiter it) {
    for (node_ptr v : entries(it)) {
      check(car(v), node_get_lineno(v));
      node_ptr type = cdr(v);
      // Enumeration values are symbols too, so a variable with a harmless name can still clash
      // through its type. Types without a value list, or a null type, skip this loop.
      if (type != nullptr && node_get_type(type) == SCALAR)
        for (node_ptr l = car(type); l != nullptr; l = cdr(l))
          if (r.count(car(l)) != 0) redefining(c, car(l), node_get_lineno(type));
    }
  };
  vars(HrcNode_get_state_variables_iter(node));
  vars(HrcNode_get_frozen_variables_iter(node));
  vars(HrcNode_get_input_variables_iter(node));
  vars(HrcNode_get_frozen_functions_iter(node));
  for (node_ptr d : entries(HrcNode_get_defines_iter(node))) check(car(d), node_get_lineno(d));
  for (node_ptr k : entries(HrcNode_get_constants_iter(node)))
    if (r.count(k) != 0) redefining(c, k, node_get_lineno(k));
}

void declare_event_var(Ctx& c, node_ptr context, node_ptr event, int line)
{
  node_ptr var = dravin_utils_get_event_var(c.env, context);
  // The values in the order of the declaration's list (last written
  // first, as a parsed enumeration: the instantiation restores the order).
  std::vector<node_ptr> listed;
  for (node_ptr l = car(event); l != nullptr; l = cdr(l)) listed.push_back(normalize(c, car(l)));
  node_ptr values = nullptr;
  // Cons adds at the front, so walking backwards keeps the order: for a, b, c it builds (c), then
  // (b c), then (a b c).
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) values = NodeMgr_cons(c.nodes, *it, values);
  node_ptr scalar = NodeMgr_new_lined_node(c.nodes, SCALAR, values, nullptr, line);
  tarvo_yylineno = line;
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  // The option is forced on while the type is instantiated and the variable declared, since an
  // event variable may have just one value, as with the event made up in declare_node. It belongs
  // to the whole environment, so the earlier setting is put back on both the normal and the
  // exception path.
  const bool keep = opt_keep_single_value_vars(opts);
  if (!keep) set_keep_single_value_vars(opts);
  try {
    SymbType_ptr type = Compile_InstantiateType(c.st, c.layer, var, scalar, nullptr);
    Compile_DeclareVariable(c.st, c.layer, var, type, nullptr, 2);
  } catch (...) {
    if (!keep) unset_keep_single_value_vars(opts);
    throw;
  }
  if (!keep) unset_keep_single_value_vars(opts);
}

// Walks the hierarchy from parent to children, with a null context at the root and the instance
// name appended at each level. Within a node, the reserved names are checked before any of its
// symbols enter the table, and the event variable follows the ordinary symbols.
void declare_node(Ctx& c, DravinHrcNode_ptr dnode, node_ptr context)
{
  HrcNode_ptr node = HRC_NODE(dnode);
  const bool is_root = DravinHrcNode_is_main(dnode);
  const bool is_proc = DravinHrcNode_is_proc(dnode);
  check_reserved(c, node, context, is_root || is_proc);

  // The node's own symbols, strictly: a symbol declared already is an error.
  hrc_symb_table_utils_populate_symb_table(c.st, c.layer, node, context, false);

  node_ptr event = DravinHrcNode_get_event_var(dnode);
  // Being a process is tested first, so a main node that is itself a process may declare events;
  // the error below is for nodes that are not processes.
  if (is_proc) {
    if (event != nullptr) {
      declare_event_var(c, context, event, node_get_lineno(event));
    } else {
      node_ptr made = NodeMgr_new_lined_node(
          c.nodes, DRAVIN_EVENT, NodeMgr_cons(c.nodes, dravin_utils_get_not_time_event_value(c.env), nullptr), nullptr, 0);
      declare_event_var(c, context, made, 0);
      // The made event is stored in the node, so later readers of the hierarchy find one on every
      // process this walk has declared.
      DravinHrcNode_set_event_var(dnode, made);
    }
  } else if (event != nullptr) {
    tarvo_yylineno = node_get_lineno(event);
    ErrorMgr_rpterr(c.errors, "%s",
                    is_root ? "Error, found EVENT declarations in the main node."
                            : "Error, found an EVENT declarations in a MODULE that does not define a process");
  }

  std::vector<HrcNode_ptr> kids = children_of(node);
  for (HrcNode_ptr child : kids)
    declare_node(c, DRAVIN_HRC_NODE(child), concat(c, context, HrcNode_get_instance_name(child)));
}

}  // namespace

DravinHrcFlattener_ptr DravinHrcFlattener_create(TarvoEnv_ptr env, bool discrete, DravinHrcNode_ptr root,
                                                 SymbTable_ptr st, SymbLayer_ptr layer)
{
  return new DravinHrcFlattener_TAG{env, root, discrete, st, layer, nullptr, nullptr};
}

// Frees the property list if there is one, then the object itself. The environment, hierarchy,
// symbol table and layer passed to create are left alone. The argument must not be null, as it is
// read at once.
void DravinHrcFlattener_destroy(DravinHrcFlattener_ptr self)
{
  if (self->props != nullptr) Olist_destroy(self->props);
  delete self;
}

// Meant to run once per layer: nodes are populated strictly, so a repeat would meet symbols that
// are already declared.
void DravinHrcFlattener_populate_symbol_table(DravinHrcFlattener_ptr self)
{
  Ctx c{self->env, self->st, self->layer, (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR),
        ErrorMgr_of(self->env)};
  declare_node(c, self->root, nullptr);
}

// Hands back the table given to create, still owned by the caller; the flattened symbols are in it
// only after the populate call.
SymbTable_ptr DravinHrcFlattener_get_symbol_table(const DravinHrcFlattener_ptr self) { return self->st; }
SymbLayer_ptr DravinHrcFlattener_get_symbol_layer(const DravinHrcFlattener_ptr self) { return self->layer; }
