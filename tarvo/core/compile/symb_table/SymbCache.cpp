// Symbol store of a table. Records come from chunks of 1024 chained into a
// free list, so declaring a symbol allocates nothing but the growth of the
// map and of the declaration array; a lookup is one pointer-keyed probe.
#include "tarvo/core/compile/symb_table/SymbCache.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Records per chunk. A chunk is freed only when the whole cache is destroyed, so a SymbolInfo
// keeps its address while its symbol is declared, however much the declaration array grows or
// shrinks.
constexpr uint32_t kChunkSize = 1024;
// Entries in a fresh declaration array, and the floor below which compact does not shrink it. It
// must not be zero, because growth doubles the current capacity.
constexpr uint32_t kInitialCapacity = 128;

// One declaration. Data by kind:
//   constant          field1 = reference count
//   variables         field1 = type (owned)
//   variable array    field1 = array type (owned)
//   define            field1 = context, field2 = body, flatten = expanded body
//   array define      field1 = context, field2 = body
//   parameter         field1 = context of the actual, field2 = actual,
//                     flatten = CONTEXT(field1, field2)
//   function          field1 = context, field2 = function type (owned)
struct SymbolInfo {
  // One single STT_ bit, not a combination: kind_counter switches on it, while the lookups test it
  // against masks.
  uint32_t kind;
  void* field1;
  void* field2;
  // NULL until first asked for; only defines and parameters fill it.
  node_ptr flatten;
  // Link of the free list, meaningful only while the record is unused; new_record clears it.
  SymbolInfo* next_free;
  uint32_t position;  // index in the declaration array
  // Which of the variable counters (enumeration, infinite precision,
  // continuous) this symbol was counted in: bit 0, 1, 2.
  uint32_t counted;
};

// The map value of a removed symbol (absent is NULL).
SymbolInfo* const kRemoved = (SymbolInfo*)(uintptr_t)1;

// One registration. With must_free_arg set, the cache owns arg and releases it with MMfree when
// the registration is dropped or the cache is destroyed, so arg must then come from the matching
// allocator.
struct TriggerRec {
  SymbTableTriggerFun fun;
  void* arg;
  bool must_free_arg;
};

}  // namespace

// The map answers questions about a name and the parallel arrays give the order of declaration;
// both point to the same records. A declaration or removal has to update the map, both arrays and
// the counters together.
struct SymbCache_TAG {
  SymbTable_ptr table;
  TarvoEnv_ptr env;
  OptsHandler_ptr opts;
  NodeMgr_ptr nodes;
  MasterPrinter_ptr printer;
  Logger_ptr logger;

  // Entries are not deleted on removal but overwritten with kRemoved, which is how a later
  // declaration knows that it is a redeclaration.
  hash_ptr symbol_hash;  // name -> SymbolInfo* (or kRemoved)
  SymbolInfo* free_list;
  std::vector<SymbolInfo*> chunks;

  node_ptr* symbols;  // declaration order; NULL in holes
  SymbolInfo** infos;  // the records of `symbols`, so walks need no lookup
  uint32_t capacity;
  // Entries in use, holes included: it is the next free position and the end of every walk. The
  // number of live symbols is used - holes.
  uint32_t used;
  uint32_t holes;

  // One counter per kind, reached through kind_counter. A constant counts once here, however many
  // references it has.
  int constants_num;
  int state_vars_num;
  int input_vars_num;
  int frozen_vars_num;
  int defines_num;
  int functions_num;
  int array_defines_num;
  int variable_arrays_num;
  int parameters_num;

  // Indexed by SymbTableTriggerAction. The NULL state lets declare and remove_one skip logging and
  // calls with a single pointer test.
  NodeList_ptr triggers[3];  // of TriggerRec*, NULL while empty

  // Counted by type rather than by kind, so one symbol may add to two of these counters, and
  // variable arrays take part as well as variables.
  int enum_vars_num;
  int continuous_vars_num;
  int infinite_precision_vars_num;
};

