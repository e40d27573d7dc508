// Symbol layers: the layer's own symbol array (declaration order, holes
// left by removals, compacted once holes pass three quarters) and a map from
// symbol to position + 1; declarations go through to the table's cache.
#include "tarvo/core/compile/symb_table/SymbLayer.h"

#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Keeps one layer's list of declared symbols and its count per kind, while the declaration data
// goes to the shared SymbCache. A declaration enters the cache first, then append_symbol gives the
// symbol the next array slot and records that slot in the hash, and a counter goes up. A removal
// reverses all of this and leaves a hole in the array, so cache, array, hash and counters must
// change together. Iterators are plain indexes into the array: seek moves them past holes and past
// symbols that fail the mask or filter, and a compacting removal shifts the positions they stand
// for.
constexpr uint32_t kInitialCapacity = 8;

}  // namespace

struct SymbLayer_TAG {
  TarvoEnv_ptr env;
  OptsHandler_ptr opts;
  StreamMgr_ptr streams;
  MasterPrinter_ptr printer;
  ErrorMgr_ptr errors;
  Logger_ptr logger;

  std::string name;
  SymbLayerInsertPolicy policy;
  // Raised and lowered by the two encoding notifications below; in this code it feeds the log
  // messages and blocks nothing.
  int committed_to_encs;

  node_ptr* symbols;  // declaration order; NULL in holes
  uint32_t capacity;
  // Slots handed out so far, holes included. Live symbols are therefore used - holes, and scans
  // must run up to used and test each slot for NULL.
  uint32_t used;
  uint32_t holes;
  // The + 1 keeps position 0 distinct from a failed lookup, which reads as NULL: the first symbol
  // is stored as 1.
  OAHash_ptr symbol_hash;  // symbol -> position + 1

  SymbCache_ptr cache;

  // One counter per kind, kept by the declare and remove functions. The three bool_ counters at
  // the end count a subset of the matching variable counters, so they must not be added to a
  // total.
  int constants_num;
  int state_vars_num;
  int input_vars_num;
  int frozen_vars_num;
  int defines_num;
  int functions_num;
  int array_defines_num;
  int variable_arrays_num;
  int parameters_num;
  int bool_state_vars_num;
  int bool_input_vars_num;
  int bool_frozen_vars_num;
};

namespace {

bool verbose(const SymbLayer_ptr self) { return opt_verbose_level_gt(self->opts, 3); }

// Ends a declaration whose name is taken: the message, with the name filled in for %N, goes to the
// error stream before the internal error is raised. Callers rely on it not returning, since they
// go straight on to the cache call.
[[noreturn]] void name_taken(SymbLayer_ptr self, node_ptr name, const char* message, const char* internal) {
  StreamMgr_nprint_error(self->streams, self->printer, message, name);
  ErrorMgr_internal_error(self->errors, "%s", internal);
}

// Gives the symbol the next slot and doubles the array when it is full. With capacity 8 and used 8
// the array grows to 16, the symbol lands in slot 8 and the hash stores 9. Holes are not reused,
// because filling one would break declaration order.
void append_symbol(SymbLayer_ptr self, node_ptr sym) {
  if (self->used == self->capacity) {
    self->capacity *= 2;
    self->symbols = (node_ptr*)MMrealloc(self->symbols, sizeof(node_ptr) * self->capacity);
  }
  OAHash_insert(self->symbol_hash, sym, (void*)(uintptr_t)(self->used + 1));
  self->symbols[self->used++] = sym;
}

void log_declared(SymbLayer_ptr self, const char* fmt, node_ptr sym) {
  if (verbose(self)) Logger_nlog(self->logger, self->printer, fmt, self->name.c_str(), sym);
}

// Counters of a variable kind: the kind's and its boolean one.
void var_counters(SymbLayer_ptr self, uint32_t kind, int** all, int** booleans) {
  switch (kind) {
    case STT_STATE_VAR: *all = &self->state_vars_num; *booleans = &self->bool_state_vars_num; return;
    case STT_INPUT_VAR: *all = &self->input_vars_num; *booleans = &self->bool_input_vars_num; return;
    case STT_FROZEN_VAR: *all = &self->frozen_vars_num; *booleans = &self->bool_frozen_vars_num; return;
    default: UTILS_UNREACHABLE();
  }
}

// Common path of the three variable declarations. The name check must come before the cache is
// touched, and the counters move only after the symbol is in both the cache and the array. The
// taken text is for the error stream, the logged text for the verbose log.
void declare_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type, uint32_t kind, const char* taken,
                 const char* logged) {
  if (!SymbLayer_can_declare_var(self, var)) name_taken(self, var, taken, "Symbol already declared");
  switch (kind) {
    case STT_STATE_VAR: SymbCache_new_state_var(self->cache, var, type); break;
    case STT_INPUT_VAR: SymbCache_new_input_var(self->cache, var, type); break;
    default: SymbCache_new_frozen_var(self->cache, var, type); break;
  }
  append_symbol(self, var);
  int* all = nullptr;
  int* booleans = nullptr;
  var_counters(self, kind, &all, &booleans);
  ++*all;
  if (SymbType_is_boolean(type)) ++*booleans;
  log_declared(self, logged, var);
}

