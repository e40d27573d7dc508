// Module-instance hierarchy node. The list families are generated from
// HrcNode_lists.def; the assignment lists also keep the per-variable map of
// declared assignment kinds in step, which is what HrcNode_can_declare_assign
// consults.
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/HrcNode_private.h"

#include <unordered_set>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/utils.h"


namespace {

// Looks the node manager up through the node's environment on each call, so it works only between
// env_object_init (or the copy of the environment) and env_object_deinit.
NodeMgr_ptr nodes_of(const HrcNode_ptr self) {
  return (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR);
}

// Gives equal names one shared node, so that callers can compare the results by pointer. A null
// name stays null and never reaches the normalizer.
node_ptr normalize(const HrcNode_ptr self, node_ptr n) {
  if (n == nullptr) return nullptr;
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(EnvObject_get_environment(self),
                                                       ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, n);
}

// Frees the entries' cells; a cell added twice is freed once. A table of
// the cells seen keeps this linear: a module of many declarations has lists
// of as many cells.
void free_cells(NodeMgr_ptr nodes, Olist_ptr list) {
  // The list still holds the freed pointers afterwards, so every caller destroys it or drops it
  // right after this call.
  std::unordered_set<node_ptr> seen;
  seen.reserve((size_t)Olist_get_size(list));
  OLIST_FOREACH(list, it) {
    auto cell = (node_ptr)Oiter_element(it);
    // insert() reports false in `second` for a cell already in the set. For a list (c1, c2, c1)
    // the third step therefore frees nothing.
    if (seen.insert(cell).second) NodeMgr_free_node(nodes, cell);
  }
}

/* ---------------------------------------------------- assignment map */

int first_kind(node_ptr cell) { return NODE_TO_INT(car(cell)); }
// A null cdr reads as 0, which stands for "no second assignment". This works because no assignment
// kind is 0; the list macros rely on the same rule.
int second_kind(node_ptr cell) { return NODE_TO_INT(cdr(cell)); }

// Records an assignment of `kind` to `var` (steps of the map's upkeep: init
// and next pair up, invariant and urgent stand alone).
void register_assign(HrcNode_ptr self, node_ptr var, int kind) {
  // The map is keyed by the variable node as it is given, without the normalizing that the name
  // searches do. Callers have to use the same node for the same variable.
  node_ptr cell = (node_ptr)find_assoc(self->assigns, var);
  if (kind == SMALLINIT || kind == NEXT) {
    // The second of the pair goes into the cdr. After init(x) the cell is (SMALLINIT . null), and
    // a following next(x) makes it (SMALLINIT . NEXT).
    if (cell != nullptr) setcdr(cell, NODE_FROM_INT(kind));
    else insert_assoc(self->assigns, var, NodeMgr_cons(nodes_of(self), NODE_FROM_INT(kind), nullptr));
    return;
  }
  if (cell != nullptr) UTILS_UNREACHABLE();  // callers ask HrcNode_can_declare_assign first
  insert_assoc(self->assigns, var, NodeMgr_cons(nodes_of(self), NODE_FROM_INT(kind), nullptr));
}

// Forgets one assignment of `kind` to `var` whose list is being replaced.
void unregister_assign(HrcNode_ptr self, node_ptr var, int kind) {
  node_ptr cell = (node_ptr)find_assoc(self->assigns, var);
  if (cell == nullptr) return;
  // The cell has room for two kinds, so when the first is not the one to forget, it must be the
  // second. From (SMALLINIT . NEXT), forgetting NEXT leaves (SMALLINIT . null).
  if (first_kind(cell) != kind) {
    setcdr(cell, nullptr);
  } else if (second_kind(cell) != 0) {
    // The remaining kind moves to the front, because a cell's first place must be filled as long
    // as the cell exists. From (SMALLINIT . NEXT), forgetting SMALLINIT leaves (NEXT . null).
    setcar(cell, cdr(cell));
    setcdr(cell, nullptr);
  } else {
    // That was the last kind. The entry has to go with its cell, since a missing entry is what
    // marks the variable as free for any assignment.
    remove_assoc(self->assigns, var);
    NodeMgr_free_node(nodes_of(self), cell);
  }
}

void add_assign(HrcNode_ptr self, Olist_ptr list, node_ptr assign, int kind) {
  // This test has to come before the map is touched. Registering the same next(x) twice would turn
  // (NEXT . null) into (NEXT . NEXT), and a later init(x) would be refused.
  if (Olist_contains(list, assign)) return;
  register_assign(self, car(assign), kind);
  Olist_append(list, assign);
}

// Swaps in a new assignment list and takes ownership of it. The old cells are freed before the new
// ones are read, so `list` must not share cells with the list it replaces.
void replace_assigns(HrcNode_ptr self, Olist_ptr* field, Olist_ptr list, int kind) {
  if (kind != SMALLINIT && kind != NEXT && kind != INVAR && kind != URGENT) UTILS_UNREACHABLE();
  if (list == *field) return;  // the node's own list: already registered
  // Unregistering reads the variable from each old cell, so it must run before free_cells.
  OLIST_FOREACH(*field, it) unregister_assign(self, car((node_ptr)Oiter_element(it)), kind);
  free_cells(nodes_of(self), *field);
  Olist_destroy(*field);
  *field = Olist_create();
  // The fresh list is only a scratch list: add_assign uses it to spot entries that occur twice in
  // `list`, so each one is registered once. It is then dropped and the caller's own list is
  // stored, duplicates included.
  OLIST_FOREACH(list, it) add_assign(self, *field, (node_ptr)Oiter_element(it), kind);
  Olist_destroy(*field);
  *field = list;
}

// ASSOC_DELETE makes the map drop the entry whose cell has just been freed, so no dangling value
// stays behind.
assoc_retval free_map_cell(void*, void* cell, void* nodes) {
  NodeMgr_free_node((NodeMgr_ptr)nodes, (node_ptr)cell);
  return ASSOC_DELETE;
}

// Gives the copy a cell of its own for each variable. The kinds are integers packed in car and
// cdr, so they can be carried over as they are, and later changes to one node's map do not show in
// the other's.
assoc_retval copy_map_cell(void* var, void* cell, void* arg) {
  auto copy = (HrcNode_ptr)arg;
  node_ptr c = (node_ptr)cell;
  insert_assoc(copy->assigns, var, NodeMgr_cons(nodes_of(copy), car(c), cdr(c)));
  return ASSOC_CONTINUE;
}

/* ---------------------------------------------------------- life cycle */

void hrc_node_finalize(Object_ptr object, void* arg);
// Both hooks are declared ahead because hrc_node_init installs them before their bodies appear.
Object_ptr hrc_node_copy(const Object_ptr object);

// The pointers are dropped, not freed: the symbol table, the names, the parent and `undef` are
// only borrowed by the node.
void clear_fields(HrcNode_ptr self) {
  self->symb_table = nullptr;
  self->lineno = 0;
  self->name = nullptr;
  self->instance_name = nullptr;
  self->parent = nullptr;
  self->undef = nullptr;
}

// `functions` is handled by hand here, in destroy_lists and in hrc_node_copy_aux. A list added
// outside the .def file needs the same three steps.
void create_lists(HrcNode_ptr self) {
  self->functions = Olist_create();
#define HRC_LIST(field, iter, add, replace, skip, owned, frees, kind) self->field = Olist_create();
// The entries without an add function need a list too, so both macros expand alike here.
#define HRC_LIST_NO_ADD HRC_LIST
#include "tarvo/core/hrc/HrcNode_lists.def"
#undef HRC_LIST
#undef HRC_LIST_NO_ADD
}

// Frees the owned cells (all of them, or only those that cleanup frees)
// and destroys every list.
void destroy_lists(HrcNode_ptr self, bool all_owned) {
  // The fields are left pointing at destroyed lists. A caller must either call create_lists next,
  // as HrcNode_cleanup does, or be about to give up the node.
  NodeMgr_ptr nodes = nodes_of(self);
  free_cells(nodes, self->functions);
  Olist_destroy(self->functions);
#define HRC_LIST(field, iter, add, replace, skip, owned, frees, kind) \
  if (all_owned ? (owned) : (frees)) free_cells(nodes, self->field);  \
  Olist_destroy(self->field);
#define HRC_LIST_NO_ADD HRC_LIST
#include "tarvo/core/hrc/HrcNode_lists.def"
#undef HRC_LIST
#undef HRC_LIST_NO_ADD
}

}  // namespace

