// Model translations and the untiming translator.
//
// TranslateBase owns a source flat model and produces the destination model
// lazily: the first TranslateBase_get_dst_model (or TranslateBase_translate)
// runs the translation once, whether or not it produces a model.
//   created --translate (once)--> translated --destroy
//
// TranslateUntime turns a timed model (clocks, `time`, URGENT constraints,
// timed next/previous operators, time domain discrete or continuous) into an
// ordinary discrete model in an environment of its own (the discrete
// environment), over which the SMT engines run. A run of the timed model is
// a sequence of states, each a time point (__iota) or an open interval of
// elapsing time, linked by discrete transitions (no time passes) and timed
// transitions (time and the clocks advance by __delta > 0). The discrete
// model is built in the discrete environment's own symbol table (the
// source's layers, clocks retyped) and a flat hierarchy of the translated
// constraints; properties are translated into expressions of that
// environment, and counterexamples come back as timed traces of the source
// model.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

typedef struct node* node_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct TranslateBase_TAG* TranslateBase_ptr;
typedef struct TranslateUntime_TAG* TranslateUntime_ptr;
typedef struct TimedTrace_TAG* TimedTrace_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

struct TranslateBase_TAG : EnvObject_TAG {
  FlatHierarchy_ptr src;
  FlatHierarchy_ptr dst;  // null until translated (and when nothing resulted)
  bool translated;
  void (*translate)(TranslateBase_ptr self);
  Prop_ptr (*trans_prop)(TranslateBase_ptr self, Prop_ptr prop, SymbLayer_ptr layer);
  Trace_ptr (*trans_trace)(TranslateBase_ptr self, Trace_ptr trace);
  FlatHierarchy_ptr (*get_dst_model)(TranslateBase_ptr self);
  FlatHierarchy_ptr (*get_src_model)(TranslateBase_ptr self);
};

TranslateBase_ptr TranslateBase_create(TarvoEnv_ptr env, FlatHierarchy_ptr src);
void TranslateBase_destroy(TranslateBase_ptr self);
void TranslateBase_translate(TranslateBase_ptr self);
FlatHierarchy_ptr TranslateBase_get_src_model(TranslateBase_ptr self);
FlatHierarchy_ptr TranslateBase_get_dst_model(TranslateBase_ptr self);
Prop_ptr TranslateBase_trans_property(TranslateBase_ptr self, Prop_ptr prop, SymbLayer_ptr layer);
Trace_ptr TranslateBase_trans_trace(TranslateBase_ptr self, Trace_ptr trace);
void kavri_translate_base_init(TranslateBase_ptr self, TarvoEnv_ptr env, FlatHierarchy_ptr src);
void kavri_translate_base_deinit(TranslateBase_ptr self);

// Which children of a node the translator's walkers visit (the base walker's
// table, with the extended language's problem and pattern nodes added).
int translate_untime_children_code(node_ptr n);

TranslateUntime_ptr TranslateUntime_create(TarvoEnv_ptr env, FlatHierarchy_ptr src);
void TranslateUntime_destroy(TranslateUntime_ptr self);
// The discrete environment (its model exists once translated).
TarvoEnv_ptr translate_untime_get_disc_env(TranslateUntime_ptr self);
// The translator that owns the discrete environment `disc`; null for any
// other environment.
TranslateUntime_ptr TranslateUntime_of_disc_env(TarvoEnv_ptr disc);
// The generated symbols, as nodes of the discrete environment.
node_ptr kavri_translate_untime_get_time_var(TranslateUntime_ptr self);
node_ptr kavri_translate_untime_get_delta_var(TranslateUntime_ptr self);
node_ptr kavri_translate_untime_get_is_timed_var(TranslateUntime_ptr self);
node_ptr kavri_translate_untime_get_iota_var(TranslateUntime_ptr self);
// The diverging map of the discrete model's constraints (clocks and time to
// their thresholds, nodes of the discrete environment); null before the
// translation.
typedef struct st_table* hash_ptr;
hash_ptr TranslateUntime_get_diverging_map(TranslateUntime_ptr self);
// The discrete model in the model language: the declarations of its
// table by kind, then its INIT, INVAR, TRANS and fairness (empty before the
// translation).
const char* TranslateUntime_get_model_text(TranslateUntime_ptr self);
// Translates an expression of the source model into a source-environment
// expression over the discrete model's names; null (after a message on
// `err` when given) when it needs monitor variables or compares `time`.
node_ptr TranslateUntime_trans_expression(TranslateUntime_ptr self, node_ptr expr, SymbLayer_ptr layer, FILE* err);
// A parameter-synthesis problem (PSYNTH_PROB) and a knowledge-LTL problem
// (KLTL_PROB) of the source model as problems over the discrete model's
// names, their LTL formula translated as an LTL property (premise of
// faithful runs included); null for null.
node_ptr TranslateUntime_trans_psynth(TranslateUntime_ptr self, node_ptr problem, SymbLayer_ptr layer);
node_ptr TranslateUntime_trans_kltlproblem(TranslateUntime_ptr self, node_ptr problem, SymbLayer_ptr layer);
// The property patterns (a list of DEFINE_PROPERTY) of the source model
// over the discrete model's names; null as TranslateUntime_trans_expression.
node_ptr TranslateUntime_trans_prop_pattern(TranslateUntime_ptr self, node_ptr patterns, SymbLayer_ptr layer,
                                            FILE* err);
