// Hierarchy construction of the hybrid compiler: every MODULE item of the
// parse tree enters a module table; "main" becomes the root, and each module
// instance declared in a VAR section becomes a child node filled from its
// module's body, recursively. A module that (directly or through others)
// contains an instance of itself is refused.
#include "dravin/core/compile/DravinCompiler.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dravin/core/hrc/DravinHrcFlattener.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "dravin/core/utils/dravinNames.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

#include "dravin/core/compile/DravinCompiler_private.h"

namespace {

// Compiles a parsed hybrid model into a network of processes and its property database, and
// publishes the network in the environment. DravinCompileModel drives the steps in a fixed order:
// hierarchy, symbol table, type check, network, properties. Each relies on the one before, as the
// flattener made with the symbol table later yields the network and the property list. While the
// hierarchy is built, a Builder carries the module table and the stack of open modules through the
// mutually recursive expand, add_section, add_vars and add_instance. Errors leave by unwinding, so
// cleanup sits in catch blocks and in the failure branch of the driver.
struct Builder {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
  hash_ptr modules;             // normalised name -> LAMBDA(formals, body)
  std::vector<node_ptr> open;   // modules being expanded
};

// Expects a key that went through normalize, as the table is filled with such keys. Null means
// that no module has the name.
node_ptr find_module(Builder& b, node_ptr key) { return (node_ptr)find_assoc(b.modules, key); }

// Brings names to a shared form, so that the callers can compare two of them by pointer with ==.
node_ptr normalize(TarvoEnv_ptr env, node_ptr n)
{
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, n);
}

// Copies the printed text into a string and frees the C buffer; a null result becomes an empty
// string.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* text = sprint_node(printer, n);
  std::string out = text != nullptr ? text : "";
  free(text);
  return out;
}

// Parsed lists hold the last element first: a list c, b, a comes back as a, b, c. The nodes
// themselves are not relinked, which matters because a module body is walked again for each
// instance.
std::vector<node_ptr> in_source_order(node_ptr list)
{
  std::vector<node_ptr> out;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) out.push_back(car(l));
  return std::vector<node_ptr>(out.rbegin(), out.rend());
}

// Sets the line for the report before raising it. As it never returns, switch cases that end in it
// need no break.
[[noreturn]] void error_at(Builder& b, int line, const char* msg)
{
  tarvo_yylineno = line;
  ErrorMgr_rpterr(b.errors, "%s", msg);
}

// Declared ahead because of the cycle expand, add_section, add_vars, add_instance, expand.
void expand(Builder& b, DravinHrcNode_ptr node, node_ptr name, int line);

// The assignment chain is left-nested: AND(AND(null, a1), a2) ...
void add_assigns(Builder& b, HrcNode_ptr hrc, node_ptr chain)
{
  std::vector<node_ptr> items;
  for (node_ptr l = chain; l != nullptr; l = car(l)) {
    // The innermost element may be a bare assignment instead of AND(null, a1). The walk has to
    // stop there, because car of an assignment is its left-hand side and not another link.
    if (node_get_type(l) != AND) {
      items.push_back(l);
      break;
    }
    if (cdr(l) != nullptr) items.push_back(cdr(l));
  }
  // The walk met the last assignment first, so going backwards restores source order:
  // AND(AND(null, a1), a2) collects a2, a1 and adds a1, a2.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    node_ptr eq = *it;
    node_ptr lhs = car(eq);
    const int kind = node_get_type(lhs);
    // Strips the init() or next() wrapper, since the list chosen below already records it. For
    // example next(x) := y is stored as ASSIGN(x, y) among the next assignments, and a plain x :=
    // y among the invariant ones.
    node_ptr var = (kind == SMALLINIT || kind == NEXT) ? car(lhs) : lhs;
    node_ptr assign = NodeMgr_new_lined_node(b.nodes, ASSIGN, var, cdr(eq), node_get_lineno(eq));
    if (kind == SMALLINIT) HrcNode_add_init_assign_expr(hrc, assign);
    else if (kind == NEXT) HrcNode_add_next_assign_expr(hrc, assign);
    else HrcNode_add_invar_assign_expr(hrc, assign);
  }
}