void hrc_node_init(HrcNode_ptr self, TarvoEnv_ptr env) {
  env_object_init(self, env);
  clear_fields(self);
  create_lists(self);
  self->children = Slist_create();
  self->assigns = new_assoc();
  // Object_destroy and Object_copy reach the node through these two hooks, which is how
  // HrcNode_destroy and HrcNode_copy work.
  self->finalize = hrc_node_finalize;
  self->copy = hrc_node_copy;
}

// Only the list of children is destroyed, not the child nodes; HrcNode_destroy_recur takes care of
// those. The environment goes last because freeing the cells still needs its node manager.
void hrc_node_deinit(HrcNode_ptr self) {
  destroy_lists(self, true);
  Slist_destroy(self->children);
  clear_assoc_and_free_entries_arg(self->assigns, free_map_cell, nodes_of(self));
  free_assoc(self->assigns);
  env_object_deinit(self);
}

namespace {

void hrc_node_finalize(Object_ptr object, void*) {
  HrcNode_ptr self = HRC_NODE(object);
  hrc_node_deinit(self);
  MMfree(self);
}

// New top cells with the same type and children for every entry.
Olist_ptr copy_cells(NodeMgr_ptr nodes, Olist_ptr list) {
  Olist_ptr copy = Olist_create();
  OLIST_FOREACH(list, it) {
    node_ptr n = (node_ptr)Oiter_element(it);
    Olist_append(copy, NodeMgr_new_node(nodes, node_get_type(n), car(n), cdr(n)));
  }
  return copy;
}

}  // namespace