// Turns the symbol's slot into a hole and compacts the array when it has become mostly holes. A
// symbol that is not in this layer's hash is ignored here, but callers have already changed the
// cache and a counter by then.
void remove_from_array(SymbLayer_ptr self, node_ptr sym) {
  auto pos = (uintptr_t)OAHash_lookup(self->symbol_hash, sym);
  if (pos == 0) return;
  OAHash_remove(self->symbol_hash, sym);
  self->symbols[pos - 1] = nullptr;
  ++self->holes;
  // The array shrinks only above the initial capacity and past three quarters of holes. With
  // capacity 16, 12 holes give exactly 0.75 and nothing happens; the 13th gives 0.8125 and
  // compacts.
  if (self->capacity <= kInitialCapacity || (double)self->holes / (double)self->capacity <= 0.75) return;
  // Half the size is enough: with more than 12 of 16 slots being holes, at most 3 symbols are left
  // for the 8 new slots, so appends have room again before the next growth.
  const uint32_t capacity = self->capacity / 2;
  auto* fresh = (node_ptr*)MMalloc(sizeof(node_ptr) * capacity);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < self->used; ++i) {
    node_ptr s = self->symbols[i];
    if (s == nullptr) continue;
    fresh[kept++] = s;
    // The symbol has moved, so its position is stored again. kept was just incremented and is
    // already the position + 1 that the hash expects.
    OAHash_insert(self->symbol_hash, s, (void*)(uintptr_t)kept);
  }
  MMfree(self->symbols);
  self->symbols = fresh;
  self->capacity = capacity;
  self->used = kept;
  self->holes = 0;
}

// Decides whether an iterator may stop at a slot. The order matters: holes go first, so neither
// the cache nor the filter gets a NULL symbol, and the filter runs only on symbols of a wanted
// kind.
bool meets(const SymbLayer_ptr self, const SymbLayerIter* iter, node_ptr sym) {
  if (sym == nullptr) return false;
  if ((SymbCache_get_symbol_type(self->cache, sym) & iter->mask) == 0) return false;
  return iter->filter == nullptr || iter->filter(self, sym, iter->arg);
}

// Places the iterator on the first acceptable slot at or after from, or on used when there is
// none, which is what the end test looks for. Each way of moving an iterator ends here, so one
// that is not at the end stands on a symbol that passed the test.
void seek(const SymbLayer_ptr self, SymbLayerIter* iter, uint32_t from) {
  uint32_t i = from;
  while (i < self->used && !meets(self, iter, self->symbols[i])) ++i;
  iter->index = i;
}

}  // namespace

SymbLayer_ptr SymbLayer_create(const char* name, SymbLayerInsertPolicy policy, SymbCache_ptr cache) {
  // The empty parentheses zero the plain members, so the counters, used, holes and
  // committed_to_encs start at 0 without being set below.
  auto* self = new SymbLayer_TAG();
  TarvoEnv_ptr env = SymbCache_get_environment(cache);
  self->env = env;
  self->opts = OptsHandler_of(env);
  self->streams = StreamMgr_of(env);
  self->printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  self->errors = ErrorMgr_of(env);
  self->logger = Logger_of(env);
  self->name = name;
  self->policy = policy;
  self->capacity = kInitialCapacity;
  self->symbols = (node_ptr*)MMalloc(sizeof(node_ptr) * kInitialCapacity);
  self->symbol_hash = symb_table_ptr_hash_create();
  self->cache = cache;
  return self;
}

