// The k-zeno check of an LTL property of a translated hybrid model, through
// the SMT IC3 library in its k-zeno mode: the library learns which term is
// the time variable and which term bounds time for the property, and the
// model is constrained so that the bound, a real variable "factor", equals
// the largest of a list of candidate bounds in every state.
//
// Creating a checker changes the model: the factor is declared in the layer
// "kzeno_layer" (class "Artifacts Class") of the encoder's symbol table and
// that layer is committed to the boolean, BDD and SMT encodings; destroying
// it removes the layer again.
//
// The LTL package (a flag in the environment) and the Mv package (log lines
// only) are started and stopped with the hybrid front end.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct DravinKZeno_TAG* DravinKZeno_ptr;

// The list is copied (its expressions are shared, not copied).
DravinKZeno_ptr DravinKZeno_create(TruxEnc_ptr enc, node_ptr time_var, Olist_ptr bounds);
void DravinKZeno_destroy(DravinKZeno_ptr self);
node_ptr DravinKZeno_get_factor(const DravinKZeno_ptr self);
// (1 = f) without candidates, (b1 = f) with one, else the conjunction over
// i of ((bi >= bj for every j != i) -> bi = f): f is the largest candidate.
node_ptr DravinKZeno_get_bound_formula(const DravinKZeno_ptr self);
// The property's scalar machine is set by the caller; the bridge sets its
// status and trace. A negative kzeno_max_k leaves "live.klive_max_k" as the
// option record has it. Engine mode: 0 plain IC3, 1 implicit abstraction.
int DravinKZeno_verify(DravinKZeno_ptr self, Prop_ptr prop, bool compute_cex, bool klive_use_bmc, int max_frames,
                       int kzeno_max_k, int verbosity, bool engine_mode);
// The decision limit of each check with which the k-zeno checks that start
// from now on decide the counterexamples of their k-liveness searches on
// the exact products (0, the initial value: none). A caller that asks
// again another way when a check ends without an answer sets it for that
// first attempt and sets it back to 0 after.
void DravinKZeno_set_refine_decisions(unsigned long decisions);
// The model with the k-zeno set-up as VMT.
int DravinKZeno_write_vmt(DravinKZeno_ptr self, Prop_ptr prop, FILE* out);

void DravinLtl_init(TarvoEnv_ptr env);
void DravinLtl_quit(TarvoEnv_ptr env);
// Prints the factor candidates (weak bounds, model bounds, 1) of the
// environment's hybrid-to-discrete translation, one per line; 0.
int DravinLtl_get_bounds(TarvoEnv_ptr env, FILE* out);

void Mv_init(TarvoEnv_ptr env);
void Mv_quit(TarvoEnv_ptr env);
void Mv_reset(TarvoEnv_ptr env);
