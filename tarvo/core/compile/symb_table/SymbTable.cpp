// Symbol table: layers and their placement, layer classes, lookups that go
// through to the cache, symbol categories (cached per symbol and per
// expression node), fresh names, memo tables of other packages and the
// non-continuous variable marks.
#include "tarvo/core/compile/symb_table/SymbTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/symb_table_private.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Holds an ordered list of layers, named classes of layers, the one SymbCache those layers share,
// and results derived from the declarations. Creating a layer places it by policy and enters it in
// the name map; removing one clears it from classes, list and map before destroying it. Symbol
// queries mostly go straight to the cache, while the types and categories of defines are worked
// out from flattened bodies. Categories are remembered per node, so a removal has to drop them.
// Memo tables and non-continuous marks follow symbol changes through triggers registered with the
// cache.
struct SymbTable_TAG : EnvObject_TAG {
  OptsHandler_ptr opts;
  StreamMgr_ptr streams;
  NodeMgr_ptr nodes;
  MasterPrinter_ptr printer;
  UStringMgr_ptr strings;
  Logger_ptr logger;

  SymbCache_ptr cache;
  OAHash_ptr categories;  // symbol or expression -> SymbCategory (0 reads as absent)
  // Next number for generated layer names. Unnamed layers and numbered prefixes draw from the same
  // counter, so the numbers of one prefix can have gaps.
  int temp_layer_counter;
  NodeList_ptr layers;          // SymbLayer_ptr, in placement order
  hash_ptr classes;             // interned class name -> array_t* of owned char*
  // Gives the classes a fixed order to be walked in, which the hash does not offer. Each name here
  // has an array in classes, and the loops over this list rely on that.
  NodeList_ptr class_names;     // interned class names, creation order
  char* default_class_name;
  hash_ptr name_to_layer;       // interned layer name -> SymbLayer_ptr
  uint64_t det_counter;
  // Stays NULL in a table from symb_table_create_empty until symb_table_set_type_checker supplies
  // one. The table destroys it at the end.
  TypeChecker_ptr checker;
  ResolveSymbol_ptr resolver;
  hash_ptr handled_hashes;      // interned key -> Pair(map, structure kind 0)
  // The memo tables whose entries own what they hold, with the function
  // that frees one entry (run when the table goes).
  std::unordered_map<hash_ptr, ST_PFSR> entry_freers;
  // Adding and removing members return the set to use from then on, so each change must be
  // assigned back to this field.
  Set_t non_continuous;
  // The interned records of the texts this table looks its layers, classes
  // and memo tables up by, keyed by the interned text itself (which lives
  // as long as the string manager). Lookups by name run for every symbol
  // resolved, and the string manager's chains grow with every name the run
  // has made.
  std::unordered_map<std::string_view, string_ptr> keys;
};

namespace {

// The record the standard remove trigger of a memo table receives.
struct HandledHashRec {
  hash_ptr map;
  // NULL when the entries own nothing that needs freeing; clearing then just drops them.
  ST_PFSR free_entry;
};

bool verbose(const SymbTable_ptr self, int level) { return opt_verbose_level_gt(self->opts, level); }
TarvoEnv_ptr env_of(const SymbTable_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Returns the string manager's record for a text, asking the manager only the first time. Records
// are compared by address in the hashes, so each lookup by name must go through the same
// interning.
string_ptr intern(const SymbTable_ptr self, const char* text) {
  auto it = self->keys.find(std::string_view(text));
  if (it != self->keys.end()) return it->second;
  string_ptr record = UStringMgr_find_string(self->strings, text);
  // The key must view the record's own text and not the argument, which may be a caller's local
  // buffer, such as the one holding a generated layer name, and would dangle after the call.
  self->keys.emplace(std::string_view(UStringMgr_get_string_text(record)), record);
  return record;
}

// A NULL class name stands for the default class. The result is still NULL when no default has
// been set, so callers test it.
const char* class_or_default(const SymbTable_ptr self, const char* class_name) {
  return class_name != nullptr ? class_name : self->default_class_name;
}

// Returns the class's own array of names, or NULL when the class does not exist. A class without
// layers gives an empty array, which is how the two cases are told apart.
array_t* class_layers(const SymbTable_ptr self, const char* class_name) {
  const char* name = class_or_default(self, class_name);
  if (name == nullptr) return nullptr;
  return (array_t*)find_assoc(self->classes, intern(self, name));
}

// Linear search by text, since the arrays hold private copies of layer names and addresses would
// not match. Returns -1 when the layer is not in the class.
int index_in_class(array_t* names, const char* layer_name) {
  for (int i = 0; i < array_count(names); ++i) {
    if (strcmp(array_fetch(char*, names, i), layer_name) == 0) return i;
  }
  return -1;
}

// Frees the name copy and closes the gap by moving later names down one place, so the order of the
// rest is kept. Removing index 1 of a, b, c leaves a, c and a count of 2.
void remove_from_class(array_t* names, int index) {
  MMfree(array_fetch(char*, names, index));
  for (int i = index + 1; i < array_count(names); ++i) array_insert(char*, names, i - 1, array_fetch(char*, names, i));
  names->num--;
}

// Installed as the object's finalizer, so it frees both the contents and the table itself.
// symb_table_deinit alone leaves the memory of the struct to its caller.
void symb_table_finalize(Object_ptr object, void*) {
  auto* self = (SymbTable_ptr)object;
  symb_table_deinit(self);
  delete self;
}

}  // namespace

void symb_table_deinit(SymbTable_ptr self) {
  // The checker goes first, while the rest of the table still exists. It is NULL when the table
  // was created empty and was never given one.
  if (self->checker != nullptr) TypeChecker_destroy(self->checker);
  NODE_LIST_FOREACH(self->class_names, it) {
    // The class names serve as keys here, so the list and the hash must both outlive this loop.
    // The arrays own their strings, which are freed one by one before the array.
    auto* names = (array_t*)find_assoc(self->classes, NodeList_get_elem_at(self->class_names, it));
    if (names == nullptr) continue;
    for (int i = 0; i < array_count(names); ++i) MMfree(array_fetch(char*, names, i));
    array_free(names);
  }
  NodeList_destroy(self->class_names);
  free_assoc(self->classes);
  MMfree(self->default_class_name);
  // The raw form is used because the whole cache goes right after; the normal form would take each
  // symbol out of it singly and run the remove triggers on a table that is half gone.
  NODE_LIST_FOREACH(self->layers, it) SymbLayer_destroy_raw((SymbLayer_ptr)NodeList_get_elem_at(self->layers, it));
  NodeList_destroy(self->layers);
  SymbCache_destroy(self->cache);
  OAHash_destroy(self->categories);
  free_assoc(self->name_to_layer);
  ResolveSymbol_destroy(self->resolver);
  st_generator* gen = st_init_gen(self->handled_hashes);
  void* key = nullptr;
  void* value = nullptr;
  while (st_gen(gen, &key, &value) != 0) {
    auto* pair = (Pair_ptr)value;
    // The second half of the pair tells the kind of structure stored. Only kind 0, a hash, is ever
    // created in this file, so another value means the registry is corrupt and the run stops.
    if (Pair_get_second(pair) != nullptr) {
      printf("Unhandled structure type");
      fflush(stdout);
      UTILS_UNREACHABLE();
    }
    auto map = (hash_ptr)Pair_get_first(pair);
    auto freer = self->entry_freers.find(map);
    // Entries that own memory are freed with the function given when the memo table was created;
    // the map itself is freed in either case. Maps without such a function lose only their own
    // storage.
    if (freer != self->entry_freers.end()) clear_assoc_and_free_entries(map, freer->second);
    free_assoc(map);
    Pair_destroy(pair);
  }
  st_free_gen(gen);
  free_assoc(self->handled_hashes);
  Set_ReleaseSet(self->non_continuous);
  env_object_deinit(self);
}

namespace {

// Remove trigger that drops the mark of a variable leaving the table, so that a later variable of
// the same name does not inherit it. It runs for removed symbols of other kinds too, hence the
// membership test.
void symb_table_unmark_non_continuous_var_on_delete(const SymbTable_ptr table, const node_ptr sym, SymbTableTriggerAction, void*) {
  auto* self = (SymbTable_ptr)table;
  if (Set_IsMember(self->non_continuous, sym)) self->non_continuous = Set_RemoveMember(self->non_continuous, sym);
}

// The questions the expression manager's rules ask of a table.
int expression_type_bits(SymbTable_ptr st, node_ptr expr, int* width) {
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), expr, nullptr);
  int bits = 0;
  if (SymbType_is_set(type)) bits |= EXPR_MGR_TYPE_SET;
  if (SymbType_is_boolean(type)) bits |= EXPR_MGR_TYPE_BOOLEAN;
  if (SymbType_is_integer(type)) bits |= EXPR_MGR_TYPE_INTEGER;
  if (SymbType_is_word(type)) {
    bits |= EXPR_MGR_TYPE_WORD;
    if (SymbType_is_unsigned_word(type)) bits |= EXPR_MGR_TYPE_UNSIGNED_WORD;
    *width = SymbType_get_word_width(type);
  }
  return bits;
}

