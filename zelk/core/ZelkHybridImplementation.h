// Leaf implementations in hybrid time: a model in the hybrid language
// (continuous variables, flows, processes) checked against the contracts of
// its component read as HRELTL formulas. The model is compiled in an
// environment of its own and translated hybrid -> discrete (global time,
// with the time variable for the k-zeno check) -> synchronous ->
// monolithic; each contract is checked through the HRELTL model-checking
// wrapper over that chain, and its counterexample comes back as a trace
// of the caller's environment over the model's variables and the step
// lengths.
#pragma once

#include <string>

#include "zelk/core/ZelkImplementationIndex.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;

// A hybrid model may name the value that the derivative of a variable takes
// at discrete steps (which the flows bind but do not fix), and event clocks
// (variables held to their meanings): the defines
// <prefix>k := the variable and <prefix>k_value := a variable holding that
// value there, for k = 0, 1, ... The contracts checked on the model then
// read that value at discrete steps, as the model's own constraints do.
#define ZELK_HYBRID_RATE_PREFIX "__derivative_"
// Likewise an event clock: <prefix>k := the event formula, <prefix>k_value :=
// the clock (below 0 where it is undefined), for the clocks time_until and
// time_since of that formula.
#define ZELK_HYBRID_UNTIL_PREFIX "__time_until_"
#define ZELK_HYBRID_SINCE_PREFIX "__time_since_"

// The hybrid-language model in `file` read and compiled in `env` (its own
// specifications left out: they are not what is checked); 0, else the
// failing step's code.
int ZelkImplementation_compile_flatten_lumo_model(TarvoEnv_ptr env, const char* file);
// The translation of the model compiled in `env`: hybrid -> discrete (with
// the time variable for the k-zeno and the automatic choice) ->
// synchronous -> monolithic; 0, else the failing step's code.
int ZelkImplementation_build_lumo_model(TarvoEnv_ptr env, const char* file, int algorithm);

// Whether the hybrid-language model in `file` declares continuous
// variables. A model that cannot be read or compiled answers true, so that
// the hybrid check reports what is wrong with it.
bool ZelkImplementation_lumo_has_continuous(TarvoEnv_ptr env, const char* file);

// Whether the hybrid-language model in `file` reads back: read and compiled
// in an environment of its own. When it does not, `messages` gets the
// reader's messages, naming the file `shown_as` (the file the model is meant
// for) in place of `file`.
bool ZelkImplementation_lumo_reads_back(TarvoEnv_ptr env, const char* file, const char* shown_as,
                                        std::string* messages);

// Reads and compiles the hybrid-language model in `file` in an environment
// of its own and checks it against the component's interface; a model that
// cannot be read or does not match ends through the error manager after
// its messages.
void ZelkImplementation_check_lumo_interface(ZelkComponent_ptr component, const char* file);

// The hybrid-language implementation of a leaf check, worked on in an
// environment of its own and kept in `env` from its read to its release
// (the leaf checks of ZelkImplementation.h drive these in hybrid time).
// Reads and compiles the model in `file`; 0, else 1 after a message.
int ZelkImplementation_open_lumo_model(TarvoEnv_ptr env, const char* file);
// Whether `env` holds such a model.
bool ZelkImplementation_has_lumo_model(TarvoEnv_ptr env);
// Releases the model of `env`, if any.
void ZelkImplementation_release_lumo_model(TarvoEnv_ptr env);
// Matches the model against the component's interface through the
// hierarchy a hybrid compiler builds on its parse tree; a mismatch ends
// through the error manager after its messages.
void ZelkImplementation_check_lumo_compatibility(ZelkComponent_ptr component);
// Translates the model for `algorithm` (ZelkImplementation_build_lumo_model
// in its environment); 0, else 1.
int ZelkImplementation_build_lumo_hybrid(TarvoEnv_ptr env, int algorithm);
// The monolithic machine of the translation, or null before it.
SexpFsm_ptr ZelkImplementation_lumo_sexp_fsm(TarvoEnv_ptr env);
// Reads the contract's normalised guarantee on the model's names, for the
// next run; an unreadable rate ends through the error manager.
void ZelkImplementation_read_lumo_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract);
// Checks the contract read last through the HRELTL wrapper with `engine`
// (DRAVIN_HRELTL_WRAP_BMC or _KZENO) up to `bound` (the BMC length option
// when negative), and gives `prop` its verdict and, when counterexamples
// are on, its trace ported into `env`; false when the engine failed.
bool ZelkImplementation_run_lumo_hybrid(TarvoEnv_ptr env, Prop_ptr prop, int engine, int bound);
// After the verdict of a contract is reported: the warning of an undecided
// verdict over abstracted flows, and the count of verdicts.
void ZelkImplementation_lumo_contract_checked(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                              ZelkContract_ptr contract, Prop_ptr prop);
// After the k-zeno checks of a component with no violation: whether the
// model has no run on which time diverges; the warning that says so, once
// the result is written.
void ZelkImplementation_probe_lumo_divergence(TarvoEnv_ptr env);
void ZelkImplementation_warn_lumo_vacuity(TarvoEnv_ptr env);

// Writes the implementation template of a leaf component in the hybrid
// model language: main declares the discrete input ports as variables
// (they change at discrete steps) and one process of a module named after
// the component (the process too, unless a port has that name), which takes them as parameters and declares
// the outputs and the continuous inputs (main declares no continuous
// variables); main shows those through defines. With `contracts` the
// contracts' normalised guarantees follow as comments. Returns 0, or 1
// when the file cannot be written.
#include <cstdio>
int ZelkImplementation_write_lumo_template(ZelkComponent_ptr component, bool contracts, FILE* out);
