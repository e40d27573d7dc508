// Name resolution in a module context. The name is rebuilt bottom-up with
// hash-consed nodes: atoms get the context as prefix, dotted prefixes and
// array parts are resolved and then followed through module parameters to
// the names they stand for. Results are classified by the table's kind
// tests; a constant may match by its short name (an enumeration value
// written inside a module) as well as by its qualified name.
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"

#include <string>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

struct ResolveSymbol_TAG {
  bool is_resolved;
  bool is_var;
  bool is_define;
  bool is_array_def;
  bool is_array;
  bool is_parameter;
  bool is_constant_short;      // the short name is a declared constant
  bool is_constant_qualified;  // the resolved name is a declared constant
  bool is_function;
  node_ptr resolved_name;
  node_ptr name;
  node_ptr context;
};

namespace {

// Restores the parser's line number when a resolution step ends, also when
// an error unwinds through it.
struct Resolver {
  SymbTable_ptr table;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;

  node_ptr find(int type, node_ptr l, node_ptr r) const { return NodeMgr_find_node(nodes, type, l, r); }

  // Follows a resolved name through module parameters to what it stands for.
  node_ptr substitute_parameters(node_ptr n) const {
    while (n != nullptr && SymbTable_is_symbol_parameter(table, n)) {
      node_ptr actual = SymbTable_get_flatten_actual_parameter(table, n);
      ScopedValue line(tarvo_yylineno, node_get_lineno(actual));
      n = resolve(actual, nullptr);
    }
    return n;
  }

  node_ptr resolve(node_ptr n, node_ptr context) const {
    if (n == nullptr) return nullptr;
    switch (node_get_type(n)) {
      case CONTEXT:
        return resolve(cdr(n), car(n));
      case ATOM:
        return find(DOT, context, NodeMgr_find_atom(nodes, n));
      case NUMBER:
        return NodeMgr_find_atom(nodes, n);
      case SELF:
        return context;
      case DOT: {
        if (car(n) == nullptr) return find(DOT, nullptr, NodeMgr_find_atom(nodes, cdr(n)));
        node_ptr prefix = substitute_parameters(resolve(car(n), context));
        if (prefix == nullptr) ErrorMgr_rpterr(errors, "error in name resolution, operator = .");
        return find(DOT, prefix, NodeMgr_find_atom(nodes, cdr(n)));
      }
      case ARRAY: {
        node_ptr array = substitute_parameters(resolve(car(n), context));
        if (array == nullptr) return nullptr;
        return find(ARRAY, array, index_of(cdr(n)));
      }
      case BIT: {
        node_ptr word = resolve(car(n), context);
        if (word == nullptr) ErrorMgr_rpterr(errors, "error in name resolution, operator bit");
        return find(BIT, word, cdr(n));
      }
      case BIT_SELECTION: {
        node_ptr word = resolve(car(n), context);
        node_ptr range = cdr(n);
        if (word == nullptr || range == nullptr) return nullptr;
        node_ptr high = resolve(car(range), context);
        node_ptr low = resolve(cdr(range), context);
        if (high == nullptr || low == nullptr) return nullptr;
        return find(BIT_SELECTION, word, find(COLON, high, low));
      }
      default:
        return nullptr;
    }
  }

  // The index as written; numbers hash-consed, -k for UMINUS(NUMBER k).
  node_ptr index_of(node_ptr index) const {
    if (index == nullptr) return nullptr;
    switch (node_get_type(index)) {
      case NUMBER:
      case NUMBER_UNSIGNED_WORD:
        return NodeMgr_find_atom(nodes, index);
      case UMINUS:
        if (car(index) != nullptr && node_get_type(car(index)) == NUMBER) {
          return find(NUMBER, NODE_FROM_INT(-node_get_int(car(index))), nullptr);
        }
        return index;
      default:
        return index;
    }
  }
};

void clear(ResolveSymbol_ptr self) { *self = ResolveSymbol_TAG{}; }

}  // namespace

ResolveSymbol_ptr ResolveSymbol_create(void) { return new ResolveSymbol_TAG{}; }
void ResolveSymbol_destroy(ResolveSymbol_ptr self) { delete self; }

