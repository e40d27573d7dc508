// Classification of a hybrid process's flows and their cut into modes. The
// FLOW and EXPLICIT_FLOW predicates are classified syntactically into
// dynamics kinds (which discretisation applies), and the flows are cut into
// modes: one discrete condition per mode with one dynamical system, either
// conjunct by conjunct (linear hybrid automata) or as the combinations of
// guard values the solver finds satisfiable.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct Set_TAG* Set_t;
typedef struct DravinDynSys_TAG* DravinDynSys_ptr;
typedef struct DravinDynHandler_TAG* DravinDynHandler_ptr;

typedef enum DravinDynamicsKind {
  DYN_LHA = 1,
  DYN_LINEAR_SOL = 2,
  DYN_LINEAR_ODE = 3,
  DYN_LINEAR_SYMBOLIC = 4,
  DYN_POLY_SOL = 7,
  DYN_TRANSCENDENTAL_SOL = 8,
  DYN_NON_LINEAR = 9,
} DravinDynamicsKind;

// flow and explicit flow are flattened expressions over the names of the
// encoder's symbol table (the encoder is not owned and solves the guards of
// the enumeration); cont_vars is copied.
DravinDynHandler_ptr DravinDynHandler_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr flow, node_ptr explicit_flow,
                                             node_ptr invariant, Set_t cont_vars, node_ptr ind_var);
void DravinDynHandler_destroy(DravinDynHandler_ptr self);
// The frozen set of kinds (elements are the codes cast to pointers); owned
// by the handler.
Set_t DravinDynHandler_get_dynamics(DravinDynHandler_ptr self);
bool DravinDynHandler_has_dynamics(DravinDynHandler_ptr self, DravinDynamicsKind kind);
bool DravinDynHandler_is_dynamic_lha(DravinDynHandler_ptr self);
bool DravinDynHandler_is_dynamic_accurate(DravinDynHandler_ptr self);
void DravinDynHandler_build_flow_expr(DravinDynHandler_ptr self);
void DravinDynHandler_enumerate_modes(DravinDynHandler_ptr self);
int DravinDynHandler_get_mode_count(DravinDynHandler_ptr self);
node_ptr DravinDynHandler_get_disc_expr(DravinDynHandler_ptr self, int mode);
DravinDynSys_ptr DravinDynHandler_get_dyn_sys(DravinDynHandler_ptr self, int mode);

// The kinds of the predicates of an expression (new set, released by the
// caller); `accurate` is cleared by predicates whose discretisation is not
// exact.
Set_t dravin_dyn_utils_guess_expr_dynamics(TarvoEnv_ptr env, ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr expr,
                                           bool solution, bool* accurate);

// The modes in list order: a value pair (handler, position).
struct DravinDynHandlerIter {
  DravinDynHandler_ptr handler;
  int pos;
};
DravinDynHandlerIter DravinDynHandlerIter_get_first(DravinDynHandler_ptr self);
bool DravinDynHandlerIter_is_end(DravinDynHandlerIter it);
DravinDynHandlerIter DravinDynHandlerIter_get_next(DravinDynHandlerIter it);
node_ptr DravinDynHandlerIter_get_disc_expr(DravinDynHandlerIter it);
DravinDynSys_ptr DravinDynHandlerIter_get_dyn_sys(DravinDynHandlerIter it);