// Whether the node declares the name already, as an instance or a variable:
// a name is declared once per module (two instances of one name would also
// declare the same time variable twice).
bool declared_in(Builder& b, HrcNode_ptr hrc, node_ptr name)
{
  node_ptr key = normalize(b.env, name);
  // Instances are looked at first, then the variables. Both sides are normalised, since the names
  // stored in the node are the ones from the parse tree.
  for (Siter it = Slist_first(HrcNode_get_child_hrc_nodes(hrc)); !Siter_is_end(it); it = Siter_next(it)) {
    if (normalize(b.env, HrcNode_get_instance_name((HrcNode_ptr)Siter_element(it))) == key) return true;
  }
  // Goes through the three variable lists by pointers to their iterator getters. An entry is a
  // CONS(name, type), so car gives the name.
  for (Oiter (*vars)(const HrcNode_ptr) :
       {HrcNode_get_state_variables_iter, HrcNode_get_input_variables_iter, HrcNode_get_frozen_variables_iter}) {
    for (Oiter it = vars(hrc); !Oiter_is_end(it); it = Oiter_next(it)) {
      if (normalize(b.env, car((node_ptr)Oiter_element(it))) == key) return true;
    }
  }
  return false;
}

// Creates the child node for one instance, binds its parameters and fills it from the module's
// body. modtype holds the module name in car and the actual parameters in cdr.
void add_instance(Builder& b, DravinHrcNode_ptr parent, node_ptr name, node_ptr modtype, int line)
{
  // Has to run before the child is linked below, or the instance would find its own name and be
  // refused.
  if (declared_in(b, HRC_NODE(parent), name)) {
    tarvo_yylineno = line;
    ErrorMgr_error_redefining(b.errors, name);
  }
  node_ptr module_name = car(modtype);
  node_ptr module = find_module(b, normalize(b.env, module_name));
  // The report does not return; the code below reads the module without a further check. The line
  // is that of the instance, where the unknown name is used.
  if (module == nullptr) {
    tarvo_yylineno = line;
    ErrorMgr_error_undefined(b.errors, module_name);
  }
  DravinHrcNode_ptr child = DravinHrcNode_create(b.env);
  HrcNode_ptr c = HRC_NODE(child);
  // The child shares its parent's symbol table, so the one given to the root reaches every level.
  HrcNode_set_symbol_table(c, HrcNode_get_symbol_table(HRC_NODE(parent)));
  HrcNode_set_name(c, module_name);
  // The node takes the line of the MODULE definition, while errors about the instance use the line
  // of its declaration.
  HrcNode_set_lineno(c, node_get_lineno(module));
  HrcNode_set_instance_name(c, name);
  HrcNode_set_parent(c, HRC_NODE(parent));
  // Linked before the parameters and body are processed: if either raises an error, the recursive
  // destruction of the root in construct_hierarchy frees this child too.
  HrcNode_add_child_hrc_node(HRC_NODE(parent), c);

  // Both parsed lists hold their last element first.
  tarvo_yylineno = line;
  // Matches the actual parameters of the instance with the formal ones, which the module table
  // keeps in car of the LAMBDA node.
  compile_make_params_hrc(b.env, name, cdr(modtype), car(module), c);
  // Looks the module up again and tests for recursion, so a module that contains itself stops
  // here, before its body is entered a second time.
  expand(b, child, module_name, line);
}

// Adds the declarations of one VAR, FROZENVAR or IVAR section in source order, so that of two
// equal names the later one is reported.
void add_vars(Builder& b, DravinHrcNode_ptr node, node_ptr section)
{
  HrcNode_ptr hrc = HRC_NODE(node);
  const int kind = node_get_type(section);
  for (node_ptr decl : in_source_order(car(section))) {
    node_ptr name = car(decl);
    node_ptr type = cdr(decl);
    switch (node_get_type(type)) {
      case BOOLEAN: case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL:
      case CONTINUOUS: case ARRAY_TYPE: case WORDARRAY_TYPE: case INTARRAY_TYPE: {
        if (declared_in(b, hrc, name)) {
          tarvo_yylineno = node_get_lineno(decl);
          ErrorMgr_error_redefining(b.errors, name);
        }
        // The entry carries the declaration's line for later reports.
        node_ptr pair = NodeMgr_new_lined_node(b.nodes, CONS, name, type, node_get_lineno(decl));
        // The section kind, not the type, selects the list; whatever is neither VAR nor FROZENVAR
        // is an input variable.
        if (kind == VAR) HrcNode_add_state_variable(hrc, pair);
        else if (kind == FROZENVAR) HrcNode_add_frozen_variable(hrc, pair);
        else HrcNode_add_input_variable(hrc, pair);
        break;
      }
      case MODTYPE:
        // Instances make up the hierarchy and have no frozen or input form, so another section
        // kind counts as an internal error.
        if (kind != VAR) ErrorMgr_internal_error(b.errors, "dravin_compiler_add_vars: Instance cannot be declared outside VAR");
        add_instance(b, node, name, type, node_get_lineno(decl));
        break;
      default:
        ErrorMgr_internal_error(b.errors, "dravin_compiler_add_vars: type = %d", node_get_type(type));
    }
  }
}