void SymbLayer_destroy(SymbLayer_ptr self) {
  // Must come before the raw destruction, which frees the array read here. The array is passed as
  // it stands, holes included, together with the number of slots used and not the number of live
  // symbols.
  SymbCache_remove_symbols(self->cache, self->symbols, self->used);
  SymbLayer_destroy_raw(self);
}

void SymbLayer_destroy_raw(SymbLayer_ptr self) {
  OAHash_destroy(self->symbol_hash);
  MMfree(self->symbols);
  delete self;
}

const char* SymbLayer_get_name(const SymbLayer_ptr self) { return self->name.c_str(); }
void SymbLayer_set_name(SymbLayer_ptr self, const char* new_name) { self->name = new_name; }

// Resolves the default policy on reading, so the stored field keeps the value given at creation
// and the comparison below needs no case for it.
SymbLayerInsertPolicy SymbLayer_get_insert_policy(const SymbLayer_ptr self) {
  return self->policy == SYMB_LAYER_POS_DEFAULT ? SYMB_LAYER_POS_BOTTOM : self->policy;
}

// Answers for a layer that is being placed, not for two layers already in the list. Between two
// TOP layers it says true, so the newer goes first; between two BOTTOM layers it says false, so
// the newer goes behind.
bool SymbLayer_must_insert_before(const SymbLayer_ptr self, const SymbLayer_ptr other) {
  const SymbLayerInsertPolicy other_policy = SymbLayer_get_insert_policy(other);
  switch (SymbLayer_get_insert_policy(self)) {
    case SYMB_LAYER_POS_FORCE_TOP: return true;
    case SYMB_LAYER_POS_TOP: return other_policy != SYMB_LAYER_POS_FORCE_TOP;
    case SYMB_LAYER_POS_BOTTOM: return other_policy == SYMB_LAYER_POS_FORCE_BOTTOM;
    default: ErrorMgr_internal_error(self->errors, "Unexpected layer insertion policy");
  }
}

TarvoEnv_ptr SymbLayer_get_environment(const SymbLayer_ptr self) { return self->env; }

void SymbLayer_committed_to_enc(SymbLayer_ptr self) {
  ++self->committed_to_encs;
  if (opt_verbose_level_gt(self->opts, 4)) {
    Logger_log(self->logger, "SymbLayer '%s': committed to %d encodings\n", self->name.c_str(),
               self->committed_to_encs);
  }
}

void SymbLayer_removed_from_enc(SymbLayer_ptr self) {
  --self->committed_to_encs;
  if (opt_verbose_level_gt(self->opts, 4)) {
    Logger_log(self->logger, "SymbLayer '%s': removed from encoding (%d remaining)\n", self->name.c_str(),
               self->committed_to_encs);
  }
}

// Asks the shared cache and not this layer's hash, so a name declared through another layer on the
// same cache is refused too.
bool SymbLayer_can_declare_var(const SymbLayer_ptr self, node_ptr name) {
  return !SymbCache_is_symbol_declared(self->cache, name);
}
bool SymbLayer_can_declare_define(const SymbLayer_ptr self, node_ptr name) { return SymbLayer_can_declare_var(self, name); }
bool SymbLayer_can_declare_array_define(const SymbLayer_ptr self, node_ptr name) {
  return SymbLayer_can_declare_var(self, name);
}
bool SymbLayer_can_declare_parameter(const SymbLayer_ptr self, node_ptr name) {
  return SymbLayer_can_declare_var(self, name);
}
bool SymbLayer_can_declare_variable_array(const SymbLayer_ptr self, node_ptr name) {
  return SymbLayer_can_declare_var(self, name);
}
bool SymbLayer_can_declare_function(const SymbLayer_ptr self, node_ptr name) {
  return SymbLayer_can_declare_var(self, name);
}
// Looks at this layer only, since the same constant may be declared in several layers.
bool SymbLayer_can_declare_constant(const SymbLayer_ptr self, node_ptr name) {
  return !SymbLayer_is_symbol_in_layer(self, name);
}