namespace {

// Absent and removed names both come back as NULL. Code that has to tell them apart must read the
// map directly, as declare does.
SymbolInfo* lookup(const SymbCache_ptr self, node_ptr name) {
  auto* info = (SymbolInfo*)find_assoc(self->symbol_hash, name);
  return info == kRemoved ? nullptr : info;
}

// Hands out a record whose bytes are all zero: calloc clears new chunks and release_record clears
// returned ones. declare depends on this, since it leaves flatten unset and sets counted only for
// variables and variable arrays.
SymbolInfo* new_record(SymbCache_ptr self) {
  if (self->free_list == nullptr) {
    auto* chunk = (SymbolInfo*)calloc(kChunkSize, sizeof(SymbolInfo));
    if (chunk == nullptr) {
      // The hook may return, so abort follows it; the code below would otherwise write through a
      // null pointer.
      if (MMoutOfMemory != nullptr) MMoutOfMemory(kChunkSize * sizeof(SymbolInfo));
      abort();
    }
    self->chunks.push_back(chunk);
    // Linking from the last record to the first leaves chunk[0] at the head, so records are handed
    // out in ascending address order.
    for (uint32_t i = kChunkSize; i-- > 0;) {
      chunk[i].next_free = self->free_list;
      self->free_list = &chunk[i];
    }
  }
  SymbolInfo* info = self->free_list;
  self->free_list = info->next_free;
  info->next_free = nullptr;
  return info;
}

void release_record(SymbCache_ptr self, SymbolInfo* info) {
  // Clearing drops the old flatten and counted values, which would otherwise leak into the next
  // symbol that gets this record.
  memset(info, 0, sizeof(*info));
  info->next_free = self->free_list;
  self->free_list = info;
}

// Resizes both arrays to the same capacity, so that an index valid in one is valid in the other.
// The first call starts from null pointers and so acts as the allocation.
void resize_symbols(SymbCache_ptr self, uint32_t capacity) {
  self->symbols = (node_ptr*)MMrealloc(self->symbols, sizeof(node_ptr) * capacity);
  self->infos = (SymbolInfo**)MMrealloc(self->infos, sizeof(SymbolInfo*) * capacity);
  self->capacity = capacity;
}

void call_triggers(SymbCache_ptr self, node_ptr sym, SymbTableTriggerAction action) {
  NodeList_ptr list = self->triggers[action];
  for (ListIter_ptr it = NodeList_get_first_iter(list); !ListIter_is_end(it);) {
    auto* t = (TriggerRec*)NodeList_get_elem_at(list, it);
    it = ListIter_get_next(it);  // a trigger may drop its own registration
    t->fun(self->table, sym, action, t->arg);
  }
}

// The variable counters a type contributes to (see SymbolInfo::counted).
uint32_t type_counters(SymbType_ptr type) {
  // The result is a bit set. An enumeration gives 1, an infinite precision type 2, and one that is
  // also continuous 6 (2 + 4), so it is counted both as infinite precision and as continuous.
  if (type == nullptr) return 0;
  if (SymbType_is_enum(type)) return 1;
  if (SymbType_is_infinite_precision(type)) return SymbType_is_continuous(type) ? 6 : 2;
  return 0;
}

// Takes the saved bit set instead of the type, so a removal subtracts exactly what the declaration
// added, even once the type has been destroyed.
void adjust_type_counters(SymbCache_ptr self, uint32_t counted, int delta) {
  if (counted & 1) self->enum_vars_num += delta;
  if (counted & 2) self->infinite_precision_vars_num += delta;
  if (counted & 4) self->continuous_vars_num += delta;
}

// Returns the address of the counter so that callers can add or subtract. Combined masks such as
// STT_VAR match no case and must not be passed.
int* kind_counter(SymbCache_ptr self, uint32_t kind) {
  switch (kind) {
    case STT_CONSTANT: return &self->constants_num;
    case STT_STATE_VAR: return &self->state_vars_num;
    case STT_INPUT_VAR: return &self->input_vars_num;
    case STT_FROZEN_VAR: return &self->frozen_vars_num;
    case STT_DEFINE: return &self->defines_num;
    case STT_ARRAY_DEFINE: return &self->array_defines_num;
    case STT_PARAMETER: return &self->parameters_num;
    case STT_FUNCTION: return &self->functions_num;
    case STT_VARIABLE_ARRAY: return &self->variable_arrays_num;
    default: UTILS_UNREACHABLE();
  }
}

// Common path of all declarations. The meaning of field1 and field2 depends on kind, and a type
// passed in them becomes the property of the record.
void declare(SymbCache_ptr self, node_ptr sym, uint32_t kind, void* field1, void* field2) {
  // Read before insert_assoc below overwrites the kRemoved mark; afterwards a redeclaration would
  // look like a first declaration.
  const bool was_removed = find_assoc(self->symbol_hash, sym) == kRemoved;

  SymbolInfo* info = new_record(self);
  info->kind = kind;
  info->field1 = field1;
  info->field2 = field2;
  insert_assoc(self->symbol_hash, sym, info);

  // Doubling keeps appends cheap on average: with capacity 128, the 129th entry grows both arrays
  // to 256.
  if (self->used == self->capacity) resize_symbols(self, self->capacity * 2);
  info->position = self->used;
  self->infos[self->used] = info;
  self->symbols[self->used++] = sym;

  ++*kind_counter(self, kind);
  if (kind & (STT_VAR | STT_VARIABLE_ARRAY)) {
    // Saved in the record because remove_one needs the same bits after the type is gone.
    info->counted = type_counters((SymbType_ptr)field1);
    adjust_type_counters(self, info->counted, +1);
  }

  // Triggers run once the map, the arrays and the counters are all up to date, so a trigger can
  // query the new symbol or declare others.
  if (self->triggers[ST_TRIGGER_SYMBOL_ADD] != nullptr) {
    if (opt_verbose_level_gt(self->opts, 4)) {
      Logger_nlog(self->logger, self->printer, "SymbCache: Calling add symbol triggers for symbol '%N'\n", sym);
    }
    call_triggers(self, sym, ST_TRIGGER_SYMBOL_ADD);
  }
  if (was_removed && self->triggers[ST_TRIGGER_SYMBOL_REDECLARE] != nullptr) {
    if (opt_verbose_level_gt(self->opts, 4)) {
      Logger_nlog(self->logger, self->printer, "SymbCache: Calling redeclare symbol triggers for symbol '%N'\n",
                  sym);
    }
    call_triggers(self, sym, ST_TRIGGER_SYMBOL_REDECLARE);
  }
}

// Only types are owned. Contexts, bodies and actuals are shared nodes and constants hold a number,
// so those kinds release nothing. The type sits in field1 for variables and arrays but in field2
// for functions.
void destroy_owned_type(SymbolInfo* info) {
  switch (info->kind) {
    case STT_STATE_VAR: case STT_INPUT_VAR: case STT_FROZEN_VAR: case STT_VARIABLE_ARRAY:
      SymbType_destroy((SymbType_ptr)info->field1);
      break;
    case STT_FUNCTION:
      SymbType_destroy((SymbType_ptr)info->field2);
      break;
    default:
      break;
  }
}

// Removal without compaction; a constant still referenced stays.
void remove_one(SymbCache_ptr self, node_ptr sym) {
  if (self->triggers[ST_TRIGGER_SYMBOL_REMOVE] != nullptr) {
    if (opt_verbose_level_gt(self->opts, 4)) {
      Logger_nlog(self->logger, self->printer, "SymbCache: Calling remove symbol triggers for symbol '%N'\n", sym);
    }
    call_triggers(self, sym, ST_TRIGGER_SYMBOL_REMOVE);
  }
  // Looked up after the triggers, so if one of them has already removed the symbol, nothing is
  // released or counted down a second time.
  SymbolInfo* info = lookup(self, sym);
  if (info == nullptr) return;
  if (info->kind == STT_CONSTANT) {
    // field1 holds the reference count itself, not a pointer. A constant declared twice has 2: the
    // first removal leaves 1 and returns, the second reaches 0 and goes on to delete the
    // declaration.
    info->field1 = (void*)((intptr_t)info->field1 - 1);
    if ((intptr_t)info->field1 > 0) return;
  }
  --*kind_counter(self, info->kind);
  // The kind selects which field holds the type, so this has to come before release_record clears
  // the record.
  destroy_owned_type(info);
  adjust_type_counters(self, info->counted, -1);

  insert_assoc(self->symbol_hash, sym, kRemoved);
  // The entry becomes a hole instead of being closed up, so the positions of other symbols and
  // running iterators stay valid until compact runs.
  self->symbols[info->position] = nullptr;
  self->infos[info->position] = nullptr;
  ++self->holes;
  release_record(self, info);
  // Called last, when the cache already reports the name as not declared.
  symb_table_symbol_removed(self->table, sym);
}

// Halves the arrays when more than three quarters of the capacity are holes. With capacity 256,
// 192 holes (exactly 0.75) change nothing, while 193 trigger it: at most 63 symbols remain, which
// surely fit in 128 entries. Each call halves at most once.
void compact(SymbCache_ptr self) {
  if (self->capacity <= kInitialCapacity || (double)self->holes / (double)self->capacity <= 0.75) return;
  const uint32_t capacity = self->capacity / 2;
  auto* fresh = (node_ptr*)MMalloc(sizeof(node_ptr) * capacity);
  auto* fresh_infos = (SymbolInfo**)MMalloc(sizeof(SymbolInfo*) * capacity);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < self->used; ++i) {
    node_ptr sym = self->symbols[i];
    if (sym == nullptr) continue;
    // Records stay where they are and only their position changes, so the map needs no update. A
    // stale position would make a later removal clear another symbol's entry.
    self->infos[i]->position = kept;
    fresh_infos[kept] = self->infos[i];
    fresh[kept++] = sym;
  }
  MMfree(self->symbols);
  MMfree(self->infos);
  self->symbols = fresh;
  self->infos = fresh_infos;
  self->capacity = capacity;
  self->used = kept;
  self->holes = 0;
}