// Sends one section of a module body to the matching list of the node. Constraints are passed on
// as their bare expression, car(s), while properties keep the whole section node.
void add_section(Builder& b, DravinHrcNode_ptr node, node_ptr s)
{
  HrcNode_ptr hrc = HRC_NODE(node);
  switch (node_get_type(s)) {
    case TRANS: HrcNode_add_trans_expr(hrc, car(s)); break;
    case INIT: HrcNode_add_init_expr(hrc, car(s)); break;
    case INVAR: HrcNode_add_invar_expr(hrc, car(s)); break;
    case ASSIGN: add_assigns(b, hrc, car(s)); break;
    case JUSTICE: HrcNode_add_justice_expr(hrc, car(s)); break;
    // Rebuilds the two conditions as a CONS pair, dropping the node type the parser gave them.
    case COMPASSION: HrcNode_add_compassion_expr(hrc, NodeMgr_find_node(b.nodes, CONS, car(car(s)), cdr(car(s)))); break;
    // The section node is kept because its type tells the kind of property; fill_prop_db switches
    // on that type and reads the expression from car and an optional name from cdr.
    case SPEC: HrcNode_add_ctl_property_expr(hrc, s); break;
    case LTLSPEC: HrcNode_add_ltl_property_expr(hrc, s); break;
    case PSLSPEC: HrcNode_add_psl_property_expr(hrc, s); break;
    case INVARSPEC: HrcNode_add_invar_property_expr(hrc, s); break;
    case COMPUTE: HrcNode_add_compute_property_expr(hrc, s); break;
    case DEFINE:
      for (node_ptr def : in_source_order(car(s))) {
        node_ptr pair = NodeMgr_find_node(b.nodes, CONS, car(def), cdr(def));
        // Array definitions go to a list of their own; the null test must come first because the
        // type is read from the body.
        if (cdr(def) != nullptr && node_get_type(cdr(def)) == ARRAY_DEF) HrcNode_add_array_define(hrc, pair);
        else HrcNode_add_define(hrc, pair);
      }
      break;
    case CONSTANTS: {
      // The reversed list is temporary and is freed right after the call, so HrcNode_add_constants
      // must not hold on to its cells.
      node_ptr ordered = reverse_ns(b.nodes, car(s));
      HrcNode_add_constants(hrc, ordered);
      free_list(b.nodes, ordered);
      break;
    }
    case VAR: case FROZENVAR: case IVAR: add_vars(b, node, s); break;
    case FUN:
      for (node_ptr decl : in_source_order(car(s)))
        HrcNode_add_frozen_function(hrc, NodeMgr_new_lined_node(b.nodes, CONS, car(decl), cdr(decl), node_get_lineno(decl)));
      break;
    // Both kinds share one list; storing the whole section keeps the type that tells them apart.
    case DRAVIN_SYNC: case DRAVIN_WEAK: DravinHrcNode_add_sync_expr(node, s); break;
    case DRAVIN_EVENT:
      // A node has at most one event variable. The test is per node, so two instances of a module
      // with an EVENT section do not clash.
      if (DravinHrcNode_get_event_var(node) != nullptr)
        error_at(b, node_get_lineno(s), "Double definition of EVENT variable!");
      DravinHrcNode_set_event_var(node, s);
      break;
    case DRAVIN_FLOW: DravinHrcNode_add_flow_expr(node, car(s)); break;
    case DRAVIN_URGENT: DravinHrcNode_add_urgent_expr(node, car(s)); break;
    case DRAVIN_EXPLICIT_FLOW: DravinHrcNode_add_explicit_flow_expr(node, car(s)); break;
    case DRAVIN_HRELTLSPEC: DravinHrcNode_add_hreltl_property_expr(node, s); break;
    // This and the next two sections are refused with a message at their own line; error_at does
    // not return, so control cannot fall into the next case.
    case ISA: error_at(b, node_get_lineno(s), "ISA declarations are not supported!");
    case PRED: error_at(b, node_get_lineno(s), "PRED declarations are not supported!");
    case MIRROR: error_at(b, node_get_lineno(s), "MIRROR declarations are not supported!");
    default:
      UTILS_UNREACHABLE();
  }
}

