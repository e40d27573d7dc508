// The symbol-table package: the environment's table and the registry of
// memory-shared types. Singletons sit in the environment under fixed keys;
// word, word-array, array and integer-array types are created on first
// request and kept in four maps, so each distinct type exists once.
#include "tarvo/core/compile/symb_table/symb_table.h"

#include <cstdint>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// These strings are the only link between SymbTablePkg_init, the getters and SymbTablePkg_quit, so
// each must be unique within the environment. Two types under one key would leave one of them
// unreachable.
const char* const kNoType = "symb_table_no_type";
const char* const kStatement = "symb_table_statement_type";
const char* const kBoolean = "symb_table_boolean_type";
const char* const kPureSymbolicEnum = "symb_table_pure_symbol_enum_type";
const char* const kIntSymbolicEnum = "symb_table_int_sym_enum_type";
const char* const kPureIntEnum = "symb_table_pure_int_enum_type";
const char* const kInteger = "symb_table_integer_type";
const char* const kReal = "symb_table_real_type";
const char* const kContinuous = "symb_table_continuous_type";
const char* const kClock = "symb_table_clock_type";
const char* const kBooleanSet = "symb_table_boolean_set_type";
const char* const kIntegerSet = "symb_table_integer_set_type";
const char* const kRealSet = "symb_table_real_set_type";
const char* const kSymbolicSet = "symb_table_symbolic_set_type";
const char* const kIntSymbolicSet = "symb_table_integer_symbolic_set_type";
const char* const kError = "symb_table_error_type";

// The four maps hold the types made on demand. Unlike the singletons, their contents depend on
// which widths, subtypes and bounds have been requested so far.
const char* const kWordHash = "symb_table_width_to_word_type_hash";
const char* const kWordArrayHash = "symb_table_widths_to_wordarray_type_hash";
const char* const kArrayHash = "symb_table_subtypes";
const char* const kIntArrayHash = "symb_table_intarray_subtypes";

// Destruction order of the singletons.
const char* const kSingletons[] = {kNoType,  kStatement,  kBoolean,   kPureSymbolicEnum, kIntSymbolicEnum,
                                   kPureIntEnum, kInteger, kReal,    kContinuous,      kClock,
                                   kBooleanSet,  kIntegerSet, kRealSet, kSymbolicSet,   kIntSymbolicSet,
                                   kError};

// The caller only borrows the returned type: it stays registered in the environment and is
// destroyed by SymbTablePkg_quit.
SymbType_ptr get(TarvoEnv_ptr env, const char* key) { return (SymbType_ptr)TarvoEnv_get_value(env, key); }
hash_ptr map_of(TarvoEnv_ptr env, const char* key) { return (hash_ptr)TarvoEnv_get_value(env, key); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The body stays null for types that a tag alone describes; here only the three enumerations pass
// one, their value list.
void put_shared(TarvoEnv_ptr env, const char* key, int tag, node_ptr body = nullptr) {
  TarvoEnv_set_value(env, key, SymbType_create_memory_sharing_type(env, tag, body));
}

// Used when a map is emptied: the type is destroyed and ASSOC_DELETE lets the entry go. The key is
// ignored, because it is either a plain number or a node obtained from the node manager.
assoc_retval destroy_entry(void*, void* value, void*) {
  SymbType_destroy_memory_sharing_type((SymbType_ptr)value);
  return ASSOC_DELETE;
}

// The type stored under `key` in the map, made by `make` on first request.
template <typename Make>
SymbType_ptr find_or_make(TarvoEnv_ptr env, const char* map_key, void* key, Make make) {
  // The map must already be in the environment, so this works only after SymbTablePkg_init. A null
  // lookup result means the type has not been made yet; `make` runs at most once per key, and
  // later requests get the stored pointer. Callers may therefore compare shared types by address.
  hash_ptr map = map_of(env, map_key);
  auto* t = (SymbType_ptr)find_assoc(map, key);
  if (t == nullptr) {
    t = make();
    insert_assoc(map, key, t);
  }
  return t;
}

SymbType_ptr word_type(TarvoEnv_ptr env, int width, bool is_signed) {
  // Signed and unsigned words share one map, told apart by the sign of the key: an unsigned word
  // of width 8 is stored under 8, a signed one under -8. The body holds the plain width 8 in both
  // cases, and the tag carries the signedness. Widths are expected to be positive.
  return find_or_make(env, kWordHash, (void*)(intptr_t)(is_signed ? -width : width), [&] {
    node_ptr body = NodeMgr_find_node(nodes_of(env), NUMBER, NODE_FROM_INT(width), nullptr);
    return SymbType_create_memory_sharing_type(env, is_signed ? SYMB_TYPE_SIGNED_WORD : SYMB_TYPE_UNSIGNED_WORD, body);
  });
}

}  // namespace