void SymbLayer_declare_state_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type) {
  declare_var(self, var, type, STT_STATE_VAR, "Error: Cannot declare state variable '%N'\n",
              "SymbLayer '%s': declared new state variable '%N'\n");
}
void SymbLayer_declare_input_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type) {
  declare_var(self, var, type, STT_INPUT_VAR, "Error: Cannot declare input variable '%N'\n",
              "SymbLayer '%s': declared new input variable '%N'\n");
}
void SymbLayer_declare_frozen_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type) {
  declare_var(self, var, type, STT_FROZEN_VAR, "Error: Cannot declare frozen variable '%N'\n",
              "SymbLayer '%s': declared new frozen variable '%N'\n");
}

void SymbLayer_declare_variable_array(SymbLayer_ptr self, node_ptr name, SymbType_ptr type) {
  if (!SymbLayer_can_declare_variable_array(self, name)) {
    name_taken(self, name, "Error: Cannot declare variable array '%N'\n", "Symbol already declared");
  }
  SymbCache_new_variable_array(self->cache, name, type);
  append_symbol(self, name);
  ++self->variable_arrays_num;
  log_declared(self, "SymbLayer '%s': declared new variable_array '%N'\n", name);
}

void SymbLayer_declare_define(SymbLayer_ptr self, node_ptr name, node_ptr context, node_ptr body) {
  if (!SymbLayer_can_declare_define(self, name)) {
    name_taken(self, name, "Error: Cannot declare DEFINE '%N'\n", "SymbLayer_declare_define: name already declared\n");
  }
  SymbCache_new_define(self->cache, name, context, body);
  append_symbol(self, name);
  ++self->defines_num;
  log_declared(self, "SymbLayer '%s': declared new DEFINE '%N'\n", name);
}

void SymbLayer_declare_array_define(SymbLayer_ptr self, node_ptr name, node_ptr context, node_ptr body) {
  if (!SymbLayer_can_declare_array_define(self, name)) {
    name_taken(self, name, "Error: Cannot declare define array '%N'\n",
               "SymbLayer_declare_define: name already declared\n");
  }
  SymbCache_new_array_define(self->cache, name, context, body);
  append_symbol(self, name);
  ++self->array_defines_num;
  log_declared(self, "SymbLayer '%s': declared new define array '%N'\n", name);
}

void SymbLayer_declare_parameter(SymbLayer_ptr self, node_ptr formal, node_ptr context, node_ptr actual) {
  if (!SymbLayer_can_declare_parameter(self, formal)) {
    name_taken(self, formal, "Error: Cannot declare parameter '%N'\n",
               "SymbLayer_declare_parameter: formal param already declared\n");
  }
  SymbCache_new_parameter(self->cache, formal, context, actual);
  append_symbol(self, formal);
  ++self->parameters_num;
  log_declared(self, "SymbLayer '%s': declared new parameter '%N'\n", formal);
}

void SymbLayer_declare_function(SymbLayer_ptr self, node_ptr name, node_ptr context, SymbType_ptr type) {
  SymbCache_new_function(self->cache, name, context, type);
  append_symbol(self, name);
  ++self->functions_num;
  log_declared(self, "SymbLayer '%s': declared new function '%N'\n", name);
}

// Calling this twice for one constant would give it two slots while the hash remembers only the
// later one, hence the check asked of the caller.
void SymbLayer_declare_constant(SymbLayer_ptr self, node_ptr name) {
  SymbCache_new_constant(self->cache, name);
  append_symbol(self, name);
  ++self->constants_num;
  log_declared(self, "SymbLayer '%s': declared new constant '%N'\n", name);
}

// Changes the kind in place: the symbol keeps its slot and its hash entry, so declaration order
// stays the same and only counters move. A symbol that is not a state variable is left alone
// without an error.
void SymbLayer_redeclare_state_as_frozen_var(SymbLayer_ptr self, node_ptr var) {
  if (!SymbCache_is_symbol_state_var(self->cache, var)) return;
  SymbCache_redeclare_state_as_frozen_var(self->cache, var);
  --self->state_vars_num;
  ++self->frozen_vars_num;
  // A boolean variable is counted twice, once by kind and once as boolean, so both pairs of
  // counters have to follow the change.
  if (SymbType_is_boolean(SymbCache_get_var_type(self->cache, var))) {
    --self->bool_state_vars_num;
    ++self->bool_frozen_vars_num;
  }
  if (verbose(self)) {
    Logger_nlog(self->logger, self->printer, "SymbLayer '%s': redeclared state var '%N' as frozen var\n",
                self->name.c_str(), var);
  }
}