void hrc_node_copy_aux(const HrcNode_ptr self, HrcNode_ptr copy) {
  // Must come first: copy_map_cell asks the copy itself for its node manager at the end of this
  // function.
  env_object_copy_aux(self, copy);
  NodeMgr_ptr nodes = nodes_of(self);
  copy->symb_table = self->symb_table;
  copy->lineno = self->lineno;
  copy->name = self->name;
  copy->instance_name = self->instance_name;
  // The copy starts detached, with no parent and no children. HrcNode_recursive_copy fills in both
  // for a whole subtree.
  copy->parent = nullptr;
  copy->undef = self->undef;
  copy->functions = copy_cells(nodes, self->functions);
// Owned cells are duplicated, since both nodes will free theirs. For the other lists a copy of the
// list that shares the entries will do.
#define HRC_LIST(field, iter, add, replace, skip, owned, frees, kind) \
  copy->field = (owned) ? copy_cells(nodes, self->field) : Olist_copy(self->field);
#define HRC_LIST_NO_ADD HRC_LIST
#include "tarvo/core/hrc/HrcNode_lists.def"
#undef HRC_LIST
#undef HRC_LIST_NO_ADD
  copy->children = Slist_create();
  copy->assigns = new_assoc();
  assoc_foreach(self->assigns, copy_map_cell, copy);
}

