// The record of a flow discretiser, for the discretisers of this package.
#pragma once

#include "dravin/core/flow/DravinTranslateFlow.h"

struct DravinTranslateFlowBase_TAG {
  TarvoEnv_ptr src_env;
  TarvoEnv_ptr dst_env;
  SymbTable_ptr src_st;
  node_ptr delta;
  node_ptr (*discretize_expr)(DravinTranslateFlowBase_ptr self, node_ptr pred);
  node_ptr (*discretize_ode)(DravinTranslateFlowBase_ptr self, node_ptr var, node_ptr rhs);
  node_ptr (*discretize_sys)(DravinTranslateFlowBase_ptr self, DravinDynSys_ptr sys);
  void (*finalize)(DravinTranslateFlowBase_ptr self);
  virtual ~DravinTranslateFlowBase_TAG() = default;
};

void dravin_translate_flow_base_init(DravinTranslateFlowBase_ptr self, TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                     SymbTable_ptr src_st, node_ptr delta);
// The conjuncts of a formula (AND nodes flattened, TRUE dropped), in order.
void dravin_translate_flow_conjuncts(node_ptr e, void (*take)(node_ptr conjunct, void* arg), void* arg);