node_ptr resolve_number_in(SymbTable_ptr st, node_ptr expr) { return CompileFlatten_resolve_number(st, expr, nullptr); }

// Lets the expression manager ask about types, constants and numbers through function pointers.
// The object is static because its address is handed over whenever a table is set up.
const ExprMgrSymbolQueries expr_mgr_queries = {expression_type_bits, SymbTable_is_symbol_constant, resolve_number_in};

}  // namespace

/* ------------------------------------------------------ life and layers */

namespace {

// Everything of an empty table but its type checker.
void symb_table_init_fields(SymbTable_ptr self, TarvoEnv_ptr env) {
  ExprMgr_set_symbol_queries(&expr_mgr_queries);
  env_object_init(self, env);
  self->finalize = symb_table_finalize;
  self->opts = OptsHandler_of(env);
  self->streams = StreamMgr_of(env);
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  self->printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  self->strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  self->logger = Logger_of(env);
  self->cache = SymbCache_create(self, env);
  self->categories = symb_table_ptr_hash_create();
  self->layers = NodeList_create();
  self->classes = new_assoc();
  self->class_names = NodeList_create();
  self->name_to_layer = new_assoc();
  self->resolver = ResolveSymbol_create();
  self->handled_hashes = new_assoc();
  self->non_continuous = Set_MakeEmpty();
}

}  // namespace

// The parentheses zero the plain members, so both counters start at 0 and the checker and the
// default class name are NULL before any init runs.
SymbTable_ptr symb_table_alloc(void) { return new SymbTable_TAG(); }

// Leaves the table without a type checker. One has to be supplied through
// symb_table_set_type_checker before types of expressions are asked for.
SymbTable_ptr symb_table_create_empty(TarvoEnv_ptr env) {
  SymbTable_ptr self = symb_table_alloc();
  symb_table_init_fields(self, env);
  return self;
}

void symb_table_init(SymbTable_ptr self, TarvoEnv_ptr env) {
  symb_table_init_fields(self, env);
  // Comes last because the checker is built on the table and receives it as an argument; by now
  // its other fields are ready.
  self->checker = TypeChecker_create_with_default_checkers(self);
}

// Hands the checker over: the table destroys it in symb_table_deinit, so the caller must not.
void symb_table_set_type_checker(SymbTable_ptr self, TypeChecker_ptr checker) { self->checker = checker; }

void symb_table_symbol_removed(SymbTable_ptr self, node_ptr) {
  // A removed name may come back with another kind, and defines over it
  // change category with it: cached categories are dropped.
  if (OAHash_get_size(self->categories) != 0) OAHash_clear(self->categories);
}

unsigned int symb_table_get_symbol_kind(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_symbol_type(self->cache, name);
}

// Continues the numbering of the source table, so that names generated here do not start again
// from 0. With the source at 7, the next unnamed layer is __TempLayer_7. The default class name is
// copied, not shared.
void symb_table_take_over_counters(SymbTable_ptr self, const SymbTable_ptr source) {
  self->temp_layer_counter = source->temp_layer_counter;
  self->det_counter = source->det_counter;
  SymbTable_set_default_layers_class_name(self, source->default_class_name);
}

SymbTable_ptr SymbTable_create(TarvoEnv_ptr env) {
  SymbTable_ptr self = symb_table_alloc();
  symb_table_init(self, env);
  return self;
}

void SymbTable_destroy(SymbTable_ptr self) { Object_destroy(self, nullptr); }

TypeChecker_ptr SymbTable_get_type_checker(const SymbTable_ptr self) { return self->checker; }

// Creates the layer on the shared cache, finds its place and enters it in the name map. A
// generated name may live in the local buffer, because the layer copies its name and the map key
// comes from the string manager.
SymbLayer_ptr SymbTable_create_layer(SymbTable_ptr self, const char* name, SymbLayerInsertPolicy policy) {
  char buf[64];
  if (name == nullptr) {
    snprintf(buf, sizeof(buf), "__TempLayer_%d", self->temp_layer_counter++);
    name = buf;
  }
  SymbLayer_ptr layer = SymbLayer_create(name, policy, self->cache);
  ListIter_ptr it = NodeList_get_first_iter(self->layers);
  for (; !ListIter_is_end(it); it = ListIter_get_next(it)) {
    // Stops at the first layer the new one must precede. With a TOP and a BOTTOM layer in the
    // list, a new TOP layer stops at once and goes first, while a new BOTTOM layer finds no stop
    // and goes last.
    if (SymbLayer_must_insert_before(layer, (SymbLayer_ptr)NodeList_get_elem_at(self->layers, it))) break;
  }
  NodeList_insert_before(self->layers, it, layer);
  insert_assoc(self->name_to_layer, intern(self, name), layer);
  if (verbose(self, 3)) Logger_log(self->logger, "SymbTable: created new layer '%s'\n", name);
  return layer;
}