// The translated property as text of the discrete model: an LTL formula
// for an LTL property and for an invariant that reads time monitors (the
// invariant at every time point of the faithful runs), else an invariant.
char* TranslateUntime_property_text(TranslateUntime_ptr self, Prop_ptr prop);
// Whether that text is an LTL formula.
bool TranslateUntime_property_is_ltl(TranslateUntime_ptr self, Prop_ptr prop);
// The infinite trace of a discrete lasso (of the discrete environment): the
// prefix as it is, and in the loop every diverging symbol (the list's, and
// time) as the relation v + __delta of its step. `diverging` is the
// caller's and may grow.
typedef struct InfiniteTrace_TAG* InfiniteTrace_ptr;
InfiniteTrace_ptr kavri_translate_untime_build_infinite_trace(TranslateUntime_ptr self, Trace_ptr trace,
                                                              NodeList_ptr diverging);
// A discrete trace (of the discrete environment) as a timed trace of the
// source model; the caller owns it.
TimedTrace_ptr kavri_translate_untime_trace(TranslateUntime_ptr self, Trace_ptr trace);
// Runs `body` with the discrete environment's compile status and parser
// state current, and restores the caller's afterwards (also on an error).
void TranslateUntime_in_disc_env(TranslateUntime_ptr self, void (*body)(void* arg), void* arg);

// The discrete trace of a timed trace over the discrete model, with time,
// __iota and __delta (the delta of the previous timed step) before the
// given symbols (the timed trace's own when null); inputs of steps entered
// by a time elapse (which the timed trace leaves out) get one value the
// solver picks. The caller owns it.
Trace_ptr TranslateUntime_discretize_trace(TranslateUntime_ptr self, TimedTrace_ptr trace, NodeList_ptr symbols);

typedef struct CompleteTraceExecutor_TAG* CompleteTraceExecutor_ptr;
// Replays timed traces of the translator's timed model on its discrete
// model with the SMT solver; the loop of a lasso is replayed for every
// number of turns at once. The executor holds the translator; once the
// translator is destroyed (TimePkg_clear_time) it finds no timed model.
CompleteTraceExecutor_ptr TimedCompleteTraceExecutor_create(TranslateUntime_ptr translator);
void TimedCompleteTraceExecutor_destroy(CompleteTraceExecutor_ptr self);
// Completes timed traces with missing values on the translator's discrete
// model (loops for every number of turns); with `restart` the completion
// restarts from every complete state. Registered as "timed" and "timed_r".
typedef struct PartialTraceExecutor_TAG* PartialTraceExecutor_ptr;
PartialTraceExecutor_ptr TimedPartialTraceExecutor_create(TranslateUntime_ptr translator, bool restart);
void TimedPartialTraceExecutor_destroy(PartialTraceExecutor_ptr self);

// Simulates the timed model on its discrete model with the translator's
// simulator: a run of `steps` transitions between time points (discrete
// transitions and time elapses) from an initial state satisfying
// `constraint` (model text of the timed model, null for none), as the
// solver picks it, looking ahead for the longest run from that state.
// Answers the run as a new timed trace ("Timed Simulation") owned by the
// caller, or null when no initial state exists; `*reached` gets the number
// of transitions of the run (less than `steps` when every run from the
// state deadlocks earlier). The simulator's working trace is left as it
// was.
TimedTrace_ptr TranslateUntime_simulate(TranslateUntime_ptr self, const char* constraint, int steps, int* reached);

/* The timed package frame. */

// Writes the discrete model of the environment's translator to `out`, with
// the translated properties of the environment's property database when
// `with_props`; 0, or 1 when there is no translator or a property cannot be
// translated.
int TimePkg_write_untimed_model(TarvoEnv_ptr env, FILE* out, bool with_props);

#define ENV_TRANSLATE_UNTIME "env_translate_untime"

// Builds the environment's translator for its flat model, keeps it under
// "env_translate_untime" (replacing one stored before) and answers 0; 1 when
// the translation fails (no translator is left then).
int TimePkg_setup_time(TarvoEnv_ptr env);
// Removes and destroys the environment's translator, if any.
void TimePkg_clear_time(TarvoEnv_ptr env);
// Checks invariant properties (a list of Prop_ptr) of the timed model on the
// discrete model: SMT bounded model checking up to `bound` with `use_bmc`,
// otherwise SMT IC3 with at most `bound` frames (implicit abstraction with
// `abstraction`). Verdicts and counterexamples (timed traces registered in
// the environment's trace manager) go to the source properties. 0 when
// every check ran.
int TimePkg_check_invar_properties(TarvoEnv_ptr env, NodeList_ptr props, int bound, bool abstraction,
                                   bool use_bmc);
// The same with a given translator (whose source model is the one checked);
// the first form uses abstraction.
int TranslateUntime_check_invar_properties(TranslateUntime_ptr self, NodeList_ptr props, int bound, bool use_bmc);
int TranslateUntime_check_invar_properties_ext(TranslateUntime_ptr self, NodeList_ptr props, int bound,
                                               bool abstraction, bool use_bmc);
// Checks LTL properties of the timed model on the discrete model by the
// k-zeno check (only paths on which time diverges count): SMT IC3 with
// k-liveness up to `bound`, or bounded model checking up to `bound` with
// `use_bmc`. Each property's time-at monitors are declared for its own
// check only. Verdicts and counterexamples (timed traces, with a loop for
// a lasso, registered in the environment's trace manager) go to the source
// properties; a property the engine leaves undecided stays Unchecked. 0
// when every check ran.
int TimePkg_check_ltl_properties(TarvoEnv_ptr env, NodeList_ptr props, int bound, bool use_bmc);
int TranslateUntime_check_ltl_properties(TranslateUntime_ptr self, NodeList_ptr props, int bound, bool use_bmc);
