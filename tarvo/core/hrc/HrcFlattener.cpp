// Flattening of a module-instance hierarchy. The hierarchy is walked with
// an explicit stack of (node, context) pairs; every instance contributes
// its declarations and its sections, placed in its context.
#include "tarvo/core/hrc/HrcFlattener.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"

// State shared by one flattening run. The two flags build_model and populate_symbols choose which
// of the two jobs the walk does on each node. Neither the symbol table, the layer nor the
// hierarchy is released with this object; the hierarchy passes to whoever reads it out.
struct HrcFlattener_TAG : EnvObject_TAG {
  // Null until HrcFlattener_flatten_hierarchy creates it; walking for symbols alone leaves it
  // untouched.
  FlatHierarchy_ptr hierarchy;
  SymbTable_ptr symb_table;
  SymbLayer_ptr layer;
  HrcNode_ptr root;
  bool build_model;
  bool populate_symbols;
  // When set, a symbol already in the table under the same name and kind is skipped instead of
  // being reported as a redefinition.
  bool allow_update;
  // The class's model-filling routine (node, context), stored at creation.
  void (*populate_model)(HrcFlattener_TAG* self, HrcNode_ptr node, node_ptr ctx);
};

namespace {

NodeMgr_ptr nodes_of(HrcFlattener_ptr f) { return (NodeMgr_ptr)TarvoEnv_get_value(f->environment, ENV_NODE_MGR); }
node_ptr mk(HrcFlattener_ptr f, int t, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes_of(f), t, l, r); }
node_ptr normalise(HrcFlattener_ptr f, node_ptr n) {
  if (n == nullptr) return nullptr;
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(f->environment, ENV_NODE_NORMALIZER), n);
}
// Null stays null, so an empty expression list does not turn into a CONTEXT around nothing. For
// the root, ctx is null and the expression still gets a CONTEXT node, with a null left side.
node_ptr in_context(HrcFlattener_ptr f, node_ptr ctx, node_ptr e) {
  return e == nullptr ? nullptr : mk(f, CONTEXT, ctx, e);
}

// Does not return, and callers rely on that: they go straight on to the declaration after the
// check. A name already used by a parameter is reported as shadowing, anything else as a
// redefinition.
[[noreturn]] void redeclared(HrcFlattener_ptr f, node_ptr name) {
  ErrorMgr_ptr errors = ErrorMgr_of(f->environment);
  if (SymbTable_is_symbol_parameter(f->symb_table, name)) ErrorMgr_error_shadowing(errors, name);
  ErrorMgr_error_redefining(errors, name);
}

// Normalises the name before looking it up in ctx, and returns the full name, which is what the
// table and layer queries below are asked about.
node_ptr resolve(HrcFlattener_ptr f, node_ptr name, node_ptr ctx) {
  return ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(f->symb_table, normalise(f, name), ctx));
}

// Declares an array define and then each of its elements, going down into nested arrays with a
// stack. For m = [[a, b], c] the order is m, m[0], m[0][0] = a, m[0][1] = b, m[1] = c. A body that
// is null or not an ARRAY_DEF becomes an ordinary define.
void declare_array_define(HrcFlattener_ptr f, node_ptr name, node_ptr ctx, node_ptr body) {
  struct Item { node_ptr name, body; };
  std::vector<Item> todo{{name, body}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    // The test is repeated for element names too, so a clash on m[0] is reported even when m
    // itself was free.
    if (!SymbLayer_can_declare_define(f->layer, it.name)) ErrorMgr_error_redefining(ErrorMgr_of(f->environment), it.name);
    if (it.body == nullptr || node_get_type(it.body) != ARRAY_DEF) {
      SymbLayer_declare_define(f->layer, it.name, ctx, it.body);
      continue;
    }
    SymbLayer_declare_array_define(f->layer, it.name, ctx, it.body);
    std::vector<Item> elems;
    int i = 0;
    for (node_ptr l = car(it.body); l != nullptr; l = cdr(l), ++i) {
      elems.push_back({mk(f, ARRAY, it.name, mk(f, NUMBER, NODE_FROM_INT(i))), car(l)});
    }
    // The stack gives back the last item pushed, so pushing in reverse makes element 0 come out
    // first, and its nested elements are finished before element 1.
    for (auto e = elems.rbegin(); e != elems.rend(); ++e) todo.push_back(*e);
  }
}