// With numbering, prefix "tmp" and the counter at 4 give "tmp4". Without a prefix or without
// numbering the call is passed on as it is, where a NULL prefix still gets a generated name.
SymbLayer_ptr SymbTable_create_layer_extended(SymbTable_ptr self, const char* prefix, SymbLayerInsertPolicy policy,
                                              bool numbered) {
  if (prefix == nullptr || !numbered) return SymbTable_create_layer(self, prefix, policy);
  char buf[50];
  const int n = snprintf(buf, sizeof(buf), "%s%d", prefix, self->temp_layer_counter++);
  if (n < 0) {
    StreamMgr_print_error(self->streams, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, __func__);
    exit(5);
  }
  // snprintf returns the length it wanted, not what it wrote, so 50 or more means the name was
  // cut. The run ends then, since a cut name could lose its number and match another layer.
  if (n >= (int)sizeof(buf)) {
    StreamMgr_print_error(self->streams, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  return SymbTable_create_layer(self, buf, policy);
}

SymbLayer_ptr SymbTable_get_layer(const SymbTable_ptr self, const char* name) {
  if (name == nullptr) return nullptr;
  return (SymbLayer_ptr)find_assoc(self->name_to_layer, intern(self, name));
}

bool SymbTable_has_layer(const SymbTable_ptr self, const char* name) { return SymbTable_get_layer(self, name) != nullptr; }

NodeList_ptr SymbTable_get_layers(const SymbTable_ptr self) { return self->layers; }

// Takes the layer out of each place that refers to it by name or address and destroys it last.
// Destroying it also removes its symbols from the cache, which runs the remove triggers.
void SymbTable_remove_layer(SymbTable_ptr self, SymbLayer_ptr layer) {
  // The name stays readable until the layer is destroyed.
  std::string name = SymbLayer_get_name(layer);
  if (verbose(self, 3)) Logger_log(self->logger, "SymbTable: destroying layer '%s'\n", name.c_str());
  NODE_LIST_FOREACH(self->class_names, it) {
    auto* names = (array_t*)find_assoc(self->classes, NodeList_get_elem_at(self->class_names, it));
    const int i = index_in_class(names, name.c_str());
    if (i >= 0) remove_from_class(names, i);
  }
  ListIter_ptr pos = NodeList_search(self->layers, nullptr, layer);
  if (!ListIter_is_end(pos)) NodeList_remove_elem_at(self->layers, pos);
  remove_assoc(self->name_to_layer, intern(self, name.c_str()));
  SymbLayer_destroy(layer);
}

void SymbTable_rename_layer(SymbTable_ptr self, const char* layer_name, const char* new_name) {
  SymbLayer_ptr layer = SymbTable_get_layer(self, layer_name);
  if (layer == nullptr) return;
  // A copy is needed because layer_name may be the layer's own string as returned by
  // SymbLayer_get_name, which SymbLayer_set_name below overwrites. The old map entry is looked up
  // after that.
  const std::string old_name = layer_name;
  NODE_LIST_FOREACH(self->class_names, it) {
    auto* names = (array_t*)find_assoc(self->classes, NodeList_get_elem_at(self->class_names, it));
    const int i = index_in_class(names, old_name.c_str());
    if (i < 0) continue;
    // The classes hold separate copies of the name, so each is replaced in place, which keeps the
    // layer's position within the class.
    MMfree(array_fetch(char*, names, i));
    array_insert(char*, names, i, util_strsav(new_name));
  }
  SymbLayer_set_name(layer, new_name);
  // The old entry goes before the new one is added, so renaming a layer to its present name still
  // leaves it in the map.
  remove_assoc(self->name_to_layer, intern(self, old_name.c_str()));
  insert_assoc(self->name_to_layer, intern(self, new_name), layer);
  if (verbose(self, 3)) {
    Logger_log(self->logger, "SymbTable: renamed layer '%s' to '%s'\n", old_name.c_str(), new_name);
  }
}

/* -------------------------------------------------------- layer classes */

void SymbTable_set_default_layers_class_name(SymbTable_ptr self, const char* class_name) {
  // Copied before the old name is freed, so that passing the pointer from
  // SymbTable_get_default_layers_class_name works.
  char* copy = util_strsav(class_name);
  MMfree(self->default_class_name);
  self->default_class_name = copy;
  if (class_name != nullptr && verbose(self, 3)) {
    Logger_log(self->logger, "SymbTable: default layers class set to '%s'\n", class_name);
  }
}

const char* SymbTable_get_default_layers_class_name(const SymbTable_ptr self) { return self->default_class_name; }

// Creates an empty class once; a second call for the same name keeps the existing array and its
// layers. The hash entry and the name list must be extended together. Nothing happens when neither
// a name nor a default is given.
void SymbTable_create_layer_class(SymbTable_ptr self, const char* class_name) {
  const char* name = class_or_default(self, class_name);
  if (name == nullptr) return;
  string_ptr key = intern(self, name);
  if (find_assoc(self->classes, key) != nullptr) return;
  insert_assoc(self->classes, key, array_alloc(char*, 1));
  NodeList_append(self->class_names, key);
}

bool SymbTable_layer_class_exists(SymbTable_ptr self, const char* class_name) {
  return class_layers(self, class_name) != nullptr;
}

// Creates the class on demand and ignores a layer that is already in it, so names stay unique
// within a class. The layer is recorded by name only and is not looked up, so it need not exist
// yet.
void SymbTable_layer_add_to_class(SymbTable_ptr self, const char* layer_name, const char* class_name) {
  const char* name = class_or_default(self, class_name);
  if (name == nullptr) return;
  SymbTable_create_layer_class(self, name);
  array_t* names = class_layers(self, name);
  if (index_in_class(names, layer_name) >= 0) return;
  array_insert_last(char*, names, util_strsav(layer_name));
  if (verbose(self, 3)) {
    Logger_log(self->logger, "SymbTable: Added layer '%s' to class ", layer_name);
    Logger_log(self->logger, "'%s'\n", name);
  }
}

void SymbTable_layer_remove_from_class(SymbTable_ptr self, const char* layer_name, const char* class_name) {
  array_t* names = class_layers(self, class_name);
  if (names == nullptr) return;
  const int i = index_in_class(names, layer_name);
  if (i >= 0) remove_from_class(names, i);
}

// Returns the table's own array, or NULL for an unknown class. Its strings belong to the table and
// later class changes, renames or layer removals alter or free them, so callers should copy what
// they keep.
array_t* SymbTable_get_class_layer_names(SymbTable_ptr self, const char* class_name) {
  return class_layers(self, class_name);
}

bool SymbTable_is_layer_in_class(SymbTable_ptr self, const char* layer_name, const char* class_name) {
  array_t* names = class_layers(self, class_name);
  return names != nullptr && index_in_class(names, layer_name) >= 0;
}

// A layer may belong to several classes; the one created first wins. Returns NULL when no class
// contains it.
const char* SymbTable_get_class_of_layer(const SymbTable_ptr self, const char* layer_name) {
  NODE_LIST_FOREACH(self->class_names, it) {
    auto* key = (string_ptr)NodeList_get_elem_at(self->class_names, it);
    if (index_in_class((array_t*)find_assoc(self->classes, key), layer_name) >= 0) {
      return UStringMgr_get_string_text(key);
    }
  }
  return nullptr;
}

/* -------------------------------------------------------------- symbols */

int SymbTable_get_vars_num(const SymbTable_ptr self) {
  return SymbCache_get_state_vars_num(self->cache) + SymbCache_get_input_vars_num(self->cache) +
         SymbCache_get_frozen_vars_num(self->cache);
}
int SymbTable_get_state_vars_num(const SymbTable_ptr self) { return SymbCache_get_state_vars_num(self->cache); }
int SymbTable_get_frozen_vars_num(const SymbTable_ptr self) { return SymbCache_get_frozen_vars_num(self->cache); }
int SymbTable_get_input_vars_num(const SymbTable_ptr self) { return SymbCache_get_input_vars_num(self->cache); }
int SymbTable_get_constants_num(const SymbTable_ptr self) { return SymbCache_get_constants_num(self->cache); }
int SymbTable_get_defines_num(const SymbTable_ptr self) { return SymbCache_get_defines_num(self->cache); }
int SymbTable_get_array_defines_num(const SymbTable_ptr self) { return SymbCache_get_array_defines_num(self->cache); }
int SymbTable_get_parameters_num(const SymbTable_ptr self) { return SymbCache_get_parameters_num(self->cache); }
int SymbTable_get_functions_num(const SymbTable_ptr self) { return SymbCache_get_functions_num(self->cache); }
int SymbTable_get_symbols_num(const SymbTable_ptr self) { return SymbCache_get_symbols_num(self->cache); }

bool SymbTable_is_symbol_state_var(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_state_var(self->cache, name);
}
bool SymbTable_is_symbol_frozen_var(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_frozen_var(self->cache, name);
}
bool SymbTable_is_symbol_state_frozen_var(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_state_frozen_var(self->cache, name);
}
bool SymbTable_is_symbol_input_var(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_input_var(self->cache, name);
}
bool SymbTable_is_symbol_var(const SymbTable_ptr self, node_ptr name) { return SymbCache_is_symbol_var(self->cache, name); }
// Names that are not variables have no variable type, so the NULL test makes this false for them
// instead of an error.
bool SymbTable_is_symbol_bool_var(const SymbTable_ptr self, node_ptr name) {
  SymbType_ptr type = SymbCache_get_var_type(self->cache, name);
  return type != nullptr && SymbType_is_boolean(type);
}
bool SymbTable_is_symbol_declared(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_declared(self->cache, name);
}
bool SymbTable_is_symbol_define(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_define(self->cache, name);
}
bool SymbTable_is_symbol_function(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_function(self->cache, name);
}
bool SymbTable_is_symbol_parameter(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_parameter(self->cache, name);
}
bool SymbTable_is_symbol_array_define(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_array_define(self->cache, name);
}
bool SymbTable_is_symbol_variable_array(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_variable_array(self->cache, name);
}
bool SymbTable_is_symbol_constant(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_is_symbol_constant(self->cache, name);
}
// False for infinite-precision types and for integer or word arrays, and also for a name without a
// variable type. A false result therefore does not prove that the name is an infinite variable.
bool SymbTable_is_var_finite(const SymbTable_ptr self, node_ptr name) {
  SymbType_ptr type = SymbCache_get_var_type(self->cache, name);
  return type != nullptr && !SymbType_is_infinite_precision(type) && !SymbType_is_intarray(type) &&
         !SymbType_is_wordarray(type);
}

bool SymbTable_list_contains_input_var(const SymbTable_ptr self, NodeList_ptr var_list) {
  return SymbCache_list_contains_input_var(self->cache, var_list);
}
bool SymbTable_list_contains_state_frozen_var(const SymbTable_ptr self, NodeList_ptr var_list) {
  return SymbCache_list_contains_state_frozen_var(self->cache, var_list);
}
bool SymbTable_list_contains_undef_var(const SymbTable_ptr self, NodeList_ptr var_list) {
  return SymbCache_list_contains_undef_var(self->cache, var_list);
}

SymbType_ptr SymbTable_get_var_type(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_var_type(self->cache, name);
}
SymbType_ptr SymbTable_get_variable_array_type(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_variable_array_type(self->cache, name);
}
SymbType_ptr SymbTable_get_function_type(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_function_type(self->cache, name);
}
NFunction_ptr SymbTable_get_function(const SymbTable_ptr self, node_ptr name) {
  SymbType_ptr type = SymbCache_get_function_type(self->cache, name);
  return type != nullptr ? SymbType_get_nfunction_type(type) : nullptr;
}
node_ptr SymbTable_get_function_context(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_function_context(self->cache, name);
}
node_ptr SymbTable_get_define_body(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_define_body(self->cache, name);
}
node_ptr SymbTable_get_define_context(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_define_context(self->cache, name);
}
node_ptr SymbTable_get_define_flatten_body(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_define_flatten_body(self->cache, name);
}
node_ptr SymbTable_get_array_define_body(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_array_define_body(self->cache, name);
}
node_ptr SymbTable_get_array_define_context(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_array_define_context(self->cache, name);
}
node_ptr SymbTable_get_actual_parameter(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_actual_parameter(self->cache, name);
}
node_ptr SymbTable_get_actual_parameter_context(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_actual_parameter_context(self->cache, name);
}
node_ptr SymbTable_get_flatten_actual_parameter(const SymbTable_ptr self, node_ptr name) {
  return SymbCache_get_flatten_actual_parameter(self->cache, name);
}

namespace {

// Rebuilds the CONS / ARRAY_DEF skeleton of an array define's body with
// every element flattened in the context.
node_ptr flatten_array_body(const SymbTable_ptr self, node_ptr body, node_ptr context) {
  if (body == nullptr) return nullptr;
  const int type = node_get_type(body);
  // Only the skeleton nodes are taken apart; the first node of another kind is an element and is
  // flattened whole. For a body of two elements x and y, the result has the same shape with x and
  // y replaced by their flattened forms.
  if (type == CONS || type == ARRAY_DEF) {
    return NodeMgr_find_node(self->nodes, type, flatten_array_body(self, car(body), context),
                             flatten_array_body(self, cdr(body), context));
  }
  return Compile_FlattenSexp(self, body, context);
}

}  // namespace

node_ptr SymbTable_get_array_define_flatten_body(const SymbTable_ptr self, node_ptr name) {
  node_ptr body = SymbTable_get_array_define_body(self, name);
  if (body == nullptr) return nullptr;
  return flatten_array_body(self, body, SymbTable_get_array_define_context(self, name));
}

// Variables, arrays and functions have their type in the cache. Defines, parameters and constants
// are replaced by what they expand to and the loop starts over: a define d that stands for a state
// variable x turns into x, whose type is returned next round. Undeclared names of no known kind
// give NULL.
SymbType_ptr SymbTable_get_symbol_type(const SymbTable_ptr self, node_ptr name) {
  for (;;) {
    switch (SymbCache_get_symbol_type(self->cache, name)) {
      case STT_STATE_VAR: case STT_INPUT_VAR: case STT_FROZEN_VAR:
        return SymbCache_get_var_type(self->cache, name);
      case STT_VARIABLE_ARRAY: return SymbCache_get_variable_array_type(self->cache, name);
      case STT_FUNCTION: return SymbCache_get_function_type(self->cache, name);
      case STT_DEFINE: case STT_PARAMETER: case STT_CONSTANT:
        name = Compile_FlattenSexpExpandDefine(self, name, nullptr);
        break;
      case STT_ARRAY_DEFINE:
        name = SymbTable_get_array_define_flatten_body(self, name);
        break;
      default:
        return nullptr;
    }
    // The expansion ends at something that is no declared symbol, such as x + 1, or at a constant,
    // and the checker works out its type. Without the constant test a constant would expand to
    // itself and the loop would not end.
    if (!SymbTable_is_symbol_declared(self, name) || SymbTable_is_symbol_constant(self, name)) {
      return TypeChecker_get_expression_type(self->checker, name, nullptr);
    }
  }
}

namespace {

// Searches the layers in placement order and returns the first that lists the name. For a constant
// declared in several layers that is the one placed earliest. The cost grows with the number of
// layers, one hash lookup for each.
SymbLayer_ptr layer_holding(const SymbTable_ptr self, node_ptr name) {
  NODE_LIST_FOREACH(self->layers, it) {
    auto* layer = (SymbLayer_ptr)NodeList_get_elem_at(self->layers, it);
    if (SymbLayer_is_symbol_in_layer(layer, name)) return layer;
  }
  return nullptr;
}

}  // namespace

SymbLayer_ptr SymbTable_variable_get_layer(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_var(self, name) ? layer_holding(self, name) : nullptr;
}
SymbLayer_ptr SymbTable_define_get_layer(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_define(self, name) ? layer_holding(self, name) : nullptr;
}
SymbLayer_ptr SymbTable_function_get_layer(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_function(self, name) ? layer_holding(self, name) : nullptr;
}
SymbLayer_ptr SymbTable_symbol_get_layer(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_declared(self, name) ? layer_holding(self, name) : nullptr;
}

/* ------------------------------------------------------ variable arrays */

namespace {

// The address width an array type is indexed by: the word array's, or k
// for an array over 0 .. 2^k - 1; -1 otherwise.
int address_width(SymbType_ptr type) {
  if (SymbType_is_wordarray(type)) return SymbType_get_wordarray_awidth(type);
  if (!SymbType_is_array(type) || SymbType_get_array_lower_bound(type) != 0) return -1;
  // Computed in 64 bits so that adding 1 to the largest int cannot overflow. Bounds 0..7 give size
  // 8 and width 3; bounds 0..5 give size 6, for which k stops at 3, and since 8 is not 6 the
  // result is -1.
  const int64_t size = (int64_t)SymbType_get_array_upper_bound(type) + 1;
  int k = 0;
  while (((int64_t)1 << k) < size) ++k;
  return ((int64_t)1 << k) == size ? k : -1;
}

}  // namespace

// Tells whether an indexed name falls inside a declared variable array. It starts at the outermost
// index and strips one index at a time until the part before it is a declared array; that level
// alone decides. For a[1][2] it looks for an array a[1] and tests 2, and only if there is none
// does it look for a and test 1.
bool SymbTable_is_symbol_array_var_element(const SymbTable_ptr self, node_ptr name) {
  for (node_ptr n = name; n != nullptr && node_get_type(n) == ARRAY; n = car(n)) {
    node_ptr index = cdr(n);
    if (index == nullptr) return false;
    const int itype = node_get_type(index);
    // Only literal indexes can name an element; an index that is still an expression makes the
    // whole name no element.
    if (itype != NUMBER && itype != NUMBER_UNSIGNED_WORD) return false;
    SymbType_ptr type = SymbCache_get_variable_array_type(self->cache, car(n));
    if (type == nullptr) continue;
    if (itype == NUMBER) {
      const int i = node_get_int(index);
      return SymbType_is_array(type) && SymbType_get_array_lower_bound(type) <= i &&
             i <= SymbType_get_array_upper_bound(type);
    }
    // A word index is judged by its width and not its value: for an array over 0..7 the width must
    // be 3, and then each value fits. A result of -1 from address_width matches no width.
    return WordNumber_get_width((WordNumber_ptr)car(index)) == address_width(type);
  }
  return false;
}

// Expects an element name and strips its indexes until what is left is no longer an element
// itself. With nested arrays a[1][2] first becomes a[1], which is an element of a, and then a.
node_ptr SymbTable_get_var_array_from_element(const SymbTable_ptr self, node_ptr name) {
  node_ptr n = car(name);
  while (SymbTable_is_symbol_array_var_element(self, n)) n = car(n);
  return n;
}

namespace {

// Builds the name of the first or last scalar element by adding one bound index per nesting level.
// For a over 2..5 whose elements are arrays over 0..1, the lower result is a[2][0] and the upper
// a[5][1]. A name that is not a variable array comes back unchanged.
node_ptr bound_variable(const SymbTable_ptr self, node_ptr name, bool lower) {
  while (SymbTable_is_symbol_variable_array(self, name)) {
    SymbType_ptr type = SymbTable_get_variable_array_type(self, name);
    const int bound = lower ? SymbType_get_array_lower_bound(type) : SymbType_get_array_upper_bound(type);
    name = NodeMgr_find_node(self->nodes, ARRAY, name, NodeMgr_find_node(self->nodes, NUMBER, NODE_FROM_INT(bound), nullptr));
  }
  return name;
}

}  // namespace

node_ptr SymbTable_get_array_lower_bound_variable(const SymbTable_ptr self, node_ptr name) {
  return bound_variable(self, name, true);
}
node_ptr SymbTable_get_array_upper_bound_variable(const SymbTable_ptr self, node_ptr name) {
  return bound_variable(self, name, false);
}
// An array symbol carries no variable kind of its own, so the kind is read from its lowest
// element. The frozen and input versions work in the same way.
bool SymbTable_is_symbol_state_var_array(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_variable_array(self, name) &&
         SymbTable_is_symbol_state_var(self, SymbTable_get_array_lower_bound_variable(self, name));
}
bool SymbTable_is_symbol_frozen_var_array(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_variable_array(self, name) &&
         SymbTable_is_symbol_frozen_var(self, SymbTable_get_array_lower_bound_variable(self, name));
}
bool SymbTable_is_symbol_input_var_array(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_variable_array(self, name) &&
         SymbTable_is_symbol_input_var(self, SymbTable_get_array_lower_bound_variable(self, name));
}

namespace {

// Scans variables of every kind and stops at the first match. Unlike the counters kept by the
// cache, this costs a full pass when there is no match.
template <typename Pred>
bool any_var_type(const SymbTable_ptr self, Pred pred) {
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self, iter, STT_VAR) {
    if (pred(SymbCache_get_var_type(self->cache, SymbTable_iter_get_symbol(self, &iter)))) return true;
  }
  return false;
}

}  // namespace

// Any declared function counts as well, whatever its argument and result types are.
bool SymbTable_contains_infinite_precision_variables(const SymbTable_ptr self) {
  return SymbCache_get_functions_num(self->cache) > 0 || SymbCache_get_infinite_precision_vars_num(self->cache) > 0;
}
bool SymbTable_contains_continuous_variables(const SymbTable_ptr self) {
  return SymbCache_get_continuous_vars_num(self->cache) > 0;
}
bool SymbTable_contains_enum_variables(const SymbTable_ptr self) { return SymbCache_get_enum_vars_num(self->cache) > 0; }
bool SymbTable_contains_clock_variables(const SymbTable_ptr self) {
  return any_var_type(self, [](SymbType_ptr t) { return SymbType_is_clock(t); });
}
bool SymbTable_contains_word_variables(const SymbTable_ptr self) {
  return any_var_type(self, [](SymbType_ptr t) { return SymbType_is_word(t); });
}
bool SymbTable_contains_array_variables(const SymbTable_ptr self) {
  return SymbCache_get_variable_arrays_num(self->cache) > 0;
}
bool SymbTable_contains_functions(const SymbTable_ptr self) { return SymbCache_get_functions_num(self->cache) > 0; }

Set_t SymbTable_get_type_tags(const SymbTable_ptr self) {
  Set_t tags = Set_MakeEmpty();
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self, iter, STT_VARS_AND_FUNCTIONS) {
    SymbType_ptr type = SymbTable_get_symbol_type(self, SymbTable_iter_get_symbol(self, &iter));
    // The tag is packed into a pointer to serve as a set member, so the members are integers and
    // must not be followed as nodes. Equal tags collapse into one.
    if (type != nullptr) tags = Set_AddMember(tags, NODE_FROM_INT(SymbType_get_tag(type)));
  }
  return tags;
}

