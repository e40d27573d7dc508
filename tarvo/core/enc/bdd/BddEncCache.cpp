// The BDD encoding cache (see BddEncCache.h).
#include "tarvo/core/enc/bdd/BddEncCache.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/Set.h"

namespace {

// One constant's leaf together with the number of committed layers that declare it. The entry
// holds its own reference to the leaf, given back when the count runs out or the cache is
// destroyed.
struct ConstLeaf {
  int count;  // committed layers declaring the constant
  add_handle leaf;
};

// The address of this object serves as the mark for an evaluation under way. It is compared by
// pointer and its content is not read, so it must never reach AddArray_duplicate or
// AddArray_destroy.
AddArray_TAG evaluating_tag;
AddArray_ptr const kEvaluating = &evaluating_tag;

// Insertions logged so far, by every cache of the process.
unsigned logged_insertions = 0;

}  // namespace

// The symbol table and the DD manager are borrowed: destroying the cache leaves both alone. The
// maps compare keys by node address, so a lookup succeeds only with the very node used at
// insertion. Every ADD stored here carries one reference owned by the cache.
struct BddEncCache_TAG {
  SymbTable_ptr symb_table;
  DDMgr_ptr dd;
  std::unordered_map<node_ptr, ConstLeaf> constants;
  std::unordered_map<node_ptr, add_handle> bool_vars;
  // A value is either an array owned by the cache or the evaluating mark, which is why values are
  // released through free_value.
  std::unordered_map<node_ptr, AddArray_ptr> evaluations;
};

namespace {

TarvoEnv_ptr env_of(const BddEncCache_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self->symb_table)); }

OptsHandler_ptr opts_of(const BddEncCache_ptr self) {
  return (OptsHandler_ptr)TarvoEnv_get_value(env_of(self), ENV_OPTS_HANDLER);
}

MasterPrinter_ptr printer_of(const BddEncCache_ptr self) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
}

// Releases an array given to the cache; null and the static mark pass through untouched, so
// callers need not tell them apart.
void free_value(BddEncCache_ptr self, AddArray_ptr value) {
  if (value != nullptr && value != kEvaluating) AddArray_destroy(self->dd, value);
}

// The format must consume the cache's identifier first and the number of symbols second, in that
// order.
void log_symbols(BddEncCache_ptr self, const char* fmt, NodeList_ptr symbols) {
  Logger_ptr logger = Logger_of(env_of(self));
  Logger_log(logger, fmt, (unsigned)(uintptr_t)self, NodeList_get_length(symbols));
  NodeList_print_nodes(symbols, printer_of(self), Logger_get_stream(logger));
  Logger_log(logger, "\n");
}

}  // namespace

BddEncCache_ptr BddEncCache_create(SymbTable_ptr symb_table, DDMgr_ptr dd) {
  auto* self = new BddEncCache_TAG;
  self->symb_table = symb_table;
  self->dd = dd;
  return self;
}

// The DD manager must still be alive here, since each stored ADD gives its reference back to it
// before the maps go.
void BddEncCache_destroy(BddEncCache_ptr self) {
  BddEncCache_clean_evaluation(self);
  for (auto& [k, v] : self->constants) add_free(self->dd, v.leaf);
  for (auto& [k, v] : self->bool_vars) add_free(self->dd, v);
  delete self;
}

// Two layers sharing a constant give it a count of 2: the first removal lowers it to 1 and keeps
// the leaf, the second frees the leaf and erases the entry. On a repeated insertion the leaf
// passed in is ignored and the first one stays.
void BddEncCache_new_constant(BddEncCache_ptr self, node_ptr constant, add_handle leaf) {
  auto it = self->constants.find(constant);
  if (it != self->constants.end() && it->second.count > 0) {
    it->second.count += 1;
    return;
  }
  if (it != self->constants.end()) add_free(self->dd, it->second.leaf);
  self->constants[constant] = ConstLeaf{1, add_dup(leaf)};
}

bool BddEncCache_is_constant_encoded(const BddEncCache_ptr self, node_ptr constant) {
  auto it = self->constants.find(constant);
  return it != self->constants.end() && it->second.count > 0;
}

add_handle BddEncCache_lookup_constant(const BddEncCache_ptr self, node_ptr constant) {
  auto it = self->constants.find(constant);
  if (it == self->constants.end() || it->second.count <= 0 || it->second.leaf == nullptr) return nullptr;
  return add_dup(it->second.leaf);
}

// Must be called once per earlier BddEncCache_new_constant, or a leaf still needed by another
// layer would go too early. The code after the check uses the iterator as found, so it relies on
// the internal error not returning.
void BddEncCache_remove_constant(BddEncCache_ptr self, node_ptr constant) {
  auto it = self->constants.find(constant);
  if (it == self->constants.end()) {
    ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "BddEncCache: removing a constant that is not encoded");
  }
  if (it->second.count > 1) {
    it->second.count -= 1;
    return;
  }
  add_free(self->dd, it->second.leaf);
  self->constants.erase(it);
}

