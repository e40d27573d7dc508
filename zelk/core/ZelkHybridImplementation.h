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

// Checks the contract (every contract of the component when null) on the
// model in `file`: the k-zeno check for the algorithm codes 4 (automatic),
// 5 (IC3) and 7 (k-zeno), SMT bounded model checking up to `bound` for 0;
// BDDs are refused. Reports through an implementation-check dumper on
// `manager`; counterexamples are kept as traces of the component with the
// implementation check category. Failures end through the error manager.
void ZelkImplementation_check_lumo_hybrid(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                          const char* file, int algorithm, int bound, ZelkOutputMgr_ptr manager);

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
