// Executors of infinite traces: a lasso is replayed on a model with the SMT
// solver, its prefix step by step and its loop once for every number of
// turns at once. Over the loop the diverging symbols take their closed
// forms over a fresh integer loop index k (the value at turn k), and the
// check asks whether some k >= 0 makes a step of the loop no transition of
// the model; the loop replays when no such k exists.
#pragma once

#include "kavri/core/time/untime/BaseNodeWalker.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"

typedef struct st_table* hash_ptr;

typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct CompleteInfiniteTraceExecutor_TAG* CompleteInfiniteTraceExecutor_ptr;

// Replays complete infinite traces (every state, frozen and input variable
// assigned in every step) on the machine through the SMT encoder, whose
// assertions each execution resets. The loop index is declared (and
// committed to the encodings) only while a loop is checked. Nothing is
// owned.
CompleteInfiniteTraceExecutor_ptr CompleteInfiniteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc);
void CompleteInfiniteTraceExecutor_destroy(CompleteInfiniteTraceExecutor_ptr self);

// Completes infinite traces with missing values: the prefix by one SMT
// query growing step by step (with `restart`, a new query from each step
// whose state is complete, the pieces joined), then the completion's loop
// checked for every number of turns as the complete executor does. The
// completion is a new infinite trace ("SMT Infinite completion") whose
// diverging symbols keep the input's relations in the loop.
typedef struct PartialInfiniteTraceExecutor_TAG* PartialInfiniteTraceExecutor_ptr;
PartialInfiniteTraceExecutor_ptr PartialInfiniteTraceExecutor_create(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool restart);
void PartialInfiniteTraceExecutor_destroy(PartialInfiniteTraceExecutor_ptr self);

// The transition relation next(INVAR) & INVAR & TRANS of the machine.
node_ptr infinite_trace_executor_get_transition_relation(TarvoEnv_ptr env, SexpFsm_ptr fsm);

// A walker that replaces mapped subexpressions (shared nodes); its mapping
// also memoises the images. Built in place.
struct ReplaceExprWalker : BaseNodeWalker_TAG {
  hash_ptr mapping;
};
void replace_expr_walker_init(ReplaceExprWalker* self, TarvoEnv_ptr env);
void replace_expr_walker_deinit(ReplaceExprWalker* self);
void ReplaceExprWalker_add_mapping(ReplaceExprWalker* self, node_ptr from, node_ptr to);
node_ptr ReplaceExprWalker_replace(ReplaceExprWalker* self, node_ptr expr);

// `expr` with every occurrence of `from` replaced by `to` (shared nodes).
node_ptr InfiniteTraceExecutor_replace(TarvoEnv_ptr env, node_ptr expr, node_ptr from, node_ptr to);