/* ----------------------------------------------------------- categories */

namespace {

constexpr int kS = 1;  // depends on state or frozen variables
constexpr int kI = 2;  // on input variables
constexpr int kN = 4;  // contains next

// Turns a category into bits so that the categories of two operands can be joined with a bitwise
// or. Constants, functions and invalid results carry no bits and so add nothing to the join.
int marks_of(int category) {
  switch (category) {
    case SYMBOL_STATE_DEFINE: return kS;
    case SYMBOL_INPUT_DEFINE: return kI;
    case SYMBOL_STATE_INPUT_DEFINE: return kS | kI;
    case SYMBOL_NEXT_DEFINE: return kN;
    case SYMBOL_STATE_NEXT_DEFINE: return kS | kN;
    case SYMBOL_INPUT_NEXT_DEFINE: return kI | kN;
    case SYMBOL_STATE_INPUT_NEXT_DEFINE: return kS | kI | kN;
    default: return 0;
  }
}

int category_of_marks(int marks) {
  // The index is the sum of the marks, so the order of the entries is fixed: 3 is state plus
  // input, 5 is state plus next. Changing a mark value means reordering this table.
  static const int table[8] = {SYMBOL_INVALID,          SYMBOL_STATE_DEFINE,      SYMBOL_INPUT_DEFINE,
                               SYMBOL_STATE_INPUT_DEFINE, SYMBOL_NEXT_DEFINE,      SYMBOL_STATE_NEXT_DEFINE,
                               SYMBOL_INPUT_NEXT_DEFINE, SYMBOL_STATE_INPUT_NEXT_DEFINE};
  return table[marks];
}

// SYMBOL_INVALID is 0, the same as a missing entry, so an invalid result is in effect never
// remembered and is worked out again on the next request.
int cached_category(const SymbTable_ptr self, node_ptr n) { return (int)(intptr_t)OAHash_lookup(self->categories, n); }
void cache_category(const SymbTable_ptr self, node_ptr n, int category) {
  OAHash_insert(self->categories, n, (void*)(intptr_t)category);
}

int expr_category(const SymbTable_ptr self, node_ptr e);

// Category of a name used inside an expression. Variables are reported here as the matching define
// category, since only those carry marks; SymbTable_get_symbol_category reports the variable kinds
// themselves. Defines are followed through their flattened bodies.
int identifier_category(const SymbTable_ptr self, node_ptr e) {
  switch (SymbCache_get_symbol_type(self->cache, e)) {
    case STT_CONSTANT: return SYMBOL_CONSTANT;
    case STT_STATE_VAR: case STT_FROZEN_VAR: return SYMBOL_STATE_DEFINE;
    case STT_INPUT_VAR: return SYMBOL_INPUT_DEFINE;
    case STT_FUNCTION: return SYMBOL_FUNCTION;
    case STT_VARIABLE_ARRAY: {
      // The elements are taken to share one kind, so the lowest one stands for the array; if it is
      // neither state nor frozen, the array counts as input.
      node_ptr first = SymbTable_get_array_lower_bound_variable(self, e);
      return SymbTable_is_symbol_state_frozen_var(self, first) ? SYMBOL_STATE_DEFINE : SYMBOL_INPUT_DEFINE;
    }
    case STT_DEFINE: return expr_category(self, SymbTable_get_define_flatten_body(self, e));
    case STT_ARRAY_DEFINE: return expr_category(self, SymbTable_get_array_define_flatten_body(self, e));
    default: return SYMBOL_INVALID;
  }
}

// Works bottom-up over the expression and remembers the result per node, so shared subexpressions
// are visited once. For x + 1 with x a state variable, the marks are 1 and 0 and the result is a
// state define; for x + i with i an input the marks 1 and 2 give 3, a state input define.
int expr_category(const SymbTable_ptr self, node_ptr e) {
  if (e == nullptr) return SYMBOL_INVALID;
  // The operand of next is not examined, so next(x) alone sets only the next mark. The state mark
  // in x & next(y) comes from x.
  if (node_get_type(e) == NEXT) return SYMBOL_NEXT_DEFINE;
  if (node_is_leaf(e)) return SYMBOL_CONSTANT;
  switch (node_get_type(e)) {
    // Names must be resolved as a whole: going down into their children would classify the parts
    // of the name and not the symbol.
    case DOT: case ATOM: case ARRAY: return identifier_category(self, e);
    default: break;
  }
  if (SymbCache_is_symbol_constant(self->cache, e)) return SYMBOL_CONSTANT;
  const int cached = cached_category(self, e);
  if (cached != SYMBOL_INVALID) return cached;
  const int left = expr_category(self, car(e));
  const int right = expr_category(self, cdr(e));
  const int marks = marks_of(left) | marks_of(right);
  int result;
  if (marks != 0) {
    result = category_of_marks(marks);
  } else {
    // No operand depends on a variable. One constant side is enough for a constant, because the
    // other child is often NULL, as with a unary operator, and NULL counts as invalid.
    result = left == SYMBOL_CONSTANT || right == SYMBOL_CONSTANT ? SYMBOL_CONSTANT : SYMBOL_INVALID;
  }
  cache_category(self, e, result);
  return result;
}

}  // namespace

