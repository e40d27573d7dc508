// Rewriters that take at-expressions and next(...) out of properties. Each
// at-expression (x @F~ c: the value of x at the next step where c holds;
// x @O~ c: its value at the last step where c held) and each next(e) is
// replaced by a fresh state variable, its monitor, and the rewrite returns
// the LTL constraints that make every monitor carry its value. Monitors
// are named after the expression they watch ("__<expression>__", quoted)
// and typed by range analysis of the hierarchy they join, so that a finite
// model stays finite.
#pragma once

#include "kavri/core/time/untime/BaseNodeWalker.h"

typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct st_table* hash_ptr;

typedef struct BaseRewriter_TAG* BaseRewriter_ptr;
typedef struct NextRewriter_TAG* NextRewriter_ptr;
typedef struct AtExprRewriter_TAG* AtExprRewriter_ptr;

struct BaseRewriter_TAG : BaseNodeWalker_TAG {
  FlatHierarchy_ptr hierarchy;  // not owned
  SymbLayer_ptr layer;          // not owned
  hash_ptr ranges;              // variable -> VarDomain, owned
};

struct NextRewriter_TAG : BaseRewriter_TAG {
  hash_ptr next_map;     // node -> rewritten node
  node_ptr constraints;  // monitor definitions, kept across rewrites
};

struct AtExprRewriter_TAG : NextRewriter_TAG {
  hash_ptr results;  // node -> CONS(rewritten node, constraint), renewed by every rewrite
  bool check_only;
  bool needed;
};

BaseRewriter_ptr BaseRewriter_create(TarvoEnv_ptr env, const char* name);
void BaseRewriter_destroy(BaseRewriter_ptr self);
void base_rewriter_init(BaseRewriter_ptr self, TarvoEnv_ptr env, const char* name);
void base_rewriter_deinit(BaseRewriter_ptr self);
FlatHierarchy_ptr base_rewriter_get_flat_hierarchy(BaseRewriter_ptr self);
// A hierarchy other than the current one renews the variable ranges.
void base_rewriter_set_flat_hierarchy(BaseRewriter_ptr self, FlatHierarchy_ptr hierarchy);
SymbTable_ptr base_rewriter_get_symb_table(BaseRewriter_ptr self);
SymbLayer_ptr base_rewriter_get_symb_layer(BaseRewriter_ptr self);
void base_rewriter_set_symb_layer(BaseRewriter_ptr self, SymbLayer_ptr layer);
// Declares `monitor` (once) as a state variable of the layer typed by the
// range of `expr`; a type that cannot be computed, or an infinite one in a
// finite model, ends the command with an error.
void base_rewriter_declare_state_var_monitor_for_expr(BaseRewriter_ptr self, node_ptr monitor, node_ptr expr);

NextRewriter_ptr NextRewriter_create(TarvoEnv_ptr env, const char* name);
void NextRewriter_destroy(NextRewriter_ptr self);
// CONS(expression with every next(e) replaced by its monitor, G(monitor
// definitions) or null when there are none).
node_ptr NextRewriter_rewrite(NextRewriter_ptr self, node_ptr expr, FlatHierarchy_ptr hierarchy, SymbLayer_ptr layer);

AtExprRewriter_ptr AtExprRewriter_create(TarvoEnv_ptr env);
void AtExprRewriter_destroy(AtExprRewriter_ptr self);
// CONS(expression with every at-expression replaced by its monitor,
// constraint); the constraint is TRUE when there is no at-expression.
node_ptr AtExprRewriter_rewrite(AtExprRewriter_ptr self, node_ptr expr, FlatHierarchy_ptr hierarchy,
                                SymbLayer_ptr layer);
bool AtExprRewriter_is_rewriting_needed(AtExprRewriter_ptr self, node_ptr expr);
