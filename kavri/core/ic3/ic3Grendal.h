// The AIG IC3 bridge: an invariant or LTL property of a finite-state model
// is converted into an and-inverter graph (Smv2Aig), checked by the AIG
// engine library (grendal) and a counterexample is turned back into a
// trace over the model's variables. The portfolio variant hands the graph
// to an external executable instead (see ic3Portfolio.h).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct Smv2Aig_TAG* Smv2Aig_ptr;
typedef struct grendal_state* grendal_t;

// The option record of the bridge (see the two fill functions for the
// defaults of invariant and LTL checks).
struct Ic3GrendalOpts {
  bool counterexample;
  int simplification;
  bool generalisation_tweak;
  int single_trans_solver;
  int unroll;
  int verbosity;
  bool liveness;
  bool aic3;
  bool klive_bmc;
  bool live_extract;
  int live_extract_max;
  int klive_max;
  bool l2s;
  const char* algorithm;
  int max_depth;
};

void Ic3_grendal_opts_init_invar(Ic3GrendalOpts* opts, TarvoEnv_ptr env);
void Ic3_grendal_opts_init_ltl(Ic3GrendalOpts* opts, TarvoEnv_ptr env);

// Hooks: the set-up hook runs after the library handle is created and
// before the graph is loaded; the result hook replaces the bridge's own
// handling of the prover's result.
typedef void (*Ic3GrendalSetupHook)(Smv2Aig_ptr conv, grendal_t* handle, int unused, void* data);
typedef void (*Ic3GrendalResultHook)(Smv2Aig_ptr conv, grendal_t* handle, int result, void* data, int result2);

// The counterexample trace when one was built and registered, else null;
// the verdict is in the property's status.
Trace_ptr Ic3_aiger_check_invar_property_lib_extended(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts,
                                                     BddEnc_ptr enc, Ic3GrendalSetupHook setup, void* setup_data,
                                                     Ic3GrendalResultHook result, void* result_data);
Trace_ptr Ic3_aiger_check_invar_property_lib(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc);
Trace_ptr Ic3_aiger_check_ltl_property_lib(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc);

// Check each Unchecked property of the list (an Olist of Prop_ptr); 0.
int Ic3_aiger_check_invar_properties_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc);
int Ic3_aiger_check_ltl_properties_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc);
// Invariants directly; LTL properties through the property rewriter (with
// `use_rewriter`) or the safety-LTL translation; others are skipped.
int Ic3_check_properties_as_invar_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc,
                                      bool use_rewriter);

int Ic3_aiger_check_invar_properties_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts,
                                               BddEnc_ptr enc);
int Ic3_aiger_check_ltl_properties_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc);
int Ic3_check_properties_as_invar_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc,
                                            bool use_rewriter);

// The trace of an AIG witness (steps ended by 0, the witness by two 0s; a
// liveness witness starts with its loop step), registered by the caller.
Trace_ptr ic3_aiger_create_trace(TarvoEnv_ptr env, const int* witness, const Ic3GrendalOpts* opts, bool reencoded,
                                 Smv2Aig_ptr conv);