// Declares the symbols of one instance, without its children. ctx is the instance's own context,
// where its names live; parent_ctx is used only to read the actual parameters. Bodies of defines
// are stored as written with their context beside them, not wrapped in a CONTEXT node.
void declare_symbols(HrcFlattener_ptr f, HrcNode_ptr node, node_ptr ctx, node_ptr parent_ctx) {
  SymbTable_ptr st = f->symb_table;
  SymbLayer_ptr layer = f->layer;
  TarvoEnv_ptr env = f->environment;
  // Parameters, formal and actual paired in list order.
  Oiter fi = HrcNode_get_formal_parameters_iter(node);
  Oiter ai = HrcNode_get_actual_parameters_iter(node);
  // The loop ends with the shorter list, so a formal without an actual gets no parameter symbol.
  for (; !Oiter_is_end(fi) && !Oiter_is_end(ai); fi = Oiter_next(fi), ai = Oiter_next(ai)) {
    node_ptr formal = car((node_ptr)Oiter_element(fi));
    node_ptr actual = car((node_ptr)Oiter_element(ai));
    node_ptr name = CompileFlatten_concat_contexts(env, ctx, formal);
    if (f->allow_update && SymbTable_is_symbol_parameter(st, name)) continue;
    if (!SymbLayer_can_declare_parameter(layer, name)) redeclared(f, name);
    // The actual is an expression of the instantiating module: it is read
    // in the parent's context, not in the instance's own (a formal and an
    // actual of the same name would otherwise stand for each other). An
    // instance whose name has several parts (d.m, as hybrid networks name
    // the processes of nested components) is still the parent's own.
    SymbLayer_declare_parameter(layer, name, parent_ctx, actual);
  }
  // Variables: state, frozen, input.
  struct Kind { Oiter (*iter)(const HrcNode_ptr); int kind; };
  // The numbers travel unchanged to Compile_DeclareVariable as the variable's kind: 0 state, 1
  // frozen, 2 input.
  const Kind kinds[] = {{HrcNode_get_state_variables_iter, 0},
                        {HrcNode_get_frozen_variables_iter, 1},
                        {HrcNode_get_input_variables_iter, 2}};
  for (const Kind& k : kinds) {
    for (Oiter it = k.iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr entry = (node_ptr)Oiter_element(it);
      node_ptr name = normalise(f, car(entry));
      node_ptr type = cdr(entry);
      if (type != nullptr && node_get_type(type) == PROCESS) {
        StreamMgr_print_error(StreamMgr_of(env), "%s\n", "Processes are not yet supported by the HRC hierarchy");
        ErrorMgr_rpterr(ErrorMgr_of(env), "Processes are not yet supported by the HRC hierarchy");
      }
      node_ptr resolved = resolve(f, name, ctx);
      // In update mode a variable counts as declared if the table holds it as a variable or a
      // variable array. It also counts when held as a define, but only if the option to keep
      // single-value variables is off, since such a variable may then stand in the table as a
      // define.
      if (f->allow_update &&
          (SymbTable_is_symbol_var(st, resolved) || SymbTable_is_symbol_variable_array(st, resolved) ||
           (!opt_keep_single_value_vars(OptsHandler_of(env)) && SymbTable_is_symbol_define(st, resolved)))) {
        continue;
      }
      // The type is instantiated under the resolved name, while the declaration below takes the
      // unresolved name together with ctx. Keep the two apart when changing either call.
      SymbType_ptr t = Compile_InstantiateType(st, layer, resolved, type, ctx);
      Compile_DeclareVariable(st, layer, name, t, ctx, k.kind);
    }
  }
  for (Oiter it = HrcNode_get_frozen_functions_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr entry = (node_ptr)Oiter_element(it);
    node_ptr resolved = resolve(f, car(entry), ctx);
    if (f->allow_update && SymbTable_is_symbol_function(st, resolved)) continue;
    if (!SymbLayer_can_declare_function(layer, resolved)) redeclared(f, resolved);
    SymbType_ptr t = Compile_InstantiateType(st, layer, resolved, cdr(entry), ctx);
    SymbLayer_declare_function(layer, resolved, ctx, t);
  }
  for (Oiter it = HrcNode_get_defines_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr entry = (node_ptr)Oiter_element(it);
    node_ptr resolved = resolve(f, car(entry), ctx);
    if (f->allow_update && SymbTable_is_symbol_define(st, resolved)) continue;
    if (!SymbLayer_can_declare_define(layer, resolved)) redeclared(f, resolved);
    SymbLayer_declare_define(layer, resolved, ctx, cdr(entry));
  }
  for (Oiter it = HrcNode_get_array_defines_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr entry = (node_ptr)Oiter_element(it);
    node_ptr resolved = resolve(f, car(entry), ctx);
    if (SymbTable_is_symbol_array_define(st, resolved)) continue;
    declare_array_define(f, resolved, ctx, cdr(entry));
  }
  // Constants are normalised but not resolved in ctx, so the same constant used by two instances
  // is one symbol. A repeat is therefore normal and is passed over without an error.
  for (Oiter it = HrcNode_get_constants_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr c = normalise(f, (node_ptr)Oiter_element(it));
    if (SymbLayer_can_declare_constant(layer, c) && !SymbLayer_is_symbol_in_layer(layer, c)) {
      SymbLayer_declare_constant(layer, c);
    }
  }
}

