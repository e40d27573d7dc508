// Flow discretisers: one mode's dynamical system becomes one constraint over
// x, next(x) and the step length delta of a timed step, in a destination
// environment (the source one when both are the same).
//
//   DravinTranslateLHAFlow   linear hybrid automata: der(x) op c becomes
//                            next(x) - x op c * delta (exact for constant
//                            rates and rate bounds);
//   DravinTranslatePolyFlow  ODEs integrated into polynomials of delta
//                            (nilpotent linear systems), invariants stated
//                            at both ends of the step with sign conditions
//                            on every derivative so they hold all along;
//   DravinRelAbs             relational abstraction of x' = A x + b
//                            (DravinRelAbs.h).
//
// The three virtual operations are function pointers of the base; a slot
// left unset stops with "DravinTranslateFlowBase: Pure virtual method not
// implemented\n".
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct DravinDynSys_TAG* DravinDynSys_ptr;
typedef struct DravinTranslateFlowBase_TAG* DravinTranslateFlowBase_ptr;
#define DRAVIN_TRANSLATE_FLOW_BASE(x) ((DravinTranslateFlowBase_ptr)(x))

// `src_st` declares the source variables (types decide which variables are
// continuous); `delta` is a destination node.
DravinTranslateFlowBase_ptr DravinTranslateFlowBase_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                           SymbTable_ptr src_st, node_ptr delta);
void DravinTranslateFlowBase_destroy(DravinTranslateFlowBase_ptr self);
node_ptr DravinTranslateFlowBase_discretize_expr(DravinTranslateFlowBase_ptr self, node_ptr pred);
node_ptr DravinTranslateFlowBase_discretize_ode(DravinTranslateFlowBase_ptr self, node_ptr var, node_ptr rhs);
node_ptr DravinTranslateFlowBase_discretize_sys(DravinTranslateFlowBase_ptr self, DravinDynSys_ptr sys);
// delta = 0 -> every continuous variable of the system keeps its value.
node_ptr dravin_translate_flow_base_get_zero_flow(DravinTranslateFlowBase_ptr self, DravinDynSys_ptr sys);
// A source expression rebuilt in the destination environment.
node_ptr dravin_translate_flow_base_port(DravinTranslateFlowBase_ptr self, node_ptr e);

DravinTranslateFlowBase_ptr DravinTranslateLHAFlow_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                          SymbTable_ptr src_st, node_ptr delta);
void DravinTranslateLHAFlow_destroy(DravinTranslateFlowBase_ptr self);

DravinTranslateFlowBase_ptr DravinTranslatePolyFlow_create(TarvoEnv_ptr src_env, TarvoEnv_ptr dst_env,
                                                           SymbTable_ptr src_st, node_ptr delta, bool lemmas);
void DravinTranslatePolyFlow_destroy(DravinTranslateFlowBase_ptr self);
