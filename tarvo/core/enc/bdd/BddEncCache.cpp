// The BDD encoding cache (see BddEncCache.h).
#include "tarvo/core/enc/bdd/BddEncCache.h"

#include <cstdint>
#include <functional>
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

namespace {

struct ConstLeaf {
  int count;  // committed layers declaring the constant
  add_handle leaf;
};

AddArray_TAG evaluating_tag;
AddArray_ptr const kEvaluating = &evaluating_tag;

// Insertions logged so far, by every cache of the process.
unsigned logged_insertions = 0;

}  // namespace

struct BddEncCache_TAG {
  SymbTable_ptr symb_table;
  DDMgr_ptr dd;
  std::unordered_map<node_ptr, ConstLeaf> constants;
  std::unordered_map<node_ptr, add_handle> bool_vars;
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

void free_value(BddEncCache_ptr self, AddArray_ptr value) {
  if (value != nullptr && value != kEvaluating) AddArray_destroy(self->dd, value);
}

// An expression in its context, as met while looking for symbols.
struct Occurrence {
  node_ptr e;
  node_ptr ctx;
  bool operator==(const Occurrence& o) const { return e == o.e && ctx == o.ctx; }
};

struct OccurrenceHash {
  size_t operator()(const Occurrence& o) const {
    return std::hash<const void*>()(o.e) * 31u + std::hash<const void*>()(o.ctx);
  }
};

typedef std::unordered_set<Occurrence, OccurrenceHash> Occurrences;

// Whether expression e (in context ctx) mentions one of the symbols, defines
// and parameters followed into their bodies (a define of another layer
// over a removed variable must go too: its evaluation holds the removed
// variable's BDD variable, whose index the next commit reuses). The walk keeps its own stack
// (a key may be a conjunction of many thousands of constraints) and visits
// each shared subexpression once; clean holds the occurrences that earlier
// walks of the same removal explored whole without meeting a symbol.
bool mentions(BddEncCache_ptr self, node_ptr e, const std::unordered_set<node_ptr>& symbols, Occurrences* clean) {
  Occurrences visited;
  std::vector<Occurrence> work{{e, nullptr}};
  while (!work.empty()) {
    const Occurrence o = work.back();
    work.pop_back();
    if (o.e == nullptr || clean->count(o) != 0 || !visited.insert(o).second) continue;
    node_ptr x = o.e;
    switch (node_get_type(x)) {
      case ATOM: case DOT: case ARRAY: case BIT: {
        if (symbols.count(x)) return true;
        if (node_get_type(x) == BIT && symbols.count(car(x))) return true;
        ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, x, o.ctx);
        if (ResolveSymbol_is_error(rs) || ResolveSymbol_is_undefined(rs)) break;
        node_ptr name = ResolveSymbol_get_resolved_name(rs);
        if (symbols.count(name)) return true;
        if (SymbTable_is_symbol_define(self->symb_table, name)) {
          work.push_back({SymbTable_get_define_body(self->symb_table, name),
                          SymbTable_get_define_context(self->symb_table, name)});
        } else if (SymbTable_is_symbol_parameter(self->symb_table, name)) {
          work.push_back({SymbTable_get_flatten_actual_parameter(self->symb_table, name), nullptr});
        }
        break;
      }
      case CONTEXT: work.push_back({cdr(x), car(x)}); break;
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
      case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
        if (symbols.count(x)) return true;
        break;
      default:
        work.push_back({cdr(x), o.ctx});
        work.push_back({car(x), o.ctx});
    }
  }
  clean->insert(visited.begin(), visited.end());
  return false;
}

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

void BddEncCache_destroy(BddEncCache_ptr self) {
  BddEncCache_clean_evaluation(self);
  for (auto& [k, v] : self->constants) add_free(self->dd, v.leaf);
  for (auto& [k, v] : self->bool_vars) add_free(self->dd, v);
  delete self;
}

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
  node_ptr base = node_get_type(name) == NEXT ? car(name) : name;
  if (!SymbTable_is_symbol_var(self->symb_table, base)) {
    ErrorMgr_internal_error(ErrorMgr_of(env_of(self)),
                            "BddEncCache: trying to encode a new var not previously declared\n");
  }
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

void BddEncCache_remove_boolean_var(BddEncCache_ptr self, node_ptr name) {
  auto it = self->bool_vars.find(name);
  if (it == self->bool_vars.end()) return;
  add_free(self->dd, it->second);
  self->bool_vars.erase(it);
}

AddArray_ptr BddEncCache_evaluating_mark() { return kEvaluating; }

void BddEncCache_set_evaluation(BddEncCache_ptr self, node_ptr key, AddArray_ptr value) {
  if (!opt_enable_sexp2bdd_caching(opts_of(self))) {
    free_value(self, value);
    return;
  }
  auto it = self->evaluations.find(key);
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
  std::vector<node_ptr> selected;
  Occurrences clean;
  for (auto& [key, value] : self->evaluations) {
    if (mentions(self, key, wanted, &clean)) selected.push_back(key);
  }
  for (node_ptr k : selected) BddEncCache_remove_evaluation(self, k);
  if (verbose) log_symbols(self, "BddEncCache %x: done removal of evaluation of symbols (%d)\n", symbols);
}

void BddEncCache_clean_evaluation(BddEncCache_ptr self) {
  for (auto& [k, v] : self->evaluations) free_value(self, v);
  self->evaluations.clear();
}
