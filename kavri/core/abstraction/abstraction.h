// The abstraction package: start and stop, the options that choose and tune
// a back end, the configuration request and report, the precision of the
// abstraction (predicates and mirrors) and its file, the small operations
// every back end shares, and the dispatch to the four back ends (BDD
// images, SMT all-SAT or quantifier elimination, hybrid BDD/SMT, and
// structural quantifier elimination).
#pragma once

#include <cstdint>
#include <cstdio>

#include "kavri/core/qe/qe.h"

// Declares what callers and back ends of the abstraction share. Settings travel as an
// AbstractionOpts record, filled from an environment or its options handler and passed by value to
// a dispatch function together with the two environments, the predicate map and the mirror list.
// Each back end takes just its own part of that record and returns a machine, a BDD or an
// expression. The shared operations cover the steps between: committing layers, collecting
// variables, rewriting expressions and building a machine from BDDs.
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct BiMap_TAG* BiMap_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct ClusterList_TAG* ClusterList_ptr;
// Both list types are pointers to the same struct, so the compiler does not notice when a justice
// and a compassion list are swapped in a call to abstraction_bddfsm_from_bdd.
typedef struct FairnessList_TAG* JusticeList_ptr;
typedef struct FairnessList_TAG* CompassionList_ptr;

// Not interchangeable with AbsType, which numbers things differently: the BDD engine is 1 here but
// 2 there, the structural one 3 here but 4 there. There are also five types for four engines, so a
// conversion needs a mapping and not a cast.
enum AbstractionEngine : int32_t {
  ABSTRACTION_ENGINE_TRUX = 0,
  ABSTRACTION_ENGINE_BDD = 1,
  ABSTRACTION_ENGINE_HYBRID = 2,
  ABSTRACTION_ENGINE_STRUCTURAL = 3,
};

// The option record of one abstraction request (passed by value).
struct AbstractionOpts {
  // Selects the back end; the records below sit side by side, not in a union, so settings for the
  // other engines survive a change of this field.
  int32_t engine;  // AbstractionEngine
  QeTruxOptions smt;
  // The BDD back end takes this value as an unnamed parameter and ignores it.
  uint64_t bdd;    // always 0
  QeHybridOptions hybrid;
  QeStructuralOptions structural;
};

// A configuration request; -1 leaves a setting alone.
struct AbsConfigOpts {
  // Zero is a real value, ABS_TYPE_TRUX, so a zero-filled request is not an empty one: every field
  // to be left alone needs an explicit -1. This is also why the on/off settings are integers and
  // not bool.
  int32_t type;  // AbsType
  int32_t dagostino;
  int32_t threshold;
  int32_t backjumping;
  int32_t output_bdd;
  int32_t output_sexp;
  int32_t output_boolsexp;
};

// Abstraction types: an engine together with its input machine.
enum AbsType : int32_t { ABS_TYPE_TRUX = 0, ABS_TYPE_BOOL = 1, ABS_TYPE_BDD = 2, ABS_TYPE_BDDARRAY = 3,
                         ABS_TYPE_STRUCTURAL = 4 };
enum AbsOutput : int32_t { ABS_OUTPUT_NONE = 0, ABS_OUTPUT_SEXP = 1, ABS_OUTPUT_BOOLSEXP = 2, ABS_OUTPUT_BDD = 3 };

#define ABSTRACTION_ENGINE_OPT "abstraction.engine"
#define ABSTRACTION_USE_EXPR_AS_PRED_NAME "abstraction_use_expression_as_predicate_name"
#define ABSTRACTION_TIMER_MAKE "abstraction_timer_make"
#define ABSTRACTION_TRUX_MTIMER_INIT_CUBES "abstraction_trux_mtimer_init_cubes"
#define ABSTRACTION_TRUX_MTIMER_TRANS_CUBES "abstraction_trux_mtimer_trans_cubes"
#define ABSTRACTION_HYBRID_BA2BDD "abstraction_hybrid_ba2bdd"
#define ABSTRACTION_HYBRID_QE "abstraction_hybrid_qe"
#define ABSTRACTION_HYBRID_INPUT_ORDER_FILE "abstraction.hybrid.inputorderfile"
#define ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE "abstraction.hybrid.outputorderfile"