void expand(Builder& b, DravinHrcNode_ptr node, node_ptr name, int line)
{
  node_ptr key = normalize(b.env, name);
  node_ptr module = find_module(b, key);
  if (module == nullptr) {
    tarvo_yylineno = line;
    ErrorMgr_error_undefined(b.errors, name);
  }
  // The stack holds the modules on the path from main to here, not all those seen. If main
  // contains A and A contains an instance of A, the stack is main, A when A comes up again, and
  // the error names A at its MODULE line. Two instances of A side by side are accepted, because
  // the first is popped before the second starts.
  for (node_ptr open : b.open) {
    if (open == key) {
      tarvo_yylineno = node_get_lineno(module);
      ErrorMgr_rpterr(b.errors, "module \"%s\" is recursively defined", printed(b.env, name).c_str());
    }
  }
  b.open.push_back(key);
  // The body is in source order already, as build_module_table reversed it, so earlier
  // declarations are in the node when later ones are checked against them.
  for (node_ptr l = cdr(module); l != nullptr; l = cdr(l)) add_section(b, node, car(l));
  b.open.pop_back();
}

void dravin_compiler_construct_hierarchy(DravinCompiler_ptr self);
void dravin_compiler_populate_symbol_table(DravinCompiler_ptr self);

// Runs from Object_destroy and copes with a compiler stopped at any step, hence the null tests.
// The network is not released here: DravinCompileModel either destroys it or leaves it to the
// environment.
void dravin_compiler_finalize(Object_ptr object, void*)
{
  auto self = (DravinCompiler_ptr)object;
  if (self->root != nullptr) DravinHrcNode_destroy_recur(self->root);
  if (self->flattener != nullptr) DravinHrcFlattener_destroy(self->flattener);
  if (self->module_table != nullptr) free_assoc(self->module_table);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

// Common part of both constructors. The caller supplies either a parse tree, from which the
// hierarchy is still to be built, or a finished root. The three steps are stored as function
// pointers that the public functions call through.
DravinCompiler_ptr compiler_new(TarvoEnv_ptr env, bool discrete, node_ptr tree, DravinHrcNode_ptr root)
{
  auto self = new DravinCompiler_TAG{};
  env_object_init(ENV_OBJECT(self), env);
  self->parse_tree = tree;
  self->root = root;
  self->discrete = discrete;
  self->flattener = nullptr;
  self->module_table = nullptr;
  OBJECT(self)->finalize = dravin_compiler_finalize;
  self->construct_hierarchy = dravin_compiler_construct_hierarchy;
  self->populate_symbol_table = dravin_compiler_populate_symbol_table;
  self->type_check = dravin_compiler_type_check;
  return self;
}

// The module table: each MODULE item as LAMBDA(formal parameters, body in
// source order) at the MODULE's line. The list holds the last module
// first, so the second definition met in source order is the one reported.
void build_module_table(DravinCompiler_ptr self, Builder& b)
{
  for (node_ptr l = self->parse_tree; l != nullptr; l = cdr(l)) {
    node_ptr item = car(l);
    // Top-level items that are empty or not modules are passed over.
    if (item == nullptr || node_get_type(item) != MODULE) continue;
    // car(item) is the module's head: its car is the name and its cdr the formal parameters.
    node_ptr key = normalize(b.env, car(car(item)));
    node_ptr known = find_module(b, key);
    if (known != nullptr) {
      tarvo_yylineno = node_get_lineno(known);
      ErrorMgr_error_redefining(b.errors, car(car(item)));
    }
    // Reversed once here, so expand can walk the body directly for every instance.
    node_ptr body = reverse_ns(b.nodes, cdr(item));
    insert_assoc(b.modules, key, NodeMgr_new_lined_node(b.nodes, LAMBDA, cdr(car(item)), body, node_get_lineno(item)));
  }
}

// Clears the pointer after freeing, so a second call and the finaliser find nothing left to free.
void release_module_table(DravinCompiler_ptr self)
{
  if (self->module_table == nullptr) return;
  free_assoc(self->module_table);
  self->module_table = nullptr;
}

// Builds the module table, expands main into the root and drops the table again, whether this
// succeeds or fails. A failure leaves the compiler without root and table, as before the call.
void dravin_compiler_construct_hierarchy(DravinCompiler_ptr self)
{
  // A compiler created from a finished hierarchy, or one that already built its own, keeps its
  // root.
  if (self->root != nullptr) return;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  // The compiler owns the table; the Builder below merely borrows it.
  self->module_table = new_assoc();
  Builder b{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), ErrorMgr_of(env), self->module_table, {}};
  try {
    // Protected separately because no root exists yet: a duplicate module has just the table to
    // release.
    build_module_table(self, b);
  } catch (...) {
    release_module_table(self);
    throw;
  }
  DravinHrcNode_ptr root = DravinHrcNode_create(env);
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE))
    HrcNode_set_symbol_table(HRC_NODE(root), (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
  // Stored before the expansion, so the catch block must reset it after destroying the root;
  // otherwise the finaliser would free the same tree again.
  self->root = root;
  try {
    node_ptr main_name = NodeMgr_find_node(b.nodes, ATOM, NODE_PTR(UStringMgr_find_string(
        (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), "main")), nullptr);
    // The root keeps the name and line of main: the hybrid dumper writes
    // the root's module under its name, and a nameless root comes out as
    // "MODULE " with no name, which does not read back (any dumped model,
    // as in the hybrid round-trip test).
    node_ptr main_module = find_module(b, main_name);
    // A model without main passes over this block and is reported by expand below as an undefined
    // name.
    if (main_module != nullptr) {
      HrcNode_set_name(HRC_NODE(root), main_name);
      HrcNode_set_lineno(HRC_NODE(root), node_get_lineno(main_module));
    }
    expand(b, root, main_name, 0);
  } catch (...) {
    b.open.clear();
    DravinHrcNode_destroy_recur(root);
    self->root = nullptr;
    release_module_table(self);
    throw;
  }
  // The table serves the expansion alone; later steps work on the node tree.
  release_module_table(self);
}

}  // namespace