// Kind and type are read while the cache still knows the variable; after the cache removal there
// would be nothing left to choose the counters by. The array slot is given up last.
void SymbLayer_remove_var(SymbLayer_ptr self, node_ptr var) {
  // The counters read the type, which the cache removal destroys.
  int* all = nullptr;
  int* booleans = nullptr;
  var_counters(self, SymbCache_get_symbol_type(self->cache, var), &all, &booleans);
  --*all;
  if (SymbType_is_boolean(SymbCache_get_var_type(self->cache, var))) --*booleans;
  SymbCache_remove_var(self->cache, var);
  remove_from_array(self, var);
  if (verbose(self)) Logger_nlog(self->logger, self->printer, "SymbLayer '%s': removed variable '%N'\n", self->name.c_str(), var);
}

void SymbLayer_remove_define(SymbLayer_ptr self, node_ptr name) {
  SymbCache_remove_define(self->cache, name);
  --self->defines_num;
  remove_from_array(self, name);
  if (verbose(self)) Logger_nlog(self->logger, self->printer, "SymbLayer '%s': removed define '%N'\n", self->name.c_str(), name);
}

void SymbLayer_remove_function(SymbLayer_ptr self, node_ptr name) {
  SymbCache_remove_function(self->cache, name);
  --self->functions_num;
  remove_from_array(self, name);
  if (verbose(self)) Logger_nlog(self->logger, self->printer, "SymbLayer '%s': removed function '%N'\n", self->name.c_str(), name);
}

void SymbLayer_remove_variable_array(SymbLayer_ptr self, node_ptr name) {
  SymbCache_remove_variable_array(self->cache, name);
  --self->variable_arrays_num;
  remove_from_array(self, name);
  if (verbose(self)) Logger_nlog(self->logger, self->printer, "SymbLayer '%s': removed array '%N'\n", self->name.c_str(), name);
}

// Does nothing for a symbol of another layer, which protects this layer's counters: the specific
// remove functions lower them without checking membership.
void SymbLayer_remove_symbol(SymbLayer_ptr self, node_ptr name) {
  if (!SymbLayer_is_symbol_in_layer(self, name)) return;
  switch (SymbCache_get_symbol_type(self->cache, name)) {
    case STT_STATE_VAR: case STT_INPUT_VAR: case STT_FROZEN_VAR: SymbLayer_remove_var(self, name); return;
    case STT_DEFINE: SymbLayer_remove_define(self, name); return;
    case STT_FUNCTION: SymbLayer_remove_function(self, name); return;
    case STT_VARIABLE_ARRAY: SymbLayer_remove_variable_array(self, name); return;
    default: return;
  }
}

bool SymbLayer_is_symbol_in_layer(const SymbLayer_ptr self, node_ptr name) {
  return OAHash_lookup(self->symbol_hash, name) != nullptr;
}

bool SymbLayer_is_variable_in_layer(const SymbLayer_ptr self, node_ptr name) {
  return SymbLayer_is_symbol_in_layer(self, name) && SymbCache_is_symbol_var(self->cache, name);
}

// Adds up the nine kind counters. The boolean counters stay out, as their variables are already
// included by kind.
int SymbLayer_get_symbols_num(const SymbLayer_ptr self) {
  return self->constants_num + self->state_vars_num + self->input_vars_num + self->frozen_vars_num +
         self->defines_num + self->functions_num + self->array_defines_num + self->variable_arrays_num +
         self->parameters_num;
}
int SymbLayer_get_vars_num(const SymbLayer_ptr self) {
  return self->state_vars_num + self->input_vars_num + self->frozen_vars_num;
}
int SymbLayer_get_constants_num(const SymbLayer_ptr self) { return self->constants_num; }
int SymbLayer_get_state_vars_num(const SymbLayer_ptr self) { return self->state_vars_num; }
int SymbLayer_get_bool_state_vars_num(const SymbLayer_ptr self) { return self->bool_state_vars_num; }
int SymbLayer_get_frozen_vars_num(const SymbLayer_ptr self) { return self->frozen_vars_num; }
int SymbLayer_get_bool_frozen_vars_num(const SymbLayer_ptr self) { return self->bool_frozen_vars_num; }
int SymbLayer_get_input_vars_num(const SymbLayer_ptr self) { return self->input_vars_num; }
int SymbLayer_get_bool_input_vars_num(const SymbLayer_ptr self) { return self->bool_input_vars_num; }
int SymbLayer_get_defines_num(const SymbLayer_ptr self) { return self->defines_num; }
int SymbLayer_get_functions_num(const SymbLayer_ptr self) { return self->functions_num; }
int SymbLayer_get_parameters_num(const SymbLayer_ptr self) { return self->parameters_num; }
int SymbLayer_get_array_defines_num(const SymbLayer_ptr self) { return self->array_defines_num; }
int SymbLayer_get_variable_arrays_num(const SymbLayer_ptr self) { return self->variable_arrays_num; }