// Answers for a symbol and caches the answer in the same hash as the expression nodes. Single
// kinds map directly; defines and array defines take the category of their flattened body.
SymbCategory SymbTable_get_symbol_category(const SymbTable_ptr self, node_ptr name) {
  const int cached = cached_category(self, name);
  if (cached != SYMBOL_INVALID) return (SymbCategory)cached;
  int result;
  switch (SymbCache_get_symbol_type(self->cache, name)) {
    case STT_CONSTANT: result = SYMBOL_CONSTANT; break;
    case STT_FROZEN_VAR: result = SYMBOL_FROZEN_VAR; break;
    case STT_STATE_VAR: result = SYMBOL_STATE_VAR; break;
    case STT_INPUT_VAR: result = SYMBOL_INPUT_VAR; break;
    case STT_DEFINE: result = expr_category(self, SymbTable_get_define_flatten_body(self, name)); break;
    case STT_FUNCTION: result = SYMBOL_FUNCTION; break;
    case STT_PARAMETER: result = SYMBOL_PARAMETER; break;
    case STT_VARIABLE_ARRAY: result = SYMBOL_VARIABLE_ARRAY; break;
    case STT_ARRAY_DEFINE: result = expr_category(self, SymbTable_get_array_define_flatten_body(self, name)); break;
    default:
      // An indexed name that is not declared itself takes the category of the name before the
      // index, one level at a time, so b[0][1] can end at b.
      result = name != nullptr && node_get_type(name) == ARRAY ? SymbTable_get_symbol_category(self, car(name))
                                                               : SYMBOL_INVALID;
      break;
  }
  cache_category(self, name, result);
  return (SymbCategory)result;
}