namespace {

Object_ptr hrc_node_copy(const Object_ptr object) {
  HrcNode_ptr copy = ALLOC(HrcNode_TAG, 1);
  hrc_node_copy_aux(HRC_NODE(object), copy);
  return OBJECT(copy);
}

/* -------------------------------------------------------------- search */

node_ptr find_by_name(const HrcNode_ptr self, Olist_ptr list, node_ptr name) {
  // The wanted name is normalized once, and each entry's car is then compared by pointer. The
  // result is the whole entry, not its body, and the first match wins.
  node_ptr wanted = normalize(self, name);
  OLIST_FOREACH(list, it) {
    node_ptr pair = (node_ptr)Oiter_element(it);
    if (normalize(self, car(pair)) == wanted) return pair;
  }
  return nullptr;
}

// Takes out every occurrence and tells whether there was one. No cell is freed here.
bool remove_all(Olist_ptr list, node_ptr entry) {
  bool found = false;
  while (Olist_remove(list, entry)) found = true;
  return found;
}

HrcNode_ptr find_by_mod(const HrcNode_ptr self, node_ptr name) {  // name: shared
  // Pointer comparison is enough because HrcNode_get_name returns the shared atom and callers pass
  // the result of NodeMgr_find_atom. The node itself is tried before its children.
  if (HrcNode_get_name(self) == name) return self;
  SLIST_FOREACH(self->children, it) {
    HrcNode_ptr hit = find_by_mod(HRC_NODE(Siter_element(it)), name);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

void collect_by_mod(const HrcNode_ptr self, node_ptr name, Olist_ptr out) {
  // A match ends the descent, so nodes below a matching one are not collected. Its siblings are
  // still visited.
  if (HrcNode_get_name(self) == name) {
    Olist_append(out, self);
    return;
  }
  SLIST_FOREACH(self->children, it) collect_by_mod(HRC_NODE(Siter_element(it)), name, out);
}

// Compares the local instance name, not the flattened path. If two branches each hold an instance
// `a`, the first one met depth-first is returned.
HrcNode_ptr find_by_instance(const HrcNode_ptr self, node_ptr wanted) {
  if (normalize(self, self->instance_name) == wanted) return self;
  SLIST_FOREACH(self->children, it) {
    HrcNode_ptr hit = find_by_instance(HRC_NODE(Siter_element(it)), wanted);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

}  // namespace

/* ----------------------------------------------------------- structure */

HrcNode_ptr HrcNode_create(TarvoEnv_ptr env) {
  HrcNode_ptr self = ALLOC(HrcNode_TAG, 1);
  hrc_node_init(self, env);
  return self;
}

void HrcNode_destroy(HrcNode_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Children go before their parent, whose list is still needed for the walk. The node is not taken
// out of its own parent's list, so that is up to the caller.
void HrcNode_destroy_recur(HrcNode_ptr self) {
  SLIST_FOREACH(self->children, it) HrcNode_destroy_recur(HRC_NODE(Siter_element(it)));
  HrcNode_destroy(self);
}

// Empties the node for reuse while keeping its environment. Only the lists marked `frees` lose
// their cells here, whereas destroying the node frees all those marked `owned`.
void HrcNode_cleanup(HrcNode_ptr self) {
  destroy_lists(self, false);
  create_lists(self);
  clear_assoc_and_free_entries_arg(self->assigns, free_map_cell, nodes_of(self));
  clear_fields(self);
  SLIST_FOREACH(self->children, it) HrcNode_destroy_recur(HRC_NODE(Siter_element(it)));
  // The children have just been destroyed, so the list must be emptied before anyone walks it
  // again.
  Slist_clear(self->children);
}

HrcNode_ptr HrcNode_copy(const HrcNode_ptr self) { return HRC_NODE(Object_copy(OBJECT(self))); }

HrcNode_ptr HrcNode_copy_rename(const HrcNode_ptr self, node_ptr new_name) {
  HrcNode_ptr copy = HrcNode_copy(self);
  copy->name = new_name;
  return copy;
}

HrcNode_ptr HrcNode_recursive_copy(const HrcNode_ptr self) {
  HrcNode_ptr copy = HrcNode_copy(self);
  // The children list is newest first: push copies oldest first to keep it.
  Slist_ptr oldest_first = Slist_copy_reversed(self->children);
  // With children (c, b, a) the reversed list is (a, b, c), and pushing in that order gives (c, b,
  // a) again.
  SLIST_FOREACH(oldest_first, it) {
    HrcNode_ptr child = HrcNode_recursive_copy(HRC_NODE(Siter_element(it)));
    child->parent = copy;
    Slist_push(copy->children, child);
  }
  Slist_destroy(oldest_first);
  return copy;
}

// Sets both directions of the link. The instance name is separate and has to be set by the caller.
void HrcNode_link_nodes(HrcNode_ptr parent, HrcNode_ptr child) {
  child->parent = parent;
  Slist_push(parent->children, child);
}

// Detaches the child without destroying it, so the caller must keep or destroy it. The instance
// name and actual parameters belong to the instantiation, not to the module, and go with the link.
void HrcNode_unlink_nodes(HrcNode_ptr parent, HrcNode_ptr child) {
  child->instance_name = nullptr;
  child->parent = nullptr;
  Slist_remove(parent->children, child);
  if (!Olist_is_empty(child->actual_parameters)) {
    free_cells(nodes_of(child), child->actual_parameters);
    Olist_destroy(child->actual_parameters);
    child->actual_parameters = Olist_create();
  }
}

// Changes only the parent's side. The child's own parent pointer must be set separately, because
// HrcNode_is_root and the flattened name rely on it.
void HrcNode_add_child_hrc_node(HrcNode_ptr self, HrcNode_ptr child) {
  Slist_push(self->children, child);
}

// Hands out the node's own list, not a copy; the caller must not destroy it.
Slist_ptr HrcNode_get_child_hrc_nodes(const HrcNode_ptr self) { return self->children; }

// Takes ownership of `list`. The old child nodes are not destroyed, and the parent pointers of the
// new ones are not set.
void HrcNode_set_child_hrc_nodes(HrcNode_ptr self, Slist_ptr list) {
  if (list == self->children) return;
  Slist_destroy(self->children);
  self->children = list;
}

bool HrcNode_is_root(const HrcNode_ptr self) { return self->parent == nullptr; }

HrcNode_ptr HrcNode_get_root(const HrcNode_ptr self) {
  HrcNode_ptr n = self;
  while (n->parent != nullptr) n = n->parent;
  return n;
}

bool HrcNode_is_leaf(const HrcNode_ptr self) { return Slist_is_empty(self->children); }

node_ptr HrcNode_get_flattened_instance_name(const HrcNode_ptr self) {
  if (HrcNode_is_root(self)) return nullptr;
  Slist_ptr path = Slist_create();  // root side on top
  // Walking upwards and pushing puts the topmost instance first. For root, a, b the stack reads
  // (a, b), and the loop below builds the context a and then a.b. The root adds nothing, as it has
  // no instance name.
  for (HrcNode_ptr n = self; n->parent != nullptr; n = n->parent) Slist_push(path, n);
  node_ptr context = nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(self);
  SLIST_FOREACH(path, it)
    context = CompileFlatten_concat_contexts(env, context, HRC_NODE(Siter_element(it))->instance_name);
  Slist_destroy(path);
  return context;
}

/* ------------------------------------------------------------- scalars */

void HrcNode_set_symbol_table(HrcNode_ptr self, SymbTable_ptr st) { self->symb_table = st; }
SymbTable_ptr HrcNode_get_symbol_table(const HrcNode_ptr self) { return self->symb_table; }
void HrcNode_set_lineno(HrcNode_ptr self, int lineno) { self->lineno = lineno; }
int HrcNode_get_lineno(const HrcNode_ptr self) { return self->lineno; }
void HrcNode_set_name(HrcNode_ptr self, node_ptr name) { self->name = name; }
// Returns the shared atom for the name, fit for comparison by pointer. HrcNode_get_crude_name
// returns the node exactly as it was set.
node_ptr HrcNode_get_name(const HrcNode_ptr self) {
  return self->name != nullptr ? NodeMgr_find_atom(nodes_of(self), self->name) : nullptr;
}
node_ptr HrcNode_get_crude_name(const HrcNode_ptr self) { return self->name; }
void HrcNode_set_instance_name(HrcNode_ptr self, node_ptr name) { self->instance_name = name; }
node_ptr HrcNode_get_instance_name(const HrcNode_ptr self) { return self->instance_name; }
void HrcNode_set_parent(HrcNode_ptr self, HrcNode_ptr parent) { self->parent = parent; }
HrcNode_ptr HrcNode_get_parent(const HrcNode_ptr self) { return self->parent; }
void HrcNode_set_undef(HrcNode_ptr self, void* undef) { self->undef = undef; }
void* HrcNode_get_undef(const HrcNode_ptr self) { return self->undef; }

/* --------------------------------------------------------------- lists */

#define HRC_LIST_NO_ADD(field, iter, add, replace, skip, owned, frees, kind) \
  Oiter iter(const HrcNode_ptr self) { return Olist_first(self->field); }   \
  void replace(HrcNode_ptr self, Olist_ptr list) {                          \
    if ((kind) != 0) {                                                      \
      replace_assigns(self, &self->field, list, (kind));                    \
      return;                                                               \
    }                                                                       \
    if (list == self->field) return;                                        \
    if (frees) free_cells(nodes_of(self), self->field);                     \
    Olist_destroy(self->field);                                             \
    self->field = list;                                                     \
  }
// Builds on the macro above and adds the add function. A nonzero `kind` routes the entry through
// add_assign to keep the assignment map in step; otherwise `skip` decides whether an entry already
// present is left out.
#define HRC_LIST(field, iter, add, replace, skip, owned, frees, kind)     \
  HRC_LIST_NO_ADD(field, iter, add, replace, skip, owned, frees, kind)    \
  void add(HrcNode_ptr self, node_ptr entry) {                            \
    if ((kind) != 0) {                                                    \
      add_assign(self, self->field, entry, (kind));                       \
      return;                                                             \
    }                                                                     \
    if ((skip) && Olist_contains(self->field, entry)) return;             \
    Olist_append(self->field, entry);                                     \
  }
#include "tarvo/core/hrc/HrcNode_lists.def"
#undef HRC_LIST
#undef HRC_LIST_NO_ADD

// Takes a cons list and stores its elements, not its cells. Constants already present are left
// out, so (A B A) adds A and B once, and a null list adds nothing.
void HrcNode_add_constants(HrcNode_ptr self, node_ptr constants) {
  for (node_ptr l = constants; l != nullptr; l = cdr(l))
    if (!Olist_contains(self->constants, car(l))) Olist_append(self->constants, car(l));
}

bool HrcNode_remove_state_variable(HrcNode_ptr self, node_ptr entry) {
  return remove_all(self->state_variables, entry);
}
bool HrcNode_remove_input_variable(HrcNode_ptr self, node_ptr entry) {
  return remove_all(self->input_variables, entry);
}
bool HrcNode_remove_frozen_variable(HrcNode_ptr self, node_ptr entry) {
  return remove_all(self->frozen_variables, entry);
}
bool HrcNode_remove_frozen_function(HrcNode_ptr self, node_ptr entry) {
  return remove_all(self->frozen_functions, entry);
}

/* -------------------------------------------------------------- counts */

int HrcNode_get_formal_parameters_length(const HrcNode_ptr self) {
  return Olist_get_size(self->formal_parameters);
}
int HrcNode_get_parameters_num(const HrcNode_ptr self) {
  return Olist_get_size(self->formal_parameters);
}
int HrcNode_get_actual_parameters_length(const HrcNode_ptr self) {
  return Olist_get_size(self->actual_parameters);
}
int HrcNode_get_state_vars_num(const HrcNode_ptr self) { return Olist_get_size(self->state_variables); }
int HrcNode_get_input_vars_num(const HrcNode_ptr self) { return Olist_get_size(self->input_variables); }
int HrcNode_get_frozen_vars_num(const HrcNode_ptr self) {
  return Olist_get_size(self->frozen_variables);
}
// Frozen functions are not counted as variables; they come under HrcNode_get_functions_num.
int HrcNode_get_vars_num(const HrcNode_ptr self) {
  return HrcNode_get_state_vars_num(self) + HrcNode_get_input_vars_num(self) +
         HrcNode_get_frozen_vars_num(self);
}
int HrcNode_get_constants_num(const HrcNode_ptr self) { return Olist_get_size(self->constants); }
int HrcNode_get_defines_num(const HrcNode_ptr self) { return Olist_get_size(self->defines); }
int HrcNode_get_array_defines_num(const HrcNode_ptr self) {
  return Olist_get_size(self->array_defines);
}
int HrcNode_get_functions_num(const HrcNode_ptr self) {
  return Olist_get_size(self->functions) + Olist_get_size(self->frozen_functions);
}
// Counts formal parameters but not actual ones, which are expressions from the enclosing context
// and declare no symbol here.
int HrcNode_get_symbols_num(const HrcNode_ptr self) {
  return HrcNode_get_vars_num(self) + HrcNode_get_constants_num(self) +
         HrcNode_get_defines_num(self) + HrcNode_get_array_defines_num(self) +
         HrcNode_get_parameters_num(self) + HrcNode_get_functions_num(self);
}

/* ------------------------------------------------------------- queries */

node_ptr HrcNode_find_var(const HrcNode_ptr self, node_ptr name, int kind) {
  switch (kind) {
    case VAR: return find_by_name(self, self->state_variables, name);
    case FROZENVAR: return find_by_name(self, self->frozen_variables, name);
    case IVAR: return find_by_name(self, self->input_variables, name);
    // Only the frozen functions are searched; the entries of `functions` are not looked at.
    case FUN: return find_by_name(self, self->frozen_functions, name);
    default: {
      auto errors = (ErrorMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self),
                                                     ENV_ERROR_MANAGER);
      // Nothing is returned after this call, so the function relies on the error not coming back.
      ErrorMgr_internal_error(errors, "HrcNode: %d is not a valid variable type!", kind);
    }
  }
}

// Tries the kinds in a fixed order, so a name present in several lists is reported as a state
// variable first.
node_ptr HrcNode_find_var_all(const HrcNode_ptr self, node_ptr name) {
  static const int kinds[] = {VAR, FROZENVAR, IVAR, FUN};
  for (int kind : kinds) {
    node_ptr hit = HrcNode_find_var(self, name, kind);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

node_ptr HrcNode_find_formal_parameter(const HrcNode_ptr self, node_ptr name) {
  return find_by_name(self, self->formal_parameters, name);
}

node_ptr HrcNode_find_define(const HrcNode_ptr self, node_ptr name) {
  return find_by_name(self, self->defines, name);
}

HrcNode_ptr HrcNode_find_hrc_node_by_mod_type(const HrcNode_ptr self, node_ptr module_name) {
  // find_by_mod compares pointers, so the caller's name has to be turned into the shared atom
  // first.
  return find_by_mod(self, NodeMgr_find_atom(nodes_of(self), module_name));
}

// The caller owns the returned list and destroys it; the nodes in it still belong to the
// hierarchy. With no match the list is empty, not null.
Olist_ptr HrcNode_find_hrc_nodes_by_mod_type(const HrcNode_ptr self, node_ptr module_name) {
  Olist_ptr out = Olist_create();
  collect_by_mod(self, NodeMgr_find_atom(nodes_of(self), module_name), out);
  return out;
}

HrcNode_ptr HrcNode_find_hrc_node_by_instance_name(const HrcNode_ptr self, node_ptr name) {
  return find_by_instance(self, normalize(self, name));
}

bool HrcNode_can_declare_assign(const HrcNode_ptr self, node_ptr var, int kind) {
  node_ptr cell = (node_ptr)find_assoc(self->assigns, var);
  if (cell == nullptr) return true;
  // With init(x) and next(x) both recorded the cell is full, so nothing more is accepted. An
  // invariant assignment can neither join another one nor be joined.
  if (second_kind(cell) != 0 || kind == INVAR || first_kind(cell) == INVAR) return false;
  // With only init(x) recorded, next(x) is accepted and a second init(x) is refused.
  return first_kind(cell) != kind;
}

// `sym` is used only to ask the table for the kind, while `entry` is what gets stored. The symbol
// should be declared in `st` beforehand, since whatever is neither input nor frozen ends up among
// the state variables.
void HrcNode_add_variable_of_kind(HrcNode_ptr self, SymbTable_ptr st, node_ptr sym, node_ptr entry) {
  if (SymbTable_is_symbol_input_var(st, sym)) {
    HrcNode_add_input_variable(self, entry);
  } else if (SymbTable_is_symbol_frozen_var(st, sym)) {
    HrcNode_add_frozen_variable(self, entry);
  } else {
    HrcNode_add_state_variable(self, entry);
  }
}