/* Packages. */
void AbsBmc_init(TarvoEnv_ptr env);
void AbsBmc_quit(TarvoEnv_ptr env);
void Abstraction_init(TarvoEnv_ptr env);
void Abstraction_quit(TarvoEnv_ptr env);
void abstraction_init_opts(OptsHandler_ptr opts);
void abstraction_quit_opts(OptsHandler_ptr opts);

/* Option records. */
AbstractionOpts Abstraction_get_default(TarvoEnv_ptr env);
AbstractionOpts Abstraction_get_opts(OptsHandler_ptr opts);
// Takes the record by value and returns another, so the caller has to use the result; its own
// record stays as it was.
AbstractionOpts Abstraction_read_opts(AbstractionOpts opts, int type, bool dagostino, bool threshold,
                                      int threshold_value, bool backjumping);
// The readers come in pairs for each back end, one starting from the environment and one from an
// options handler, and their result types match the fields of AbstractionOpts.
QeTruxOptions Abstraction_Trux_get_default(TarvoEnv_ptr env);
QeTruxOptions Abstraction_Trux_get_opts(OptsHandler_ptr opts);
uint64_t Abstraction_Bdd_get_default(TarvoEnv_ptr env);
uint64_t Abstraction_Bdd_get_opts(OptsHandler_ptr opts);
QeHybridOptions Abstraction_Hybrid_get_default(TarvoEnv_ptr env);
QeHybridOptions Abstraction_Hybrid_get_opts(OptsHandler_ptr opts);
QeStructuralOptions Abstraction_Structural_get_default(TarvoEnv_ptr env);
QeStructuralOptions Abstraction_Structural_get_opts(OptsHandler_ptr opts);

/* Configuration. */
void AbsConfigOpts_invalidate(AbsConfigOpts* request);
// The request is read through a pointer to const, so one record can be used for several
// environments.
int Abstraction_configure(TarvoEnv_ptr env, const AbsConfigOpts* request);
int Abstraction_print_config(TarvoEnv_ptr env);
int AbsType_str_to_enum(const char* text);
const char* AbsType_enum_to_str(int type);
int AbsOutput_str_to_enum(const char* text);
const char* AbsOutput_enum_to_str(int output);

/* Benchmark reports. */
void Abstraction_print_benchmark(TarvoEnv_ptr env, FILE* file);
void Abstraction_Trux_print_benchmark(TarvoEnv_ptr env, FILE* file);
void Abstraction_Hybrid_print_benchmark(TarvoEnv_ptr env, FILE* file);

/* Precision. */
int Abstraction_compute_precision(TarvoEnv_ptr env, bool all, int pred_index, int mirror_index);
int Abstraction_print_precision(TarvoEnv_ptr env);
int write_precision_to_file(TarvoEnv_ptr env, const char* path);
int read_precision_from_file(TarvoEnv_ptr env, const char* path);

/* Shared operations. */
void abstraction_commit_layer_class(SymbTable_ptr st, const char* class_name, BaseEnc_ptr enc);
// Layers leave the encoders in the reverse of the order in which they joined. The BDD back end
// does this with its own temporary layer: committed to the Boolean encoder and then the BDD
// encoder, removed from the BDD encoder first.
void abstraction_remove_layer_class(SymbTable_ptr st, const char* class_name, BaseEnc_ptr enc);
void abstraction_add_layers_of_class_to_class(SymbTable_ptr st, const char* from, const char* to);
void abstraction_add_bool_layers_of_class_to_class(SymbTable_ptr st, const char* from, const char* to);
// Takes the two class names in the same order as the adding call, so the same pair serves for
// both.
void abstraction_remove_layers_of_class_from_class(SymbTable_ptr st, const char* from, const char* to);
void abstraction_remove_bool_layers_of_class_from_class(SymbTable_ptr st, const char* from, const char* to);
// The caller keeps its BDDs; the machine holds its own references.
BddFsm_ptr abstraction_bddfsm_from_bdd(TarvoEnv_ptr env, bdd_handle init, bdd_handle trans,
                                       JusticeList_ptr justice, CompassionList_ptr compassion);
