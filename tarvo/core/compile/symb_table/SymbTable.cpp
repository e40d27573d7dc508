// Symbol table: layers, declarations and their lookups. Every symbol is
// recorded once in the table-wide cache (name -> kind and type) and in the
// list of the layer that declared it.
#include "tarvo/core/compile/symb_table/SymbTable.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

enum class SymbolKind { constant, state_var };

struct Symbol {
  SymbolKind kind;
  SymbType_ptr type;  // owned, NULL for constants
  int layers;         // number of layers that declared a constant
};

}  // namespace

struct SymbLayer_TAG {
  SymbTable_ptr table;
  std::string name;
  std::vector<node_ptr> symbols;  // declaration order
};

struct SymbTable_TAG : EnvObject_TAG {
  std::vector<SymbLayer_ptr> layers;  // top first
  std::unordered_map<node_ptr, Symbol> cache;
  TypeChecker_ptr checker;
};

namespace {

void symb_table_finalize(Object_ptr object, void*) {
  auto* self = static_cast<SymbTable_ptr>(object);
  TypeChecker_destroy(self->checker);
  for (auto& entry : self->cache) SymbType_destroy(entry.second.type);
  for (SymbLayer_ptr layer : self->layers) delete layer;
  env_object_deinit(self);
  delete self;
}

const Symbol* lookup(const SymbTable_ptr self, node_ptr name) {
  auto it = self->cache.find(name);
  return it == self->cache.end() ? nullptr : &it->second;
}

}  // namespace

SymbTable_ptr SymbTable_create(TarvoEnv_ptr env) {
  auto* self = new SymbTable_TAG();
  env_object_init(self, env);
  self->finalize = symb_table_finalize;
  self->checker = TypeChecker_create(self);
  return self;
}

void SymbTable_destroy(SymbTable_ptr self) { Object_destroy(self, nullptr); }

TypeChecker_ptr SymbTable_get_type_checker(const SymbTable_ptr self) { return self->checker; }

SymbLayer_ptr SymbTable_create_layer(SymbTable_ptr self, const char* name, int policy) {
  if (SymbTable_get_layer(self, name) != nullptr) return nullptr;
  auto* layer = new SymbLayer_TAG{self, name, {}};
  const bool top = policy == SYMB_LAYER_POS_FORCE_TOP || policy == SYMB_LAYER_POS_TOP;
  if (top) self->layers.insert(self->layers.begin(), layer);
  else self->layers.push_back(layer);
  return layer;
}

SymbLayer_ptr SymbTable_get_layer(const SymbTable_ptr self, const char* name) {
  for (SymbLayer_ptr layer : self->layers) {
    if (layer->name == name) return layer;
  }
  return nullptr;
}

bool SymbTable_is_symbol_declared(const SymbTable_ptr self, node_ptr name) {
  return lookup(self, name) != nullptr;
}

bool SymbTable_is_symbol_constant(const SymbTable_ptr self, node_ptr name) {
  const Symbol* s = lookup(self, name);
  return s != nullptr && s->kind == SymbolKind::constant;
}

bool SymbTable_is_symbol_var(const SymbTable_ptr self, node_ptr name) {
  const Symbol* s = lookup(self, name);
  return s != nullptr && s->kind == SymbolKind::state_var;
}

bool SymbTable_is_symbol_state_var(const SymbTable_ptr self, node_ptr name) {
  return SymbTable_is_symbol_var(self, name);
}

SymbType_ptr SymbTable_get_var_type(const SymbTable_ptr self, node_ptr name) {
  const Symbol* s = lookup(self, name);
  return s != nullptr ? s->type : nullptr;
}

bool SymbLayer_can_declare_constant(const SymbLayer_ptr self, node_ptr name) {
  const Symbol* s = lookup(self->table, name);
  return s == nullptr || s->kind == SymbolKind::constant;
}

void SymbLayer_declare_constant(SymbLayer_ptr self, node_ptr name) {
  auto it = self->table->cache.find(name);
  if (it != self->table->cache.end()) {
    if (it->second.kind != SymbolKind::constant) {
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self->table)),
                              "Symbol already declared");
    }
    ++it->second.layers;
  } else {
    self->table->cache.emplace(name, Symbol{SymbolKind::constant, nullptr, 1});
  }
  self->symbols.push_back(name);
}

bool SymbLayer_can_declare_var(const SymbLayer_ptr self, node_ptr name) {
  return lookup(self->table, name) == nullptr;
}

void SymbLayer_declare_state_var(SymbLayer_ptr self, node_ptr name, SymbType_ptr type) {
  if (!SymbLayer_can_declare_var(self, name)) {
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self->table)), "Symbol already declared");
  }
  self->table->cache.emplace(name, Symbol{SymbolKind::state_var, type, 1});
  self->symbols.push_back(name);
}

const char* SymbLayer_get_name(const SymbLayer_ptr self) { return self->name.c_str(); }