// Base of the kind tests and data getters: it returns the record only if its kind bit is in mask,
// so a name declared as another kind is treated like an undeclared one.
SymbolInfo* info_of_kind(const SymbCache_ptr self, node_ptr name, uint32_t mask) {
  SymbolInfo* info = lookup(self, name);
  return info != nullptr && (info->kind & mask) != 0 ? info : nullptr;
}

bool has_kind(const SymbCache_ptr self, node_ptr name, uint32_t mask) {
  return info_of_kind(self, name, mask) != nullptr;
}

// Checks the cheap conditions first, so the filter is called only for live symbols of a wanted
// kind and need not handle holes.
bool meets(const SymbCache_ptr self, const SymbTableIter* iter, uint32_t i) {
  const SymbolInfo* info = self->infos[i];
  if (info == nullptr || (info->kind & iter->mask) == 0) return false;
  return iter->filter == nullptr || iter->filter(self->table, self->symbols[i], iter->arg);
}

// Moves to the first position from `from` (included) that meets the
// iterator's mask and filter, or to the end.
void seek(const SymbCache_ptr self, SymbTableIter* iter, uint32_t from) {
  uint32_t i = from;
  while (i < self->used && !meets(self, iter, i)) ++i;
  iter->index = i;
}

}  // namespace