void BddEncCache_new_boolean_var(BddEncCache_ptr self, node_ptr name, add_handle var) {
  // The symbol table knows variables, not their NEXT nodes, so the declaration check is made on
  // the name under NEXT while the entry is keyed by the full node.
  node_ptr base = node_get_type(name) == NEXT ? car(name) : name;
  if (!SymbTable_is_symbol_var(self->symb_table, base)) {
    ErrorMgr_internal_error(ErrorMgr_of(env_of(self)),
                            "BddEncCache: trying to encode a new var not previously declared\n");
  }
  // Indexing creates a null slot for a new name. The new reference is taken before the old one is
  // dropped, so storing the same ADD again cannot let its count reach zero in between.
  add_handle& slot = self->bool_vars[name];
  add_handle old = slot;
  slot = add_dup(var);
  if (old != nullptr) add_free(self->dd, old);
}

add_handle BddEncCache_lookup_boolean_var(const BddEncCache_ptr self, node_ptr name) {
  auto it = self->bool_vars.find(name);
  return it == self->bool_vars.end() ? nullptr : add_dup(it->second);
}

bool BddEncCache_is_boolean_var_encoded(const BddEncCache_ptr self, node_ptr name) {
  return self->bool_vars.count(name) != 0;
}

// Removing a name that is not stored does nothing, unlike the removal of a constant, which is an
// error then.
void BddEncCache_remove_boolean_var(BddEncCache_ptr self, node_ptr name) {
  auto it = self->bool_vars.find(name);
  if (it == self->bool_vars.end()) return;
  add_free(self->dd, it->second);
  self->bool_vars.erase(it);
}

AddArray_ptr BddEncCache_evaluating_mark() { return kEvaluating; }

void BddEncCache_set_evaluation(BddEncCache_ptr self, node_ptr key, AddArray_ptr value) {
  // The array belongs to the cache from the call on, even when it is not stored, so the caller
  // must keep a copy if it still needs the value.
  if (!opt_enable_sexp2bdd_caching(opts_of(self))) {
    free_value(self, value);
    return;
  }
  auto it = self->evaluations.find(key);
  // When a finished result replaces the mark set under the same key, free_value skips the mark; an
  // older array is destroyed.
  if (it != self->evaluations.end()) free_value(self, it->second);
  if (get_verbose_level(opts_of(self)) > 4) {
    Logger_nlog(Logger_of(env_of(self)), printer_of(self),
                "BddEncCache %x: (%u) inserting evaluation of expression: \n--->  '%N'\n",
                (unsigned)(uintptr_t)self, ++logged_insertions, key);
  }
  self->evaluations[key] = value;
}

AddArray_ptr BddEncCache_get_evaluation(BddEncCache_ptr self, node_ptr key) {
  auto it = self->evaluations.find(key);
  if (it == self->evaluations.end()) return nullptr;
  // The mark is handed out as it is, since it is no array to copy. A caller must test for it
  // before using or destroying the result.
  if (it->second == kEvaluating) return kEvaluating;
  return AddArray_duplicate(it->second);
}

void BddEncCache_remove_evaluation(BddEncCache_ptr self, node_ptr key) {
  if (get_verbose_level(opts_of(self)) > 4) {
    Logger_nlog(Logger_of(env_of(self)), printer_of(self),
                "BddEncCache %x: removing evaluation of expression: \n--->  '%N'\n", (unsigned)(uintptr_t)self, key);
  }
  auto it = self->evaluations.find(key);
  if (it == self->evaluations.end()) return;
  free_value(self, it->second);
  self->evaluations.erase(it);
}

void BddEncCache_clean_evaluation_about(BddEncCache_ptr self, NodeList_ptr symbols) {
  const bool verbose = get_verbose_level(opts_of(self)) > 3;
  if (verbose) log_symbols(self, "BddEncCache %x: removing evaluation of symbols (%d):\n", symbols);
  std::unordered_set<node_ptr> wanted;
  for (ListIter_ptr it = NodeList_get_first_iter(symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    wanted.insert((node_ptr)NodeList_get_elem_at(symbols, it));
  }
  // Matching keys are collected first and removed afterwards, because erasing from the map inside
  // the loop would invalidate the iterator that walks it.
  std::vector<node_ptr> selected;
  for (auto& [key, value] : self->evaluations) {
    Set_t deps = Formula_GetDependenciesByType(self->symb_table, key, nullptr,
                                               VFT_CNIF | VFT_DEFINE | VFT_CONSTANTS, false);
    bool hit = false;
    // A key without dependencies is compared directly: either the key itself is a wanted symbol,
    // or it is CONTEXT(null, symbol) around one. Otherwise one wanted dependency is enough to
    // select it.
    if (Set_IsEmpty(deps)) {
      hit = wanted.count(key) != 0 ||
            (node_get_type(key) == CONTEXT && car(key) == nullptr && wanted.count(cdr(key)) != 0);
    } else {
      for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it) && !hit; it = Set_GetNextIter(it)) {
        hit = wanted.count((node_ptr)Set_GetMember(deps, it)) != 0;
      }
    }
    Set_ReleaseSet(deps);
    if (hit) selected.push_back(key);
  }
  for (node_ptr k : selected) BddEncCache_remove_evaluation(self, k);
  if (verbose) log_symbols(self, "BddEncCache %x: done removal of evaluation of symbols (%d)\n", symbols);
}

void BddEncCache_clean_evaluation(BddEncCache_ptr self) {
  for (auto& [k, v] : self->evaluations) free_value(self, v);
  self->evaluations.clear();
}
