// The simplification package: start and stop, and the drivers that run the
// model simplifier and the range reducer on the model of an environment.
#pragma once

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct PropDbAccessor_TAG* PropDbAccessor_ptr;
typedef struct ModelSimplifierExpr_TAG* ModelSimplifierExpr_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;

void Simp_init(TarvoEnv_ptr env);
void Simp_quit(TarvoEnv_ptr env);

// A simplifier of the environment's machine, prepared, with the
// assumptions and properties added (both lists are destroyed) and the pass
// run; the caller writes the model and destroys the simplifier.
ModelSimplifierExpr_ptr Simp_write_simplified_model_expr(TarvoEnv_ptr env, Olist_ptr assumptions, Olist_ptr properties,
                                                         bool no_inlining, bool no_defines, bool no_rewriting);
// Adds to the database, for each property of the list, the property
// simplified over the simplified model; 0.
int Simp_simplify_property(TarvoEnv_ptr env, PropDbAccessor_ptr db, Olist_ptr assumptions, Olist_ptr properties);
// Checks `prop` (or every unchecked property of the database) with BDDs on
// the machine that the steps (1: model simplification, 0: range reduction,
// in list order) make of the environment's machine; 0.
int Simp_check_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, Olist_ptr steps);

// Runs the range reducer on `fsm`: the reduced machine (its table belongs
// to it).
SexpFsm_ptr Simp_RangeRed_reduce_ranges(SexpFsm_ptr fsm);