SymbCache_ptr SymbCache_create(SymbTable_ptr table, TarvoEnv_ptr env) {
  // The parentheses value-initialize the struct, which sets all counters, used and holes to zero;
  // only the other members need explicit setup.
  auto* self = new SymbCache_TAG();
  self->table = table;
  self->env = env;
  self->opts = OptsHandler_of(env);
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  self->printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  self->logger = Logger_of(env);
  self->symbol_hash = new_assoc();
  self->free_list = nullptr;
  self->symbols = nullptr;
  self->infos = nullptr;
  resize_symbols(self, kInitialCapacity);
  for (auto& t : self->triggers) t = nullptr;
  return self;
}

void SymbCache_destroy(SymbCache_ptr self) {
  // Walks the array rather than the map, whose values may also be the kRemoved mark. The types
  // must go first, while the chunks that hold their records still exist.
  for (uint32_t i = 0; i < self->used; ++i) {
    if (self->infos[i] != nullptr) destroy_owned_type(self->infos[i]);
  }
  free_assoc(self->symbol_hash);
  // Chunks come from calloc, so they are released with free rather than MMfree.
  for (SymbolInfo* chunk : self->chunks) free(chunk);
  MMfree(self->symbols);
  MMfree(self->infos);
  for (NodeList_ptr list : self->triggers) {
    if (list == nullptr) continue;
    NODE_LIST_FOREACH(list, it) {
      auto* t = (TriggerRec*)NodeList_get_elem_at(list, it);
      if (t->must_free_arg) MMfree(t->arg);
      delete t;
    }
    NodeList_destroy(list);
  }
  delete self;
}