DravinCompiler_ptr DravinCompiler_create(TarvoEnv_ptr env, bool discrete, node_ptr tree)
{
  return compiler_new(env, discrete, tree, nullptr);
}

// Takes over the root: the finaliser destroys it with the compiler. There is no parse tree, and
// construct_hierarchy does nothing because the root is already set.
DravinCompiler_ptr DravinCompiler_create_from_hierarchy(TarvoEnv_ptr env, bool discrete, DravinHrcNode_ptr root)
{
  return compiler_new(env, discrete, nullptr, root);
}

void DravinCompiler_destroy(DravinCompiler_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void DravinCompiler_construct_hierarchy(DravinCompiler_ptr self) { self->construct_hierarchy(self); }

// Null until construct_hierarchy has succeeded. The tree stays with the compiler and goes when
// that is destroyed.
DravinHrcNode_ptr DravinCompiler_get_hrc_node(const DravinCompiler_ptr self) { return self->root; }

bool DravinCompiler_is_discrete(const DravinCompiler_ptr self) { return self->discrete; }

void DravinCompiler_populate_symbol_table(DravinCompiler_ptr self) { self->populate_symbol_table(self); }

namespace {

// Needs a built root and a symbol table in the environment. Declares the reserved names first and
// then has the flattener enter the symbols of the model.
void dravin_compiler_populate_symbol_table(DravinCompiler_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbTable_set_default_layers_class_name(st, "Model Class");
  SymbLayer_ptr model = dravin_utils_get_or_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM, "Model Class");
  SymbLayer_ptr reserved =
      dravin_utils_get_or_create_layer(st, "dravin_reserved_symbols_layer", SYMB_LAYER_POS_BOTTOM, "Model Class");
  // The direct children of the root are the processes. In the hybrid case each gets a real state
  // variable for its time and a real input variable for the length of a step; a discrete model
  // gets neither, nor the timed event value.
  if (!self->discrete) {
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(HRC_NODE(self->root)), it) {
      node_ptr process = HrcNode_get_flattened_instance_name(HRC_NODE(Siter_element(it)));
      SymbLayer_declare_state_var(reserved, dravin_utils_get_time_var(env, process),
                                  SymbType_create(env, SYMB_TYPE_REAL, nullptr));
      SymbLayer_declare_input_var(reserved, dravin_utils_get_delta_var(env, process),
                                  SymbType_create(env, SYMB_TYPE_REAL, nullptr));
    }
    node_ptr timed = dravin_utils_get_time_event_value(env);
    // The constant may be in the table already, so it is declared only when missing; the same
    // holds for the stutter value below, which both kinds of model need.
    if (!SymbTable_is_symbol_constant(st, timed)) SymbLayer_declare_constant(model, timed);
  }
  node_ptr stutter = dravin_utils_get_stutter_event_value(env);
  if (!SymbTable_is_symbol_constant(st, stutter)) SymbLayer_declare_constant(model, stutter);
  // The flattener comes into being here, which is why building the network and listing the
  // properties have to wait for this step.
  self->flattener = DravinHrcFlattener_create(env, self->discrete, self->root, st, model);
  DravinHrcFlattener_populate_symbol_table(self->flattener);
}

}  // namespace

