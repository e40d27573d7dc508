// Private to the model-checking package: the fixpoint operators that give
// CTL, bounded CTL and COMPUTE their meaning over a BDD machine, and small
// helpers shared by the checkers. Arguments stay owned by the caller;
// every returned BDD is a new reference.
#pragma once

#include "tarvo/core/mc/mc.h"

typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;

bdd_handle ex(BddFsm_ptr fsm, bdd_handle g);
bdd_handle eu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g);
bdd_handle ef(BddFsm_ptr fsm, bdd_handle g);
bdd_handle eg(BddFsm_ptr fsm, bdd_handle g);
bdd_handle au(BddFsm_ptr fsm, bdd_handle f, bdd_handle g);
bdd_handle ex_si(BddFsm_ptr fsm, bdd_handle si);
bdd_handle eu_si(BddFsm_ptr fsm, bdd_handle f, bdd_handle g);
bdd_handle eg_si(BddFsm_ptr fsm, bdd_handle g);
bdd_handle ebu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g, int inf, int sup);
bdd_handle ebf(BddFsm_ptr fsm, bdd_handle g, int inf, int sup);
bdd_handle ebg(BddFsm_ptr fsm, bdd_handle g, int inf, int sup);
bdd_handle abu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g, int inf, int sup);
int minu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g);
int maxu(BddFsm_ptr fsm, bdd_handle f, bdd_handle g);

// The environment of a machine.
TarvoEnv_ptr mc_env_of(BddFsm_ptr fsm);
// The BDD machine a property is checked on: its own, else the environment's.
BddFsm_ptr mc_prop_bdd_fsm(TarvoEnv_ptr env, Prop_ptr prop);
// The symbols traces of a property show: its scalar machine's, else the
// environment's expression machine's (NULL when neither exists).
NodeList_ptr mc_prop_trace_symbols(TarvoEnv_ptr env, Prop_ptr prop);
// Adds `step` (consumed) to `*set` and replaces `*frontier` (released) with
// the states the addition brought in: the new `*set` minus the old one.
void mc_grow_with_frontier(DDMgr_ptr dd, bdd_handle* set, bdd_handle* frontier, bdd_handle step);
// sign 1: a new reference to f; -1: its complement.
bdd_handle mc_sign_bdd(DDMgr_ptr dd, bdd_handle f, int sign);
// Registers `trace`, shows it with the default plug-in and stores its
// number in the property.
void mc_register_and_show_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace);
// Writes into a step the values that one assignment of bdd gives to each
// symbol of the list (the common worker of the state and input writers).
void mc_trace_step_put_values(Trace_ptr trace, TraceIter step, BddEnc_ptr enc, bdd_handle bdd, NodeList_ptr symbols);