TarvoEnv_ptr SymbCache_get_environment(const SymbCache_ptr self) { return self->env; }

void SymbCache_new_state_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type) {
  declare(self, var, STT_STATE_VAR, type, nullptr);
}
void SymbCache_new_input_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type) {
  declare(self, var, STT_INPUT_VAR, type, nullptr);
}
void SymbCache_new_frozen_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type) {
  declare(self, var, STT_FROZEN_VAR, type, nullptr);
}
void SymbCache_new_variable_array(SymbCache_ptr self, node_ptr name, SymbType_ptr type) {
  declare(self, name, STT_VARIABLE_ARRAY, type, nullptr);
}
void SymbCache_new_define(SymbCache_ptr self, node_ptr name, node_ptr context, node_ptr body) {
  declare(self, name, STT_DEFINE, context, body);
}
void SymbCache_new_array_define(SymbCache_ptr self, node_ptr name, node_ptr context, node_ptr body) {
  declare(self, name, STT_ARRAY_DEFINE, context, body);
}
void SymbCache_new_parameter(SymbCache_ptr self, node_ptr formal, node_ptr context, node_ptr actual) {
  declare(self, formal, STT_PARAMETER, context, actual);
}
void SymbCache_new_function(SymbCache_ptr self, node_ptr name, node_ptr context, SymbType_ptr type) {
  declare(self, name, STT_FUNCTION, context, type);
}

// Declaring a constant again only adds a reference: no new array entry, no counter change and no
// trigger. After the last reference is gone the lookup fails, and the name is declared afresh with
// a count of 1.
void SymbCache_new_constant(SymbCache_ptr self, node_ptr name) {
  SymbolInfo* info = lookup(self, name);
  if (info != nullptr) {
    info->field1 = (void*)((intptr_t)info->field1 + 1);
    return;
  }
  declare(self, name, STT_CONSTANT, (void*)(intptr_t)1, nullptr);
}

// Does nothing unless var is a state variable. The record, its type and its position are kept, so
// the type counters need no change and iteration order is preserved.
void SymbCache_redeclare_state_as_frozen_var(SymbCache_ptr self, node_ptr var) {
  SymbolInfo* info = info_of_kind(self, var, STT_STATE_VAR);
  if (info == nullptr) return;
  info->kind = STT_FROZEN_VAR;
  --self->state_vars_num;
  ++self->frozen_vars_num;
}

void SymbCache_remove_var(SymbCache_ptr self, node_ptr var) { SymbCache_remove_symbols(self, &var, 1); }
void SymbCache_remove_define(SymbCache_ptr self, node_ptr define) { SymbCache_remove_symbols(self, &define, 1); }
void SymbCache_remove_function(SymbCache_ptr self, node_ptr fun) { SymbCache_remove_symbols(self, &fun, 1); }
void SymbCache_remove_parameter(SymbCache_ptr self, node_ptr formal) { SymbCache_remove_symbols(self, &formal, 1); }
void SymbCache_remove_variable_array(SymbCache_ptr self, node_ptr name) { SymbCache_remove_symbols(self, &name, 1); }
void SymbCache_remove_constant(SymbCache_ptr self, node_ptr constant) {
  SymbCache_remove_symbols(self, &constant, 1);
}