// The expressions of one list joined into an AND (or OR) chain, each new
// one on the left.
node_ptr chain(HrcFlattener_ptr f, Oiter it, int op) {
  // An empty list returns null. For a, b, c under AND the result is c AND (b AND (a AND null)), so
  // the innermost right operand is null and readers of the chain must accept that.
  node_ptr c = nullptr;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) c = mk(f, op, (node_ptr)Oiter_element(it), c);
  return c;
}

// Adds one instance's sections to the flat hierarchy by putting them in front of what earlier
// instances left there. With init a in the root and b in its child, the flat init becomes AND(b in
// the child's context, AND(a in the root's context, starting value)). An instance without such a
// section still adds a node with a null left operand.
void fill_model(HrcFlattener_ptr f, HrcNode_ptr node, node_ptr ctx) {
  FlatHierarchy_ptr fh = f->hierarchy;
  NodeMgr_ptr nodes = nodes_of(f);
  FlatHierarchy_set_init(fh, mk(f, AND, in_context(f, ctx, chain(f, HrcNode_get_init_exprs_iter(node), AND)),
                                FlatHierarchy_get_init(fh)));
  FlatHierarchy_set_invar(fh, mk(f, AND, in_context(f, ctx, chain(f, HrcNode_get_invar_exprs_iter(node), AND)),
                                 FlatHierarchy_get_invar(fh)));
  FlatHierarchy_set_trans(fh, mk(f, AND, in_context(f, ctx, chain(f, HrcNode_get_trans_exprs_iter(node), AND)),
                                 FlatHierarchy_get_trans(fh)));
  FlatHierarchy_set_urgent(fh, mk(f, OR, in_context(f, ctx, chain(f, HrcNode_get_urgent_exprs_iter(node), OR)),
                                  FlatHierarchy_get_urgent(fh)));
  // A compassion constraint is a pair, and each half gets its own CONTEXT so that the list keeps
  // plain pairs.
  for (Oiter it = HrcNode_get_compassion_exprs_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr pair = (node_ptr)Oiter_element(it);
    FlatHierarchy_set_compassion(
        fh, NodeMgr_cons(nodes, NodeMgr_cons(nodes, in_context(f, ctx, car(pair)), in_context(f, ctx, cdr(pair))),
                         FlatHierarchy_get_compassion(fh)));
  }
  for (Oiter it = HrcNode_get_justice_exprs_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    FlatHierarchy_set_justice(
        fh, NodeMgr_cons(nodes, in_context(f, ctx, (node_ptr)Oiter_element(it)), FlatHierarchy_get_justice(fh)));
  }
  node_ptr assigns = nullptr;
  struct AssignKind { Oiter (*iter)(const HrcNode_ptr); int wrap; };
  // The wrap tells which form of the variable is assigned: an entry (x, e) from the next list
  // becomes EQDEF(NEXT(x), e), and wrap 0 leaves the left side as plain x.
  const AssignKind kinds[] = {{HrcNode_get_init_assign_exprs_iter, SMALLINIT},
                              {HrcNode_get_next_assign_exprs_iter, NEXT},
                              {HrcNode_get_invar_assign_exprs_iter, 0},
                              {HrcNode_get_urgent_assign_exprs_iter, URGENT}};
  for (const AssignKind& k : kinds) {
    for (Oiter it = k.iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr a = (node_ptr)Oiter_element(it);
      node_ptr left = k.wrap == 0 ? car(a) : mk(f, k.wrap, car(a));
      assigns = mk(f, AND, mk(f, EQDEF, left, cdr(a)), assigns);
    }
  }
  if (assigns != nullptr) {
    // The assignments of the whole hierarchy gather in the second half of a single pair, updated
    // in place. That pair is put there by HrcFlattener_flatten_hierarchy before the walk; without
    // it there would be nothing here to update.
    node_ptr pair = car(FlatHierarchy_get_assign(fh));
    setcdr(pair, mk(f, AND, in_context(f, ctx, assigns), cdr(pair)));
  }
  struct PropKind {
    Oiter (*iter)(const HrcNode_ptr);
    int kind;
    node_ptr (*get)(const FlatHierarchy_ptr);
    void (*set)(FlatHierarchy_ptr, node_ptr);
  };
  // Each row ties a list of the node to its node type and to the flat list it goes into, so a new
  // sort of property needs only a new row.
  const PropKind props[] = {
      {HrcNode_get_ltl_properties_iter, LTLSPEC, FlatHierarchy_get_ltlspec, FlatHierarchy_set_ltlspec},
      {HrcNode_get_ctl_properties_iter, SPEC, FlatHierarchy_get_spec, FlatHierarchy_set_spec},
      {HrcNode_get_psl_properties_iter, PSLSPEC, FlatHierarchy_get_pslspec, FlatHierarchy_set_pslspec},
      {HrcNode_get_compute_properties_iter, COMPUTE, FlatHierarchy_get_compute, FlatHierarchy_set_compute}};
  for (const PropKind& k : props) {
    node_ptr collected = nullptr;
    for (Oiter it = k.iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr p = (node_ptr)Oiter_element(it);
      node_ptr name = cdr(p);
      // Names are resolved in the instance's context before being registered, so two instances of
      // one module can carry the same property name. Unnamed properties skip the duplicate check.
      if (name != nullptr) {
        name = resolve(f, name, ctx);
        if (!FlatHierarchy_add_property_name(fh, name)) {
          char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(f->environment, ENV_WFF_PRINTER), name);
          // The text is copied and its buffer freed before the error is raised, so the buffer is
          // not lost if that call does not come back.
          std::string s = text != nullptr ? text : "";
          free(text);
          ErrorMgr_internal_error(ErrorMgr_of(f->environment), "Property named %s already declared", s.c_str());
        }
      }
      collected = NodeMgr_cons(nodes, NodeMgr_new_node(nodes, k.kind, in_context(f, ctx, car(p)), name), collected);
    }
    // The node's properties, last first, in front of the flat list.
    k.set(fh, append_ns(nodes, collected, k.get(fh)));
  }
}