// Uses the flattener unconditionally, so populate_symbol_table must have run.
void DravinCompiler_create_network(DravinCompiler_ptr self)
{
  DravinHrcFlattener_build_network(self->flattener);
}

// Unlike its neighbours it accepts a compiler without flattener and answers null; the failure
// branch of DravinCompileModel counts on that when an early step fails.
DravinNetwork_ptr DravinCompiler_get_network(const DravinCompiler_ptr self)
{
  return self->flattener != nullptr ? DravinHrcFlattener_get_network(self->flattener) : nullptr;
}

// The caller destroys the list, as fill_prop_db does on success and on error.
Olist_ptr DravinCompiler_get_prop_list(const DravinCompiler_ptr self)
{
  return DravinHrcFlattener_get_prop_list(self->flattener);
}

// The hybrid property database takes the invariant, LTL and HRELTL
// specifications; CTL, PSL and COMPUTE ones have no hybrid reading.
namespace {

[[noreturn]] void prop_db_error(TarvoEnv_ptr env, Olist_ptr props, node_ptr entry, const char* msg)
{
  // The list is released first because the report does not return. The entry is a parse node and
  // not part of the list's own cells, so its line can still be read.
  Olist_destroy(props);
  tarvo_yylineno = node_get_lineno(entry);
  ErrorMgr_rpterr(ErrorMgr_of(env), "%s", msg);
}

}  // namespace

// Enters every property of the flattened model into the hybrid database, in list order, and stops
// at the first one that is refused.
void DravinCompiler_fill_prop_db(DravinCompiler_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Olist_ptr props = DravinCompiler_get_prop_list(self);
  // Shortens the calls below. The switch calls prop_db_error directly, since its noreturn mark
  // tells the compiler that the unsupported case cannot fall through.
  auto fail = [&](node_ptr entry, const char* msg) { prop_db_error(env, props, entry, msg); };
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto entry = (node_ptr)Oiter_element(it);
    int type = Prop_NoType;
    switch (node_get_type(entry)) {
      case LTLSPEC: type = Prop_Ltl; break;
      case INVARSPEC: type = Prop_Invar; break;
      case DRAVIN_HRELTLSPEC: type = Prop_Hreltl; break;
      case SPEC: case PSLSPEC: case COMPUTE: prop_db_error(env, props, entry, "Unsupported property type!");
      default: UTILS_UNREACHABLE();
    }
    // The expression is passed without its name; an index of -1 means that the property was not
    // accepted.
    const int index = PropDbAccessor_prop_create_and_add(db, st, car(entry), (PropType)type);
    if (index == -1) fail(entry, "Error creating the property database!");
    if (cdr(entry) != nullptr) {
      // Checked before the name is set, since afterwards the search could find the property
      // itself.
      if (PropDbAccessor_get_prop_name_index(db, cdr(entry)) != -1) fail(entry, "Redeclaring the same property name twice!");
      Prop_set_name(PropDbAccessor_get_prop_at_index(db, index), cdr(entry));
    }
  }
  Olist_destroy(props);
}