const char* SymbTable_sprint_category(SymbCategory category) {
  // Indexed by the enum value, so the order must follow SymbCategory exactly, with variable array
  // as the last entry.
  static const char* const texts[] = {"invalid",
                                      "constant",
                                      "frozen variable",
                                      "state variable",
                                      "input variable",
                                      "state define",
                                      "input define",
                                      "state input define",
                                      "next define",
                                      "state next define",
                                      "input next define",
                                      "state input next define",
                                      "define",
                                      "function",
                                      "parameter",
                                      "array define",
                                      "variable array"};
  // The cast turns a negative value into a very large one, so a single comparison guards both ends
  // of the array.
  if ((unsigned)category > SYMBOL_VARIABLE_ARRAY) UTILS_UNREACHABLE();
  return texts[category];
}

/* ---------------------------------------------------------------- names */

node_ptr SymbTable_get_symbol_from_str(const SymbTable_ptr self, const char* symbol_str) {
  node_ptr atom = NodeMgr_find_node(self->nodes, ATOM, (node_ptr)UStringMgr_find_string(self->strings, symbol_str), nullptr);
  return NodeMgr_find_node(self->nodes, DOT, nullptr, atom);
}

// Tries numbers until a name is not declared: with prefix v and the counter at 3 it tries v3, then
// v4 if v3 exists. The name is only reserved by the counter moving on, not declared, so the caller
// still has to declare it.
node_ptr SymbTable_get_fresh_symbol_name(const SymbTable_ptr self, const char* prefix) {
  // Shared by every table of the run.
  static int counter = 0;
  const std::string base = prefix != nullptr ? prefix : "__fresh_var_";
  for (;;) {
    const std::string text = base + std::to_string(counter++);
    node_ptr name = SymbTable_get_symbol_from_str(self, text.c_str());
    if (!SymbTable_is_symbol_declared(self, name)) return name;
  }
}

