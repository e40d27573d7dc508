// The requirements-analysis front: one entry point for every consistency,
// possibility, assertion and parameter-region check, over one problem of
// one time model. The proxy installs the problem in the environment for
// the engine family asked for, routes each check to the engine its type
// and algorithm select, and puts the environment back afterwards.
//
//   ReqanProxy_create ──> set_up(layer) ──> checks ... ──> reset ──> destroy
//        flags 1          flags |= 2|layer                 (environment as
//                                                           before set-up)
//
// While set up, the symbol table, flat hierarchy, FSM builder, encodings
// and machines under the environment's keys are the proxy's; what the
// caller had there is put aside and comes back at the reset. The reset also
// restarts the decision-diagram package (when no BDD of the caller was put
// aside): properties returned by checks must be destroyed before it.
//
// A discrete or timed problem is a FlatHierarchy, owned by the proxy from
// the first set-up on: the reset destroys it (and the language reads null
// afterwards), so the caller destroys it only if the proxy was never set
// up. A hybrid problem is an HrcNode, never owned.
// Discrete problems run on the BDD (layer 16), SAT (layer 8) and SMT
// bounded (layer 4) engines. Timed problems (layer 4 only) are decided by
// SMT bounded model checking of their discrete translation, invariant
// questions only; the timed IC3 and k-zeno engines and the hybrid ones are
// not part of this version and are reported as not available through the
// error manager.
#pragma once

#include <cstdio>

#include "dravin/core/reqan/ReqanEngine.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
struct node;
typedef struct node* node_ptr;
struct PrenvoZenoOpts;

typedef struct ReqanProxy_TAG* ReqanProxy_ptr;

enum ReqanProxyType {
  REQAN_PROXY_DISCRETE = 2,
  REQAN_PROXY_HYBRID = 3,
  REQAN_PROXY_TIMED = 4,
};

enum ReqanProxyLanguage {
  REQAN_LANGUAGE_DEFAULT = 2,
  REQAN_LANGUAGE_HRELTL = 3,
  REQAN_LANGUAGE_SMT_LTL = 4,
  REQAN_LANGUAGE_LTL = 5,
};

// Set-up layers, also the bits of the layer flags (1: created, 2: base
// set-up done).
enum {
  REQAN_PROXY_LAYER_CREATED = 1,
  REQAN_PROXY_LAYER_BASE = 2,
  REQAN_PROXY_LAYER_SMT = 4,
  REQAN_PROXY_LAYER_SAT = 8,
  REQAN_PROXY_LAYER_BDD = 16,
};

ReqanProxy_ptr ReqanProxy_create(TarvoEnv_ptr env, void* language, int type, int fragment, bool empty_fsm);
void ReqanProxy_destroy(ReqanProxy_ptr self);

// 0 on success; a layer already set up is not built again. Hybrid proxies
// report that their engine is not available; a timed proxy sets up the SMT
// layer only, over the discrete translation of its model.
int ReqanProxy_set_up(ReqanProxy_ptr self, int layer);
// Undoes the set-up of the environment; returns 0. The proxy can be set up
// again afterwards (a second reset does nothing). A flat problem that was
// set up once (layer flag 2) belongs to the proxy and is destroyed with it.
int ReqanProxy_reset(ReqanProxy_ptr self);

// Each returns the property given to the engine (the caller's): True means
// inconsistent / impossible / entailed, False consistent / possible / not
// entailed with a trace, Unchecked undecided within the bound.
Prop_ptr ReqanProxy_check_consistency(ReqanProxy_ptr self, Set_t formulas, int algorithm,
                                      const PrenvoZenoOpts* kzeno_opts);
Prop_ptr ReqanProxy_check_possibility(ReqanProxy_ptr self, Set_t formulas, Prop_ptr possibility, int algorithm,
                                      const PrenvoZenoOpts* kzeno_opts);
Prop_ptr ReqanProxy_check_assertion(ReqanProxy_ptr self, Set_t formulas, Prop_ptr assertion, int algorithm,
                                    const PrenvoZenoOpts* kzeno_opts);
// Limits of the SMT IC3 engine for the discrete checks that follow: at most
// `max_frames` frames, and k-liveness and the bounded search for lassos up
// to `max_k`; 0 is no limit (the default). A check that reaches a limit
// ends Unchecked.
void ReqanProxy_set_ic3_limits(ReqanProxy_ptr self, int max_frames, int max_k);
// The parameter region of the formulas; null (after a message on the
// output stream) for requests that are not served.
node_ptr ReqanProxy_get_param_region(ReqanProxy_ptr self, Set_t formulas, Olist_ptr params, int algorithm);

SymbTable_ptr ReqanProxy_get_symb_table(const ReqanProxy_ptr self);
void* ReqanProxy_get_language(const ReqanProxy_ptr self);
bool ReqanProxy_is_empty_fsm(const ReqanProxy_ptr self);
int ReqanProxy_get_type(const ReqanProxy_ptr self);
int ReqanProxy_get_layers(const ReqanProxy_ptr self);

void ReqanProxy_print(const ReqanProxy_ptr self, FILE* out);
const char* ReqanProxyAlg_to_string(int algorithm);