// Needs the node manager, the expression manager, the options and the logger to be in the
// environment already. SymbTablePkg_quit undoes everything stored here.
void SymbTablePkg_init(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 4)) {
    Logger_log(Logger_of(env), "Instantiating the SymbTable instance within the given environment...\n");
  }
  // The table is created before any shared type is registered, so its construction cannot rely on
  // the getters below.
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, SymbTable_create(env));

  NodeMgr_ptr nodes = nodes_of(env);
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // The placeholder symbolic value of the shared enumerations.
  node_ptr placeholder = NodeMgr_new_node(nodes, ATOM, nullptr, nullptr);
  // Unlike the placeholder, this node comes from the expression manager, so SymbTablePkg_quit does
  // not free it.
  node_ptr zero = ExprMgr_number(exprs, 0);

  put_shared(env, kNoType, SYMB_TYPE_NONE);
  put_shared(env, kStatement, SYMB_TYPE_STATEMENT);
  put_shared(env, kBoolean, SYMB_TYPE_BOOLEAN);
  // The three enumerations differ only in their value lists: (placeholder), (placeholder, 0) and
  // (0). One placeholder node heads both symbolic lists, which matters when they are freed.
  put_shared(env, kPureSymbolicEnum, SYMB_TYPE_ENUM, NodeMgr_cons(nodes, placeholder, nullptr));
  put_shared(env, kIntSymbolicEnum, SYMB_TYPE_ENUM,
             NodeMgr_cons(nodes, placeholder, NodeMgr_cons(nodes, zero, nullptr)));
  put_shared(env, kPureIntEnum, SYMB_TYPE_ENUM, NodeMgr_cons(nodes, zero, nullptr));
  put_shared(env, kInteger, SYMB_TYPE_INTEGER);
  put_shared(env, kReal, SYMB_TYPE_REAL);
  put_shared(env, kClock, SYMB_TYPE_CLOCK);
  put_shared(env, kContinuous, SYMB_TYPE_CONTINUOUS);
  put_shared(env, kBooleanSet, SYMB_TYPE_SET_BOOL);
  put_shared(env, kIntegerSet, SYMB_TYPE_SET_INT);
  put_shared(env, kRealSet, SYMB_TYPE_SET_REAL);
  put_shared(env, kSymbolicSet, SYMB_TYPE_SET_SYMB);
  put_shared(env, kIntSymbolicSet, SYMB_TYPE_SET_INT_SYMB);
  put_shared(env, kError, SYMB_TYPE_ERROR);

  // The maps start empty and are filled by find_or_make.
  TarvoEnv_set_value(env, kWordHash, new_assoc());
  TarvoEnv_set_value(env, kWordArrayHash, new_assoc());
  TarvoEnv_set_value(env, kArrayHash, new_assoc());
  TarvoEnv_set_value(env, kIntArrayHash, new_assoc());
}

void SymbTablePkg_quit(TarvoEnv_ptr env) {
  // The maps leave the environment first but are destroyed last. In between, the types in them are
  // still alive for the symbol table's own teardown, yet they can be reached only through this
  // local array, so the getters for word and array types must not be called from here on.
  hash_ptr maps[] = {(hash_ptr)TarvoEnv_remove_value(env, kWordHash),
                     (hash_ptr)TarvoEnv_remove_value(env, kWordArrayHash),
                     (hash_ptr)TarvoEnv_remove_value(env, kArrayHash),
                     (hash_ptr)TarvoEnv_remove_value(env, kIntArrayHash)};
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 3)) Logger_log(Logger_of(env), "Clearing the symbol table package...\n");

  auto* table = (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  // A missing table, singleton or map is skipped, so each is cleaned up only if it is present.
  if (table != nullptr) {
    if (opt_verbose_level_gt(opts, 4)) {
      Logger_log(Logger_of(env), "Clearing the SymbTable instance in the given environment...\n");
    }
    // Symbols and their owned types go while the shared types still exist.
    SymbTable_destroy(table);
  }

  NodeMgr_ptr nodes = nodes_of(env);
  for (const char* key : kSingletons) {
    auto* t = (SymbType_ptr)TarvoEnv_remove_value(env, key);
    if (t == nullptr) continue;
    // The value lists of the shared enumerations were made here.
    node_ptr values = SymbType_is_enum(t) ? SymbType_get_enum_type_values(t) : nullptr;
    // The value list has to be fetched before this call, since it is reached through the type.
    SymbType_destroy_memory_sharing_type(t);
    if (values != nullptr) {
      // The placeholder is shared by two lists, so it is freed once, through the pure symbolic
      // one. Comparing addresses is enough here because kSingletons holds the very same pointers
      // as the named constants.
      if (key == kPureSymbolicEnum) NodeMgr_free_node(nodes, car(values));
      free_list(nodes, values);
    }
  }
  for (hash_ptr map : maps) {
    if (map == nullptr) continue;
    // The entries' types are destroyed first, then the emptied map itself.
    clear_assoc_and_free_entries(map, destroy_entry);
    free_assoc(map);
  }
}

