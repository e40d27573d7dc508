// Symbol-table anonymizer: identifiers are resolved to their fully
// qualified names first, and the names made tell the symbol's category and
// type, each category numbered on its own from 0.
#include "tarvo/core/compile/symb_table/NodeAnonymizerST.h"

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(NodeAnonymizerBase_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

node_ptr st_translate(NodeAnonymizerBase_ptr base, node_ptr id, const char* prefix)
{
  auto self = NODE_ANONYMIZER_ST(base);
  // The fully qualified name, as the symbol table resolves it at top level
  // (a constant is its own name); an undefined symbol keeps its name.
  ResolveSymbol_ptr resolved = SymbTable_resolve_symbol(self->symb_table, id, nullptr);
  if (ResolveSymbol_is_undefined(resolved)) return id;
  node_ptr name = ResolveSymbol_get_resolved_name(resolved);

  node_ptr found = node_anonymizer_base_search_mapping(base, name);
  if (found != nullptr) return found;

  node_ptr anonymous;
  do {
    char* text = base->build_anonymous(base, name, prefix);
    anonymous = node_anonymizer_base_intern(base, text);
    MMfree(text);
  } while (NodeAnonymizerBase_is_id_anonymous(base, anonymous));
  node_anonymizer_base_insert_mapping(base, name, anonymous);
  return anonymous;
}

// Text of a variable's type part, e.g. "w8_3" or "b_0".
void var_type_name(NodeAnonymizerST_ptr self, SymbType_ptr type, char* buf, size_t size)
{
  if (type != nullptr && SymbType_is_word(type)) {
    snprintf(buf, size, "w%d_%d", SymbType_get_word_width(type), (int)self->word_vars++);
  } else if (type != nullptr && SymbType_is_boolean(type)) {
    snprintf(buf, size, "b_%d", (int)self->bool_vars++);
  } else if (type != nullptr && SymbType_is_enum(type)) {
    snprintf(buf, size, "s_%d", (int)self->enum_vars++);
  } else if (type != nullptr && SymbType_is_infinite_precision(type)) {
    snprintf(buf, size, "i_%d", (int)self->int_vars++);
  } else if (type != nullptr && SymbType_get_tag(type) == SYMB_TYPE_WORDARRAY) {
    snprintf(buf, size, "wa_%d", (int)self->wordarray_vars++);
  } else if (type != nullptr && SymbType_get_tag(type) == SYMB_TYPE_INTARRAY) {
    snprintf(buf, size, "ia_%d", (int)self->intarray_vars++);
  } else {
    auto errmgr = (ErrorMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_ERROR_MANAGER);
    ErrorMgr_rpterr(errmgr, "Unknown type for obfuscation.");
  }
}

// Code of a define's type: "w" and the width for words, a letter for the
// other kinds, "u" for anything else.
void define_type_name(SymbType_ptr type, char* buf, size_t size)
{
  if (type != nullptr && SymbType_is_word(type)) {
    snprintf(buf, size, "w%d", SymbType_get_word_width(type));
  } else if (type != nullptr && SymbType_is_boolean(type)) {
    snprintf(buf, size, "b");
  } else if (type != nullptr && SymbType_is_enum(type)) {
    snprintf(buf, size, "s");
  } else if (type != nullptr && SymbType_is_infinite_precision(type)) {
    snprintf(buf, size, "i");
  } else if (type != nullptr && SymbType_get_tag(type) == SYMB_TYPE_WORDARRAY) {
    snprintf(buf, size, "wa");
  } else if (type != nullptr && SymbType_get_tag(type) == SYMB_TYPE_ARRAY) {
    snprintf(buf, size, "a");
  } else if (type != nullptr && SymbType_get_tag(type) == SYMB_TYPE_INTARRAY) {
    snprintf(buf, size, "ia");
  } else {
    snprintf(buf, size, "u");
  }
}

char* st_build_anonymous(NodeAnonymizerBase_ptr base, node_ptr name, const char* prefix)
{
  if (prefix != nullptr && *prefix != '\0') {
    return node_anonymizer_base_build_anonymous(base, name, prefix);
  }
  auto self = NODE_ANONYMIZER_ST(base);
  SymbTable_ptr st = self->symb_table;
  char buf[32];
  if (SymbTable_is_symbol_var(st, name)) {
    const char kind = SymbTable_is_symbol_input_var(st, name)    ? 'i'
                      : SymbTable_is_symbol_frozen_var(st, name) ? 'f'
                                                                 : 's';
    char type_part[30];
    var_type_name(self, SymbTable_get_var_type(st, name), type_part, sizeof(type_part));
    snprintf(buf, sizeof(buf), "%c%s", kind, type_part);
  } else if (SymbTable_is_symbol_constant(st, name)) {
    snprintf(buf, sizeof(buf), "c_%d", (int)self->constants++);
  } else if (SymbTable_is_symbol_variable_array(st, name)) {
    snprintf(buf, sizeof(buf), "a%d", (int)self->var_arrays++);
  } else if (SymbTable_is_symbol_define(st, name)) {
    // The type of the define's body, as the table's type checker sees it.
    SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), name, nullptr);
    char type_part[24];
    define_type_name(type, type_part, sizeof(type_part));
    snprintf(buf, sizeof(buf), "d%s_%d", type_part, (int)self->defines++);
  } else if (SymbTable_is_symbol_array_define(st, name)) {
    snprintf(buf, sizeof(buf), "m%d", (int)self->array_defines++);
  } else if (SymbTable_is_symbol_function(st, name)) {
    snprintf(buf, sizeof(buf), "f_%d", (int)self->functions++);
  } else {
    printf("Unsupported symbol category");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  return util_strsav(buf);
}

}  // namespace

void node_anonymizer_st_init(NodeAnonymizerST_ptr self, TarvoEnv_ptr env, const char* prefix,
                             size_t memoization_size, SymbTable_ptr symb_table)
{
  node_anonymizer_dot_init(NODE_ANONYMIZER_DOT(self), env, prefix, memoization_size);
  self->symb_table = symb_table;
  self->word_vars = self->int_vars = self->enum_vars = self->bool_vars = 0;
  self->constants = self->defines = self->var_arrays = self->array_defines = 0;
  self->wordarray_vars = self->functions = self->intarray_vars = 0;
  self->translate = st_translate;
  self->build_anonymous = st_build_anonymous;
}

void node_anonymizer_st_deinit(NodeAnonymizerST_ptr self)
{
  node_anonymizer_dot_deinit(NODE_ANONYMIZER_DOT(self));
}

NodeAnonymizerST_ptr NodeAnonymizerST_create(TarvoEnv_ptr env, const char* prefix,
                                             size_t memoization_size, SymbTable_ptr symb_table)
{
  NodeAnonymizerST_ptr self = ALLOC(NodeAnonymizerST_TAG, 1);
  node_anonymizer_st_init(self, env, prefix, memoization_size, symb_table);
  return self;
}

void NodeAnonymizerST_destroy(NodeAnonymizerST_ptr self) { Object_destroy(OBJECT(self), nullptr); }