// Runs the whole compilation and returns 0 on success, 1 on failure. The status word, the model
// and its type are changed after every step has succeeded, so a failed run leaves them as they
// were.
int DravinCompileModel(TarvoEnv_ptr env, DravinCompileStruct_ptr status, bool discrete)
{
  const uint32_t word = DravinCompileStruct_get_status(status);
  if ((word & DRAVIN_STATUS_MODEL_READ) == 0) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_MODEL_READ);
    return 1;
  }
  // One network per environment: a hybrid and a discrete asynchronous one exclude each other as
  // well.
  if ((word & (DRAVIN_STATUS_HYBRID_NETWORK | DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK)) != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "The network of processes has already been built.\n");
    return 1;
  }
  DravinCompiler_ptr c = DravinCompiler_create(env, discrete, (node_ptr)TarvoEnv_get_value(env, "DRAVIN_PARSE_TREE"));
  DravinNetwork_ptr network = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    DravinCompiler_construct_hierarchy(c);
    DravinCompiler_populate_symbol_table(c);
    // A failed type check comes back as false and is turned into an error here, so that it takes
    // the same way out as the errors raised by the other steps.
    if (!DravinCompiler_type_check(c)) ErrorMgr_error_type_system_violation(ErrorMgr_of(env));
    DravinCompiler_create_network(c);
    network = DravinCompiler_get_network(c);
    DravinCompiler_fill_prop_db(c);
  });
  if (!ok) {
    // Only what this compilation made is released; the system is not
    // restarted: the callers keep the environment's compile status (and a
    // model environment its own core compile record) across the call, and
    // a restart frees them under them (a refused implementation file in
    // zelk, one with FLOW in its main node as in the e2e case
    // lumo_impl_error, ended in a double free).
    network = DravinCompiler_get_network(c);
    // Asked for again because an error in an early step leaves the local variable null although a
    // network may exist. This must precede the destruction of the compiler, which takes the
    // flattener with it.
    if (network != nullptr) DravinNetwork_destroy(network);
    DravinCompiler_destroy(c);
    return 1;
  }
  TarvoEnv_set_value(env, DRAVIN_ENV_MODEL, network);
  // Adds one bit to the word read at the start: a word of 1 becomes 3 for a hybrid model and 5 for
  // a discrete one.
  DravinCompileStruct_set_status(status, word | (discrete ? DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK
                                                          : DRAVIN_STATUS_HYBRID_NETWORK));
  // The type is a heap integer owned by the environment entry: 1 for hybrid, 2 for discrete.
  // DravinCompile_free_model depends on these values and deletes the integer.
  TarvoEnv_set_value(env, DRAVIN_ENV_MODEL_TYPE, new int(discrete ? 2 : 1));
  // Releases the hierarchy and the flattener; the network stays in the environment until
  // DravinCompile_free_model takes it out.
  DravinCompiler_destroy(c);
  return 0;
}

// Null when no model has been compiled. The environment entry keeps the network, so callers do not
// destroy the result.
DravinNetwork_ptr DravinGetModel(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DRAVIN_ENV_MODEL) ? (DravinNetwork_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_MODEL)
                                                   : nullptr;
}

// Returns 0 without a model, which differs from both stored types.
int DravinGetModelType(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DRAVIN_ENV_MODEL_TYPE) ? *(int*)TarvoEnv_get_value(env, DRAVIN_ENV_MODEL_TYPE) : 0;
}

// Does nothing when neither entry exists, so it may be called without a model and more than once.
void DravinCompile_free_model(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, DRAVIN_ENV_MODEL)) {
    auto network = (DravinNetwork_ptr)TarvoEnv_remove_value(env, DRAVIN_ENV_MODEL);
    // The two networks have different destructors, chosen by the stored type. The type entry
    // therefore has to outlive this switch and is removed afterwards.
    switch (DravinGetModelType(env)) {
      case 1: DravinNetworkHybridAsync_destroy(network); break;
      case 2: DravinNetworkDiscAsync_destroy(network); break;
      default: UTILS_UNREACHABLE();
    }
  }
  if (TarvoEnv_has_value(env, DRAVIN_ENV_MODEL_TYPE)) delete (int*)TarvoEnv_remove_value(env, DRAVIN_ENV_MODEL_TYPE);
}