// The getters from here to the error type only look up what SymbTablePkg_init stored; they create
// nothing.
SymbType_ptr SymbTablePkg_no_type(TarvoEnv_ptr env) { return get(env, kNoType); }
SymbType_ptr SymbTablePkg_statement_type(TarvoEnv_ptr env) { return get(env, kStatement); }
SymbType_ptr SymbTablePkg_boolean_type(TarvoEnv_ptr env) { return get(env, kBoolean); }
SymbType_ptr SymbTablePkg_pure_symbolic_enum_type(TarvoEnv_ptr env) { return get(env, kPureSymbolicEnum); }
SymbType_ptr SymbTablePkg_int_symbolic_enum_type(TarvoEnv_ptr env) { return get(env, kIntSymbolicEnum); }
SymbType_ptr SymbTablePkg_pure_int_enum_type(TarvoEnv_ptr env) { return get(env, kPureIntEnum); }
SymbType_ptr SymbTablePkg_integer_type(TarvoEnv_ptr env) { return get(env, kInteger); }
SymbType_ptr SymbTablePkg_real_type(TarvoEnv_ptr env) { return get(env, kReal); }
SymbType_ptr SymbTablePkg_continuous_type(TarvoEnv_ptr env) { return get(env, kContinuous); }
SymbType_ptr SymbTablePkg_clock_type(TarvoEnv_ptr env) { return get(env, kClock); }
SymbType_ptr SymbTablePkg_boolean_set_type(TarvoEnv_ptr env) { return get(env, kBooleanSet); }
SymbType_ptr SymbTablePkg_integer_set_type(TarvoEnv_ptr env) { return get(env, kIntegerSet); }
SymbType_ptr SymbTablePkg_real_set_type(TarvoEnv_ptr env) { return get(env, kRealSet); }
SymbType_ptr SymbTablePkg_symbolic_set_type(TarvoEnv_ptr env) { return get(env, kSymbolicSet); }
SymbType_ptr SymbTablePkg_integer_symbolic_set_type(TarvoEnv_ptr env) { return get(env, kIntSymbolicSet); }
SymbType_ptr SymbTablePkg_error_type(TarvoEnv_ptr env) { return get(env, kError); }

SymbType_ptr SymbTablePkg_clock_inner_type(TarvoEnv_ptr env) {
  // The setting is a small integer kept directly in the pointer-sized value, not a pointer to one.
  // A value other than the two handled here is treated as impossible.
  switch ((int)(intptr_t)TarvoEnv_get_value(env, "env_time_domain_type")) {
    case 2: return SymbTablePkg_integer_type(env);
    case 3: return SymbTablePkg_real_type(env);
    default: UTILS_UNREACHABLE();
  }
}

SymbType_ptr SymbTablePkg_unsigned_word_type(TarvoEnv_ptr env, int width) { return word_type(env, width, false); }
SymbType_ptr SymbTablePkg_signed_word_type(TarvoEnv_ptr env, int width) { return word_type(env, width, true); }

SymbType_ptr SymbTablePkg_wordarray_type(TarvoEnv_ptr env, int awidth, SymbType_ptr subtype) {
  NodeMgr_ptr nodes = nodes_of(env);
  // The key pairs the address width with the element type's address, and it doubles as the body of
  // the new type. Width 4 over an 8-bit unsigned word gives (4 . that word type). Finding the
  // entry again depends on NodeMgr_find_node returning the same node for equal parts.
  node_ptr key = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(awidth), nullptr),
                                   NODE_PTR(subtype));
  return find_or_make(env, kWordArrayHash, key,
                      [&] { return SymbType_create_memory_sharing_type(env, SYMB_TYPE_WORDARRAY, key); });
}

SymbType_ptr SymbTablePkg_array_type(SymbType_ptr subtype, int lower, int upper) {
  // There is no environment parameter: it is taken from the element type, which therefore must not
  // be null.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(subtype));
  NodeMgr_ptr nodes = nodes_of(env);
  // The key has the shape (subtype . (lower . upper)), with the bounds stored as raw integers.
  // Both bounds count, so 0..3 and 1..4 over the same subtype are two distinct types although each
  // has four elements. Here the key serves only for lookup; the type is built from the three
  // arguments.
  node_ptr key = NodeMgr_find_node(nodes, CONS, NODE_PTR(subtype),
                                   NodeMgr_find_node(nodes, CONS, NODE_FROM_INT(lower), NODE_FROM_INT(upper)));
  return find_or_make(env, kArrayHash, key,
                      [&] { return SymbType_create_memory_sharing_array_type(subtype, lower, upper); });
}

SymbType_ptr SymbTablePkg_intarray_type(TarvoEnv_ptr env, SymbType_ptr subtype) {
  // Integer arrays have no bounds, so the element type alone identifies them. The key is also the
  // type's body.
  node_ptr key = NodeMgr_find_node(nodes_of(env), CONS, NODE_PTR(subtype), nullptr);
  return find_or_make(env, kIntArrayHash, key,
                      [&] { return SymbType_create_memory_sharing_type(env, SYMB_TYPE_INTARRAY, key); });
}