// The single removals pass through here as arrays of one. Removing many symbols in one call avoids
// a compaction check after each of them.
void SymbCache_remove_symbols(SymbCache_ptr self, const node_ptr* symbols, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    if (symbols[i] != nullptr) remove_one(self, symbols[i]);
  }
  compact(self);
}

bool SymbCache_is_symbol_state_var(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_STATE_VAR); }
bool SymbCache_is_symbol_frozen_var(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_FROZEN_VAR); }
bool SymbCache_is_symbol_state_frozen_var(const SymbCache_ptr self, node_ptr name) {
  return has_kind(self, name, STT_STATE_FROZEN_VAR);
}
bool SymbCache_is_symbol_input_var(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_INPUT_VAR); }
bool SymbCache_is_symbol_var(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_VAR); }
bool SymbCache_is_symbol_declared(const SymbCache_ptr self, node_ptr name) { return lookup(self, name) != nullptr; }
bool SymbCache_is_symbol_constant(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_CONSTANT); }
bool SymbCache_is_symbol_define(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_DEFINE); }
bool SymbCache_is_symbol_function(const SymbCache_ptr self, node_ptr name) { return has_kind(self, name, STT_FUNCTION); }
bool SymbCache_is_symbol_parameter(const SymbCache_ptr self, node_ptr name) {
  return has_kind(self, name, STT_PARAMETER);
}
bool SymbCache_is_symbol_array_define(const SymbCache_ptr self, node_ptr name) {
  return has_kind(self, name, STT_ARRAY_DEFINE);
}
bool SymbCache_is_symbol_variable_array(const SymbCache_ptr self, node_ptr name) {
  return has_kind(self, name, STT_VARIABLE_ARRAY);
}

SymbTableType SymbCache_get_symbol_type(const SymbCache_ptr self, node_ptr name) {
  SymbolInfo* info = lookup(self, name);
  return info == nullptr ? STT_NONE : (SymbTableType)info->kind;
}

bool SymbCache_list_contains_input_var(const SymbCache_ptr self, NodeList_ptr var_list) {
  NODE_LIST_FOREACH(var_list, it) {
    if (SymbCache_is_symbol_input_var(self, (node_ptr)NodeList_get_elem_at(var_list, it))) return true;
  }
  return false;
}
bool SymbCache_list_contains_state_frozen_var(const SymbCache_ptr self, NodeList_ptr var_list) {
  NODE_LIST_FOREACH(var_list, it) {
    if (SymbCache_is_symbol_state_frozen_var(self, (node_ptr)NodeList_get_elem_at(var_list, it))) return true;
  }
  return false;
}
// Removed names count as undefined, while a name declared under any kind, not just as a variable,
// counts as defined. An empty list gives false.
bool SymbCache_list_contains_undef_var(const SymbCache_ptr self, NodeList_ptr var_list) {
  NODE_LIST_FOREACH(var_list, it) {
    if (!SymbCache_is_symbol_declared(self, (node_ptr)NodeList_get_elem_at(var_list, it))) return true;
  }
  return false;
}

namespace {

// The mask guards the untyped field: without it a constant's count or a define's context could be
// cast to a type. NULL means a kind mismatch or an undeclared name, but may also be the stored
// value.
void* field1(const SymbCache_ptr self, node_ptr name, uint32_t mask) {
  SymbolInfo* info = info_of_kind(self, name, mask);
  return info != nullptr ? info->field1 : nullptr;
}
void* field2(const SymbCache_ptr self, node_ptr name, uint32_t mask) {
  SymbolInfo* info = info_of_kind(self, name, mask);
  return info != nullptr ? info->field2 : nullptr;
}

}  // namespace