node_ptr ResolveSymbol_resolve(ResolveSymbol_ptr self, SymbTable_ptr table, node_ptr name, node_ptr context) {
  clear(self);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(table));
  Resolver r{table, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), ErrorMgr_of(env)};
  node_ptr shared = NodeMgr_find_atom(r.nodes, name);

  node_ptr resolved = nullptr;
  if (name != nullptr && node_get_type(name) == ATOM) {
    resolved = r.find(DOT, context, shared);
  } else if (name != nullptr) {
    ScopedValue line(tarvo_yylineno, node_get_lineno(name));
    resolved = r.resolve(name, context);
  }

  self->name = shared;
  self->context = context;
  if (resolved != nullptr) {
    const unsigned int kind = symb_table_get_symbol_kind(table, resolved);
    self->is_var = (kind & STT_VAR) != 0;
    self->is_define = kind == STT_DEFINE;
    self->is_array = kind == STT_VARIABLE_ARRAY;
    self->is_array_def = kind == STT_ARRAY_DEFINE;
    self->is_parameter = kind == STT_PARAMETER;
    self->is_function = kind == STT_FUNCTION;
    self->is_constant_qualified = kind == STT_CONSTANT;

    // The last component of a qualified name, as a short constant name.
    node_ptr last = resolved;
    while (last != nullptr && node_get_type(last) == DOT) last = cdr(last);
    if (last != nullptr && node_get_type(last) == ATOM && SymbTable_is_symbol_constant(table, last)) {
      self->is_constant_short = true;
    }
  }
  if (shared != resolved && shared != nullptr && SymbTable_is_symbol_constant(table, shared)) {
    self->is_constant_short = true;
  }

  self->is_resolved = true;
  self->resolved_name = self->is_constant_short ? shared : resolved;
  return self->resolved_name;
}

node_ptr ResolveSymbol_get_resolved_name(const ResolveSymbol_ptr self) { return self->resolved_name; }

namespace {

int kinds(const ResolveSymbol_ptr self) {
  return self->is_var + self->is_define + self->is_array_def + self->is_array + self->is_parameter +
         self->is_constant_short + self->is_constant_qualified + self->is_function;
}

}  // namespace

bool ResolveSymbol_is_undefined(const ResolveSymbol_ptr self) { return kinds(self) == 0; }
bool ResolveSymbol_is_defined(const ResolveSymbol_ptr self) { return kinds(self) > 0; }
bool ResolveSymbol_is_ambiguous(const ResolveSymbol_ptr self) { return kinds(self) > 1; }
bool ResolveSymbol_is_error(const ResolveSymbol_ptr self) {
  return ResolveSymbol_is_undefined(self) || ResolveSymbol_is_ambiguous(self);
}
bool ResolveSymbol_is_var(const ResolveSymbol_ptr self) { return self->is_var; }
bool ResolveSymbol_is_define(const ResolveSymbol_ptr self) { return self->is_define; }
bool ResolveSymbol_is_array_def(const ResolveSymbol_ptr self) { return self->is_array_def; }
bool ResolveSymbol_is_array(const ResolveSymbol_ptr self) { return self->is_array; }
bool ResolveSymbol_is_parameter(const ResolveSymbol_ptr self) { return self->is_parameter; }
bool ResolveSymbol_is_function(const ResolveSymbol_ptr self) { return self->is_function; }
bool ResolveSymbol_is_constant(const ResolveSymbol_ptr self) {
  return self->is_constant_short != self->is_constant_qualified;
}

char* ResolveSymbol_get_error_message(const ResolveSymbol_ptr self, MasterPrinter_ptr printer) {
  auto text_of = [printer](node_ptr n) {
    char* t = sprint_node(printer, n);
    std::string s = t != nullptr ? t : "";
    MMfree(t);
    return s;
  };
  std::string message;
  if (ResolveSymbol_is_undefined(self)) {
    message = "\"" + text_of(self->resolved_name) + "\" undefined";
  } else if (ResolveSymbol_is_ambiguous(self)) {
    message = "Symbol \"" + text_of(self->name) + "\" is ambiguous in \"" + text_of(self->context) + "\"";
  } else {
    return nullptr;
  }
  return util_strsav(message.c_str());
}

void ResolveSymbol_print_error_message(const ResolveSymbol_ptr self, MasterPrinter_ptr printer, FILE* out) {
  char* message = ResolveSymbol_get_error_message(self, printer);
  fprintf(out, "%s\n", message != nullptr ? message : "");
  MMfree(message);
}

void ResolveSymbol_throw_error(const ResolveSymbol_ptr self, TarvoEnv_ptr env) {
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* message = ResolveSymbol_get_error_message(self, printer);
  std::string text = message != nullptr ? message : "";
  MMfree(message);
  ErrorMgr_rpterr(ErrorMgr_of(env), "%s", text.c_str());
}