// The caller destroys the list. The BDD back end calls this before it adds its temporary layer;
// taken later, the list would hold the predicate variables too, and they would be quantified away
// with the concrete ones.
NodeList_ptr abstraction_get_vars_of_bddenc(BddEnc_ptr enc);
Set_t abstraction_get_vars_of_expr(TarvoEnv_ptr env, node_ptr expr);
node_ptr abstraction_make_next(TarvoEnv_ptr env, node_ptr expr);
node_ptr abstraction_remove_smallinit(TarvoEnv_ptr env, node_ptr expr);
// Assignments as formulas (next(v) := e as set membership or equality),
// init() markers removed.
node_ptr abstraction_expr_to_wff(TarvoEnv_ptr env, node_ptr expr);
// A BDD of `src`'s BDD encoding as a BDD of `dst`'s, through its expression.
bdd_handle abstraction_port_bdd(TarvoEnv_ptr src, TarvoEnv_ptr dst, bdd_handle f);

/* Dispatch (results belong to the caller). */
BddFsm_ptr Abstraction_overapprox_bddfsm_from_sexpfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                      BiMap_ptr predicates, NodeList_ptr mirrors,
                                                      SexpFsm_ptr fsm, AbstractionOpts opts);
// Of the back ends declared below, only the BDD one starts from a BDD machine; the other three
// read the sexp machine.
BddFsm_ptr Abstraction_overapprox_bddfsm_from_bddfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                     BiMap_ptr predicates, NodeList_ptr mirrors,
                                                     BddFsm_ptr fsm, AbstractionOpts opts);
// Predicates come as a map because each has a new variable in the abstract environment. Mirrors
// need only a list, since the counterpart of a mirror is the same node ported across.
node_ptr Abstraction_overapprox_expr_from_expr(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                               BiMap_ptr predicates, NodeList_ptr mirrors, node_ptr expr,
                                               AbstractionOpts opts);

/* Back ends. */
BddFsm_ptr Abstraction_Bdd_bddfsm_from_bddfsm(uint64_t opts, TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                              BiMap_ptr predicates, NodeList_ptr mirrors, BddFsm_ptr fsm);
// Adds the equivalences to a copy of the clusters, quantifies the concrete variables that are not
// mirrored and returns a BDD of the abstract environment. With x > 2 tracked as a, the cluster x =
// 3 becomes a. Equivalences of input predicates count here like the others, since no transition is
// involved.
bdd_handle Abstraction_Bdd_bdd_from_clusterlist(uint64_t opts, TarvoEnv_ptr concrete_env,
                                                TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                NodeList_ptr mirrors, ClusterList_ptr clusters);
BddFsm_ptr Abstraction_Trux_overapprox_bddfsm_from_sexpfsm(QeTruxOptions opts, TarvoEnv_ptr concrete_env,
                                                           TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                           NodeList_ptr mirrors, SexpFsm_ptr fsm);
// Returns an expression, whereas the BDD counterpart above returns a BDD handle that has to be
// freed.
node_ptr Abstraction_Trux_expr_from_expr(QeTruxOptions opts, TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                         BiMap_ptr predicates, NodeList_ptr mirrors, node_ptr expr);
BddFsm_ptr Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(QeHybridOptions opts, TarvoEnv_ptr concrete_env,
                                                             TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                             NodeList_ptr mirrors, SexpFsm_ptr fsm);
// Takes its options last, while the other back ends take theirs first.
BddFsm_ptr Abstraction_Structural_overapprox_bddfsm_from_sexpfsm(TarvoEnv_ptr concrete_env,
                                                                 TarvoEnv_ptr abstract_env, BiMap_ptr predicates,
                                                                 NodeList_ptr mirrors, SexpFsm_ptr fsm,
                                                                 QeStructuralOptions opts);
