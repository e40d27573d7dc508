// Symbol-table anonymizer: renames the symbols declared in a symbol table,
// keyed by their resolved (fully qualified) names, with names that tell the
// symbol's kind and type (sb_0 a boolean state variable, sw8_0 an 8-bit word
// variable, c_0 a constant...). Undeclared identifiers keep their names.
#pragma once

#include <cstdint>

#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeAnonymizerST_TAG* NodeAnonymizerST_ptr;

struct NodeAnonymizerST_TAG : NodeAnonymizerDot_TAG {
  SymbTable_ptr symb_table;  // not owned
  // Per-category numbers of the next name, all from 0.
  uint32_t word_vars;
  uint32_t int_vars;         // integer or real
  uint32_t enum_vars;
  uint32_t bool_vars;
  uint32_t constants;
  uint32_t defines;
  uint32_t var_arrays;
  uint32_t array_defines;
  uint32_t wordarray_vars;
  uint32_t functions;
  uint32_t intarray_vars;
};

#define NODE_ANONYMIZER_ST(x) ((NodeAnonymizerST_ptr)(x))

NodeAnonymizerST_ptr NodeAnonymizerST_create(TarvoEnv_ptr env, const char* prefix,
                                             size_t memoization_size, SymbTable_ptr symb_table);
void NodeAnonymizerST_destroy(NodeAnonymizerST_ptr self);

void node_anonymizer_st_init(NodeAnonymizerST_ptr self, TarvoEnv_ptr env, const char* prefix,
                             size_t memoization_size, SymbTable_ptr symb_table);
void node_anonymizer_st_deinit(NodeAnonymizerST_ptr self);
