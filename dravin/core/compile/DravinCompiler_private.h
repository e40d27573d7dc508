// The record of the hybrid compiler, shared by its steps.
#pragma once

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/node.h"

typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
typedef struct DravinHrcFlattener_TAG* DravinHrcFlattener_ptr;
typedef struct DravinCompiler_TAG* DravinCompiler_ptr;

struct DravinCompiler_TAG : EnvObject_TAG {
  node_ptr parse_tree;               // top-level items, null for a given hierarchy
  DravinHrcNode_ptr root;            // owned with its descendants
  bool discrete;                     // semantics
  DravinHrcFlattener_ptr flattener;  // made by the symbol-table step; owned
  // Module name -> LAMBDA(formal parameters, body in source order); alive
  // only while the hierarchy is built.
  hash_ptr module_table;

  // Virtual operations, after the object's finalize.
  void (*construct_hierarchy)(DravinCompiler_ptr self);
  void (*populate_symbol_table)(DravinCompiler_ptr self);
  bool (*type_check)(DravinCompiler_ptr self);
};

// The type-check step installed in every compiler.
bool dravin_compiler_type_check(DravinCompiler_ptr self);