// The type still belongs to the record and is destroyed when the symbol is removed, so callers
// must neither destroy it nor keep it longer than that.
SymbType_ptr SymbCache_get_var_type(const SymbCache_ptr self, node_ptr name) {
  return (SymbType_ptr)field1(self, name, STT_VAR);
}
SymbType_ptr SymbCache_get_variable_array_type(const SymbCache_ptr self, node_ptr name) {
  return (SymbType_ptr)field1(self, name, STT_VARIABLE_ARRAY);
}
SymbType_ptr SymbCache_get_function_type(const SymbCache_ptr self, node_ptr name) {
  return (SymbType_ptr)field2(self, name, STT_FUNCTION);
}
node_ptr SymbCache_get_function_context(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field1(self, name, STT_FUNCTION);
}
node_ptr SymbCache_get_define_body(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field2(self, name, STT_DEFINE);
}
node_ptr SymbCache_get_define_context(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field1(self, name, STT_DEFINE);
}
node_ptr SymbCache_get_array_define_body(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field2(self, name, STT_ARRAY_DEFINE);
}
node_ptr SymbCache_get_array_define_context(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field1(self, name, STT_ARRAY_DEFINE);
}
node_ptr SymbCache_get_actual_parameter(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field2(self, name, STT_PARAMETER);
}
node_ptr SymbCache_get_actual_parameter_context(const SymbCache_ptr self, node_ptr name) {
  return (node_ptr)field1(self, name, STT_PARAMETER);
}

node_ptr SymbCache_get_define_flatten_body(const SymbCache_ptr self, node_ptr name) {
  SymbolInfo* info = info_of_kind(self, name, STT_DEFINE);
  if (info == nullptr) return nullptr;
  if (info->flatten == nullptr) {
    node_ptr flat = Flatten_GetDefinition(self->table, name, true);
    // The flattening may have declared symbols and moved records: look again.
    info = info_of_kind(self, name, STT_DEFINE);
    // If the define was removed during flattening, the result is still returned but not stored. A
    // NULL result looks the same as one not yet computed, so it would be computed again on the
    // next call.
    if (info != nullptr) info->flatten = flat;
    return flat;
  }
  return info->flatten;
}

node_ptr SymbCache_get_flatten_actual_parameter(const SymbCache_ptr self, node_ptr name) {
  SymbolInfo* info = info_of_kind(self, name, STT_PARAMETER);
  if (info == nullptr) return nullptr;
  if (info->flatten == nullptr) {
    // Built on the first request from the context and the actual saved at declaration; later calls
    // return the same node.
    info->flatten = NodeMgr_find_node(self->nodes, CONTEXT, (node_ptr)info->field1, (node_ptr)info->field2);
  }
  return info->flatten;
}

int SymbCache_get_constants_num(const SymbCache_ptr self) { return self->constants_num; }
int SymbCache_get_state_vars_num(const SymbCache_ptr self) { return self->state_vars_num; }
int SymbCache_get_frozen_vars_num(const SymbCache_ptr self) { return self->frozen_vars_num; }
int SymbCache_get_input_vars_num(const SymbCache_ptr self) { return self->input_vars_num; }
int SymbCache_get_defines_num(const SymbCache_ptr self) { return self->defines_num; }
int SymbCache_get_functions_num(const SymbCache_ptr self) { return self->functions_num; }
int SymbCache_get_parameters_num(const SymbCache_ptr self) { return self->parameters_num; }
int SymbCache_get_array_defines_num(const SymbCache_ptr self) { return self->array_defines_num; }
int SymbCache_get_variable_arrays_num(const SymbCache_ptr self) { return self->variable_arrays_num; }
// Equals the number of live array entries: after ten declarations and three removals of distinct
// variables it gives 7.
int SymbCache_get_symbols_num(const SymbCache_ptr self) {
  return self->constants_num + self->state_vars_num + self->input_vars_num + self->frozen_vars_num +
         self->defines_num + self->functions_num + self->array_defines_num + self->variable_arrays_num +
         self->parameters_num;
}
int SymbCache_get_enum_vars_num(const SymbCache_ptr self) { return self->enum_vars_num; }
int SymbCache_get_continuous_vars_num(const SymbCache_ptr self) { return self->continuous_vars_num; }
int SymbCache_get_infinite_precision_vars_num(const SymbCache_ptr self) { return self->infinite_precision_vars_num; }