node_ptr SymbTable_get_determinization_var_name(const SymbTable_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  for (;;) {
    char buf[16];
    const int n = snprintf(buf, sizeof(buf), "%s%lu", "__det_", (unsigned long)self->det_counter++);
    // The buffer holds 15 characters and the prefix takes 6, which leaves 9 digits. A tenth would
    // be cut off and could repeat an earlier name, so the run ends instead.
    if (n < 0 || n > 15) {
      StreamMgr_print_error(self->streams, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
      exit(5);
    }
    node_ptr name = NodeMgr_find_node(self->nodes, DOT, nullptr, sym_intern(env, buf));
    if (!SymbTable_is_symbol_declared(self, name)) return name;
  }
}

// The table has one resolver and fills it anew on each call, so the result must be read before the
// next symbol is resolved.
ResolveSymbol_ptr SymbTable_resolve_symbol(SymbTable_ptr self, node_ptr name, node_ptr context) {
  ResolveSymbol_resolve(self->resolver, self, name, context);
  return self->resolver;
}

/* ------------------------------------------------------------ iteration */

void SymbTable_gen_iter(const SymbTable_ptr self, SymbTableIter* iter, SymbKindMask mask) {
  SymbCache_gen_iter(self->cache, iter, mask);
}
void SymbTable_iter_next(const SymbTable_ptr self, SymbTableIter* iter) { SymbCache_next_iter(self->cache, iter); }
bool SymbTable_iter_is_end(const SymbTable_ptr self, const SymbTableIter* iter) {
  return SymbCache_is_iter_end(self->cache, iter);
}
node_ptr SymbTable_iter_get_symbol(const SymbTable_ptr self, const SymbTableIter* iter) {
  return SymbCache_iter_get_symbol(self->cache, iter);
}
void SymbTable_iter_set_filter(const SymbTable_ptr self, SymbTableIter* iter, SymbTableIterFilterFun filter,
                               void* arg) {
  SymbCache_iter_set_filter(self->cache, iter, filter, arg);
}

// Walks a copy of the iterator, so the caller's stays in place, and returns a set of what was left
// to visit.
Set_t SymbTable_iter_to_set(const SymbTable_ptr self, SymbTableIter iter) {
  Set_t set = Set_MakeEmpty();
  for (; !SymbTable_iter_is_end(self, &iter); SymbTable_iter_next(self, &iter)) {
    set = Set_AddMember(set, SymbTable_iter_get_symbol(self, &iter));
  }
  return set;
}

NodeList_ptr SymbTable_iter_to_list(const SymbTable_ptr self, SymbTableIter iter) {
  NodeList_ptr list = NodeList_create();
  for (; !SymbTable_iter_is_end(self, &iter); SymbTable_iter_next(self, &iter)) {
    NodeList_append(list, SymbTable_iter_get_symbol(self, &iter));
  }
  return list;
}

unsigned int SymbTable_iter_count(const SymbTable_ptr self, SymbTableIter iter) {
  unsigned int n = 0;
  for (; !SymbTable_iter_is_end(self, &iter); SymbTable_iter_next(self, &iter)) ++n;
  return n;
}

void SymbTable_foreach(const SymbTable_ptr self, SymbKindMask mask, SymbTableForeachFun fun, void* arg) {
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self, iter, mask) fun(self, SymbTable_iter_get_symbol(self, &iter), arg);
}

namespace {

// Tests for a define first, so the category, which may require flattening a body, is not computed
// for other symbols. The default of -1 for c equals no category and so switches off the third
// test.
bool define_in(const SymbTable_ptr table, node_ptr sym, int a, int b, int c = -1) {
  if (!SymbTable_is_symbol_define(table, sym)) return false;
  const int category = SymbTable_get_symbol_category(table, sym);
  return category == a || category == b || category == c;
}

}  // namespace

// Besides state and frozen variables this keeps defines that depend on state only, with or without
// next, and constant defines, which depend on no variable.
bool SymbTableIterFilterFun_take_sf_symbols(const SymbTable_ptr table, const node_ptr sym, void*) {
  return SymbTable_is_symbol_state_frozen_var(table, sym) ||
         define_in(table, sym, SYMBOL_CONSTANT, SYMBOL_STATE_DEFINE, SYMBOL_STATE_NEXT_DEFINE);
}
bool SymbTableIterFilterFun_take_i_symbols(const SymbTable_ptr table, const node_ptr sym, void*) {
  return SymbTable_is_symbol_input_var(table, sym) ||
         define_in(table, sym, SYMBOL_INPUT_DEFINE, SYMBOL_INPUT_NEXT_DEFINE);
}
bool SymbTableIterFilterFun_take_sf_i_symbols(const SymbTable_ptr table, const node_ptr sym, void*) {
  return SymbTable_is_symbol_var(table, sym) ||
         define_in(table, sym, SYMBOL_STATE_INPUT_DEFINE, SYMBOL_STATE_INPUT_NEXT_DEFINE);
}
bool SymbTableIterFilterFun_take_bool_vars(const SymbTable_ptr table, const node_ptr sym, void*) {
  return SymbTable_is_symbol_bool_var(table, sym);
}
bool SymbTableIterFilterFun_skip_var_array_elems(const SymbTable_ptr table, const node_ptr sym, void*) {
  return !SymbTable_is_symbol_array_var_element(table, sym);
}