// Starts with no filter, so the iterator already stands on the first symbol of a wanted kind. A
// filter set afterwards may move it further.
void SymbLayer_gen_iter(const SymbLayer_ptr self, SymbLayerIter* iter, SymbKindMask mask) {
  iter->mask = mask;
  iter->filter = nullptr;
  iter->arg = nullptr;
  seek(self, iter, 0);
}

void SymbLayer_iter_next(const SymbLayer_ptr self, SymbLayerIter* iter) {
  // At the end the index stays where it is, so further calls are harmless and the end test keeps
  // holding.
  if (iter->index < self->used) seek(self, iter, iter->index + 1);
}

void SymbLayer_iter_set_filter(const SymbLayer_ptr self, SymbLayerIter* iter, SymbLayerIterFilterFun filter,
                               void* arg) {
  iter->filter = filter;
  iter->arg = arg;
  // The current symbol was accepted without this filter, so it is tested again from the same
  // position. Symbols already passed are not revisited, so the filter belongs right after
  // SymbLayer_gen_iter.
  if (iter->index < self->used) seek(self, iter, iter->index);
}

bool SymbLayer_iter_is_end(const SymbLayer_ptr self, const SymbLayerIter* iter) { return iter->index >= self->used; }

// Valid only while the iterator is not at the end, as the index is not checked here.
node_ptr SymbLayer_iter_get_symbol(const SymbLayer_ptr self, const SymbLayerIter* iter) {
  return self->symbols[iter->index];
}

// The iterator comes by value, so walking it to the end leaves the caller's own where it was. The
// same holds for the list and count versions.
Set_t SymbLayer_iter_to_set(const SymbLayer_ptr self, SymbLayerIter iter) {
  Set_t set = Set_MakeEmpty();
  for (; !SymbLayer_iter_is_end(self, &iter); SymbLayer_iter_next(self, &iter)) {
    set = Set_AddMember(set, SymbLayer_iter_get_symbol(self, &iter));
  }
  return set;
}

NodeList_ptr SymbLayer_iter_to_list(const SymbLayer_ptr self, SymbLayerIter iter) {
  NodeList_ptr list = NodeList_create();
  for (; !SymbLayer_iter_is_end(self, &iter); SymbLayer_iter_next(self, &iter)) {
    NodeList_append(list, SymbLayer_iter_get_symbol(self, &iter));
  }
  return list;
}

unsigned int SymbLayer_iter_count(const SymbLayer_ptr self, SymbLayerIter iter) {
  unsigned int n = 0;
  for (; !SymbLayer_iter_is_end(self, &iter); SymbLayer_iter_next(self, &iter)) ++n;
  return n;
}

// Adapts the table's filter to a layer iterator. The table has to be given as the filter argument,
// because a layer knows its cache but not its table.
bool SymbLayerIterFilterFun_skip_var_array_elems(const SymbLayer_ptr, const node_ptr sym, void* arg) {
  return SymbTableIterFilterFun_skip_var_array_elems((SymbTable_ptr)arg, sym, nullptr);
}

bool SymbLayerIterFilterFun_take_bool_vars(const SymbLayer_ptr, const node_ptr sym, void* arg) {
  return SymbTableIterFilterFun_take_bool_vars((SymbTable_ptr)arg, sym, nullptr);
}

// Needs no argument, unlike the two filters above, because it asks the layer's own cache.
bool SymbLayer_iter_filter_out_var_array_elems(const SymbLayer_ptr layer, const node_ptr sym, void*) {
  return !SymbCache_is_symbol_array_var_element(layer->cache, sym);
}