// Clears any filter, so SymbCache_iter_set_filter has to be called after this, not before.
void SymbCache_gen_iter(const SymbCache_ptr self, SymbTableIter* iter, SymbKindMask mask) {
  iter->mask = mask;
  iter->filter = nullptr;
  iter->arg = nullptr;
  seek(self, iter, 0);
}

void SymbCache_next_iter(const SymbCache_ptr self, SymbTableIter* iter) {
  // An iterator at the end stays there instead of running past used.
  if (iter->index < self->used) seek(self, iter, iter->index + 1);
}

void SymbCache_iter_set_filter(const SymbCache_ptr self, SymbTableIter* iter, SymbTableIterFilterFun filter,
                               void* arg) {
  iter->filter = filter;
  iter->arg = arg;
  // Starts at the current index, not the one after it, because the symbol found under the mask
  // alone may fail the new filter. Symbols already passed are not visited again.
  if (iter->index < self->used) seek(self, iter, iter->index);
}

bool SymbCache_is_iter_end(const SymbCache_ptr self, const SymbTableIter* iter) { return iter->index >= self->used; }

// Valid only while SymbCache_is_iter_end is false. If the current symbol has been removed since
// the iterator reached it, the entry is a hole and NULL comes back.
node_ptr SymbCache_iter_get_symbol(const SymbCache_ptr self, const SymbTableIter* iter) {
  return self->symbols[iter->index];
}

namespace {

[[noreturn]] void invalid_action() {
  printf("Invalid trigger action");
  fflush(stdout);
  UTILS_UNREACHABLE();
}

}  // namespace

void SymbCache_add_trigger(SymbCache_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action,
                           void* arg, bool must_free_arg) {
  // The cast to unsigned turns a negative value into a large one, so a single comparison rejects
  // both ends before action is used as an array index.
  if ((unsigned)action > ST_TRIGGER_SYMBOL_REDECLARE) invalid_action();
  if (self->triggers[action] == nullptr) self->triggers[action] = NodeList_create();
  // Duplicates are not detected: a function registered twice for one action is called twice, and
  // needs two removals.
  NodeList_append(self->triggers[action], new TriggerRec{trigger, arg, must_free_arg});
}

void SymbCache_remove_trigger(SymbCache_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action) {
  if ((unsigned)action > ST_TRIGGER_SYMBOL_REDECLARE) invalid_action();
  NodeList_ptr list = self->triggers[action];
  if (list == nullptr) return;
  NODE_LIST_FOREACH(list, it) {
    auto* t = (TriggerRec*)NodeList_get_elem_at(list, it);
    if (t->fun != trigger) continue;
    NodeList_remove_elem_at(list, it);
    if (t->must_free_arg) MMfree(t->arg);
    delete t;
    // Stops at the first match; the iterator's element has just been removed, so the walk must not
    // continue from it.
    break;
  }
  // An emptied list goes back to NULL, which is what declare and remove_one test before calling
  // triggers.
  if (NodeList_get_length(list) == 0) {
    NodeList_destroy(list);
    self->triggers[action] = nullptr;
  }
}

// Peels off subscripts from the outside until the part before one is a declared variable array,
// then checks that subscript against the array's bounds, both included. For an array a with bounds
// 0 and 7, a[3] gives true, while a[8] and a subscript that is not a literal NUMBER give false. A
// name that is not an ARRAY node skips the loop and gives false.
bool SymbCache_is_symbol_array_var_element(const SymbCache_ptr self, node_ptr name) {
  for (node_ptr n = name; n != nullptr && node_get_type(n) == ARRAY; n = car(n)) {
    node_ptr index = cdr(n);
    if (index == nullptr || node_get_type(index) != NUMBER) return false;
    SymbType_ptr type = SymbCache_get_variable_array_type(self, car(n));
    if (type != nullptr) {
      const int i = node_get_int(index);
      return SymbType_get_array_lower_bound(type) <= i && i <= SymbType_get_array_upper_bound(type);
    }
  }
  return false;
}