namespace {

// Collects the symbols of the named layers in the table's iteration order, not layer by layer. The
// names are turned into layers once at the start, and names without a layer are skipped.
NodeList_ptr layers_symbols(const SymbTable_ptr self, const array_t* layer_names, SymbKindMask mask,
                            SymbTableIterFilterFun filter) {
  std::vector<SymbLayer_ptr> layers;
  auto* names = const_cast<array_t*>(layer_names);
  for (int i = 0; i < array_count(names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(self, array_fetch(char*, names, i));
    if (layer != nullptr) layers.push_back(layer);
  }
  NodeList_ptr result = NodeList_create();
  // Saves the pass over the whole table. The caller still gets a list, an empty one, and never
  // NULL.
  if (layers.empty()) return result;
  SymbTableIter iter;
  SymbTable_gen_iter(self, &iter, mask);
  if (filter != nullptr) SymbTable_iter_set_filter(self, &iter, filter, nullptr);
  for (; !SymbTable_iter_is_end(self, &iter); SymbTable_iter_next(self, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(self, &iter);
    for (SymbLayer_ptr layer : layers) {
      if (SymbLayer_is_symbol_in_layer(layer, sym)) {
        NodeList_append(result, sym);
        // One match is enough; without the break a constant held by two of the layers would be
        // listed twice.
        break;
      }
    }
  }
  return result;
}

}  // namespace

NodeList_ptr SymbTable_get_layers_sf_vars(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_STATE_FROZEN_VAR, nullptr);
}
NodeList_ptr SymbTable_get_layers_i_vars(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_INPUT_VAR, nullptr);
}
NodeList_ptr SymbTable_get_layers_sf_i_vars(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_VAR, nullptr);
}
NodeList_ptr SymbTable_get_layers_sf_symbols(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_ALL, SymbTableIterFilterFun_take_sf_symbols);
}
NodeList_ptr SymbTable_get_layers_i_symbols(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_ALL, SymbTableIterFilterFun_take_i_symbols);
}
NodeList_ptr SymbTable_get_layers_sf_i_symbols(const SymbTable_ptr self, const array_t* layer_names) {
  return layers_symbols(self, layer_names, STT_ALL, SymbTableIterFilterFun_take_sf_i_symbols);
}

/* --------------------------------------------- triggers and memo tables */

void SymbTable_add_trigger(const SymbTable_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action,
                           void* arg, bool must_free_arg) {
  SymbCache_add_trigger(self->cache, trigger, action, arg, must_free_arg);
}

void SymbTable_remove_trigger(const SymbTable_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action) {
  SymbCache_remove_trigger(self->cache, trigger, action);
}

// Returns the memo table kept under a key, creating it on first use. Later calls with the same key
// get the same map and their function arguments are ignored, so all users of a key must agree on
// them. The map belongs to the table and is freed with it.
hash_ptr SymbTable_get_handled_hash_ptr(SymbTable_ptr self, const char* key, ST_PFICPCP compare, ST_PFICPI hash,
                                        ST_PFSR free_entry, SymbTableTriggerFun add_action,
                                        SymbTableTriggerFun remove_action, SymbTableTriggerFun redeclare_action) {
  string_ptr ukey = intern(self, key);
  auto* pair = (Pair_ptr)find_assoc(self->handled_hashes, ukey);
  if (pair != nullptr) return (hash_ptr)Pair_get_first(pair);

  // If only one of the two functions is given, the other falls back to the standard one for
  // pointer keys. The pair has to agree: keys that compare equal must hash equally.
  hash_ptr map = compare != nullptr || hash != nullptr
                     ? new_assoc_with_params(compare != nullptr ? compare : assoc_neq_fun,
                                             hash != nullptr ? hash : assoc_hash_fun)
                     : new_assoc();
  insert_assoc(self->handled_hashes, ukey, Pair_create(map, nullptr));
  if (free_entry != nullptr) self->entry_freers[map] = free_entry;
  if (add_action != nullptr) SymbTable_add_trigger(self, add_action, ST_TRIGGER_SYMBOL_ADD, map, false);
  if (remove_action != nullptr) {
    // The remove trigger needs the free function as well as the map, so it gets this record, while
    // the add and redeclare triggers get the bare map. The final true passes the duty of freeing
    // the record along with the trigger.
    auto* rec = (HandledHashRec*)MMalloc(sizeof(HandledHashRec));
    rec->map = map;
    rec->free_entry = free_entry;
    SymbTable_add_trigger(self, remove_action, ST_TRIGGER_SYMBOL_REMOVE, rec, true);
  }
  if (redeclare_action != nullptr) SymbTable_add_trigger(self, redeclare_action, ST_TRIGGER_SYMBOL_REDECLARE, map, false);
  return map;
}

// Ready-made remove action that empties the whole memo table, since results kept under other keys
// may have been derived from the removed symbol. It expects the record made above as argument, so
// it cannot serve as an add or redeclare action.
void SymbTable_clear_handled_remove_action_hash(const SymbTable_ptr, const node_ptr, SymbTableTriggerAction,
                                                void* arg) {
  auto* rec = (HandledHashRec*)arg;
  // Removing a layer triggers this for symbol after symbol, and after the first the map is usually
  // empty already.
  if (rec->map->num_entries == 0) return;
  if (rec->free_entry != nullptr) clear_assoc_and_free_entries(rec->map, rec->free_entry);
  clear_assoc(rec->map);
}

/* ------------------------------------------------ non-continuous variables */

void SymbTable_mark_var_as_non_continuous(SymbTable_ptr self, node_ptr var) {
  self->non_continuous = Set_AddMember(self->non_continuous, var);
  SymbTable_add_trigger(self, symb_table_unmark_non_continuous_var_on_delete, ST_TRIGGER_SYMBOL_REMOVE, nullptr, false);
}

void SymbTable_unmark_non_continuous_var(SymbTable_ptr self, node_ptr var) {
  if (Set_IsMember(self->non_continuous, var)) self->non_continuous = Set_RemoveMember(self->non_continuous, var);
}

// Releases the old set before starting an empty one, so the field holds a usable set at each later
// call.
void SymbTable_unmark_all_non_continuous_vars(SymbTable_ptr self) {
  Set_ReleaseSet(self->non_continuous);
  self->non_continuous = Set_MakeEmpty();
}

bool SymbTable_is_var_non_continuous(const SymbTable_ptr self, node_ptr var) {
  return Set_IsMember(self->non_continuous, var);
}