// Visits a parent before its children and finishes one child's subtree before the next: a root
// with children a and b, where a holds c, gives root, a, a.c, b. Each item carries its parent's
// context because the actual parameters are read there.
void walk(HrcFlattener_ptr f) {
  struct Item { HrcNode_ptr node; node_ptr ctx; node_ptr parent_ctx; };
  std::vector<Item> todo{{f->root, nullptr, nullptr}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    // Symbols come before the model, since fill_model resolves property names against the symbol
    // table.
    if (f->populate_symbols) declare_symbols(f, it.node, it.ctx, it.parent_ctx);
    if (f->build_model) f->populate_model(f, it.node, it.ctx);
    // Children in list order: push them reversed so the first is walked first.
    std::vector<Item> children;
    Slist_ptr list = HrcNode_get_child_hrc_nodes(it.node);
    for (Siter s = Slist_first(list); !Siter_is_end(s); s = Siter_next(s)) {
      HrcNode_ptr child = (HrcNode_ptr)Siter_element(s);
      children.push_back(
          {child, CompileFlatten_concat_contexts(f->environment, it.ctx, HrcNode_get_instance_name(child)), it.ctx});
    }
    for (auto c = children.rbegin(); c != children.rend(); ++c) todo.push_back(*c);
  }
}

}  // namespace

HrcFlattener_ptr HrcFlattener_create(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer) {
  auto* self = new HrcFlattener_TAG{};
  env_object_init(self, env);
  self->symb_table = st;
  self->root = root;
  self->build_model = true;
  self->populate_symbols = true;
  self->allow_update = false;
  self->populate_model = fill_model;
  // Without a layer from the caller, a layer "model" is created and its class made the table's
  // default. A layer passed in is used as it is, and its class membership is left to the caller.
  if (layer == nullptr) {
    layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
    SymbTable_layer_add_to_class(st, "model", "Model Class");
    SymbTable_set_default_layers_class_name(st, "Model Class");
  }
  self->layer = layer;
  return self;
}

void HrcFlattener_destroy(HrcFlattener_ptr self) {
  env_object_deinit(self);
  delete self;
}

// Has to be called before the walk, because the flag is read as each symbol is met.
void HrcFlattener_allow_symb_table_update(HrcFlattener_ptr self) { self->allow_update = true; }

// Creates the hierarchy, fills it by the walk, adds the variables, and only then runs the compile
// step over the whole. The symbols are declared again even if they were populated earlier on this
// object, so that sequence needs HrcFlattener_allow_symb_table_update first.
void HrcFlattener_flatten_hierarchy(HrcFlattener_ptr self) {
  self->build_model = true;
  NodeMgr_ptr nodes = nodes_of(self);
  self->hierarchy = FlatHierarchy_create(self->symb_table);
  // A list holding one empty pair, the place where fill_model collects the assignments.
  FlatHierarchy_set_assign(self->hierarchy, NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, nullptr), nullptr));
  walk(self);
  SymbLayerIter iter;
  // The variables are read from the layer after the walk has declared them. Only this layer is
  // scanned, so a variable that was skipped because another layer already holds it is not added
  // here.
  SymbLayer_gen_iter(self->layer, &iter, STT_VAR);
  for (; !SymbLayer_iter_is_end(self->layer, &iter); SymbLayer_iter_next(self->layer, &iter)) {
    FlatHierarchy_add_var(self->hierarchy, SymbLayer_iter_get_symbol(self->layer, &iter));
  }
  Compile_ProcessHierarchy(self->environment, self->symb_table, self->layer, self->hierarchy, nullptr, true, true);
}

// Turns model building off for the walk; a later flattening turns it on again.
void HrcFlattener_populate_symbol_table(HrcFlattener_ptr self) {
  self->build_model = false;
  walk(self);
}

// Declares the symbols of a single instance, with no walk into its children, through a temporary
// flattener on the stack. Its hierarchy stays null, which works because declare_symbols does not
// touch it.
void hrc_symb_table_utils_populate_symb_table(SymbTable_ptr st, SymbLayer_ptr layer, HrcNode_ptr node,
                                              node_ptr ctx, bool lenient) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  // The context that holds the instance: ctx without the instance's own
  // name, which may have several parts.
  node_ptr parent_ctx = ctx;
  node_ptr name = HrcNode_get_instance_name(node);
  // Pops one context for each DOT in the instance name; the call after the loop pops the last
  // part. With ctx a.d.m and name d.m, the loop gives a.d and the final pop gives a. A plain name
  // m goes past the loop and is popped once.
  for (; name != nullptr && node_get_type(name) == DOT; name = car(name))
    parent_ctx = CompileFlatten_pop_context(env, parent_ctx);
  parent_ctx = CompileFlatten_pop_context(env, parent_ctx);
  HrcFlattener_TAG f{};
  env_object_init(&f, env);
  f.symb_table = st;
  f.layer = layer;
  f.root = node;
  f.populate_symbols = true;
  f.allow_update = lenient;
  f.populate_model = fill_model;
  declare_symbols(&f, node, ctx, parent_ctx);
  env_object_deinit(&f);
}

// Null before flattening. The caller takes over the hierarchy, as HrcFlattener_destroy does not
// free it.
FlatHierarchy_ptr HrcFlattener_get_flat_hierarchy(HrcFlattener_ptr self) { return self->hierarchy; }
SymbTable_ptr HrcFlattener_get_symbol_table(HrcFlattener_ptr self) { return self->symb_table; }
SymbLayer_ptr HrcFlattener_get_symbol_layer(HrcFlattener_ptr self) { return self->layer; }

// Needs a flattened hierarchy, so HrcFlattener_flatten_hierarchy must have run first.
void HrcFlattener_write_flatten_model(HrcFlattener_ptr self, FILE* out) {
  Compile_WriteFlattenModel(self->environment, out, self->symb_table,
                            SymbTable_get_class_layer_names(self->symb_table, nullptr), "MODULE main", self->hierarchy,
                            true);
}

// Flattens in one call and hands the hierarchy to the caller, who must destroy it. Symbols
// declared on the way stay in st.
FlatHierarchy_ptr HrcToFlatHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer) {
  HrcFlattener_ptr f = HrcFlattener_create(env, st, root, layer);
  FlatHierarchy_ptr fh = nullptr;
  try {
    HrcFlattener_flatten_hierarchy(f);
    fh = HrcFlattener_get_flat_hierarchy(f);
  } catch (...) {
    // The hierarchy is created early in the flattening, so a failure during the walk leaves a
    // partly filled one to free. It is null if the failure came before that.
    if (f->hierarchy != nullptr) FlatHierarchy_destroy(f->hierarchy);
    HrcFlattener_destroy(f);
    throw;
  }
  HrcFlattener_destroy(f);
  return fh;
}

// The flat hierarchy is only a step on the way and is destroyed on success and on failure alike,
// so the returned FSM must not depend on it.
SexpFsm_ptr HrcToSexpFsm(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer) {
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, root, layer);
  SexpFsm_ptr fsm = nullptr;
  try {
    fsm = SexpFsm_create(fh, FlatHierarchy_get_vars(fh));
  } catch (...) {
    FlatHierarchy_destroy(fh);
    throw;
  }
  FlatHierarchy_destroy(fh);
  return fsm;
}
