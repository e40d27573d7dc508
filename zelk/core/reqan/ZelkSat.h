// Satisfiability of a temporal formula over a contract problem model: the
// component's refinement problem, the whole architecture or the
// component's interface, built as a module hierarchy, flattened, and asked
// as a consistency question of the requirements-analysis front with the
// engine chosen by the algorithm code.
#pragma once

#include "dravin/core/reqan/ReqanEngine.h"
#include "tarvo/core/utils/node.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct ReqanProxy_TAG* ReqanProxy_ptr;

enum ZelkSatProblemKind {
  ZELK_SAT_REFINEMENT_PROBLEM = 11,
  ZELK_SAT_ARCHITECTURE_PROBLEM = 12,
  ZELK_SAT_INTERFACE_PROBLEM = 13,
};

// Builds the module hierarchy of a problem of `kind` for the component:
// false when building it failed (its errors reported), else `hrc` is the
// hierarchy and `network` whether it is a hybrid network whose main is the
// component itself. The model builder reads implementations and stands
// above this check: it is handed over when the zelk package starts
// (ZelkPkg_Init).
typedef bool (*ZelkSatProblemBuilder)(ZelkSpec_ptr spec, ZelkComponent_ptr component, int kind, HrcNode_ptr* hrc,
                                      bool* network);
void ZelkSat_set_problem_builder(ZelkSatProblemBuilder builder);

// The algorithm codes (ZELK_ALG_*) and what each engine takes are the
// engine table's (dravin/core/reqan/ReqanEngine.h).

// The answers of a satisfiability check.
enum ZelkSatVerdict {
  ZELK_SAT_NO_MODEL_UP_TO_BOUND = 2,
  ZELK_SAT_MODEL = 3,  // its witness is the newest trace of the trace manager
  ZELK_SAT_NO_MODEL = 4,
};

// A ZelkSatVerdict. Engine failures and engines that are not available
// leave through the error manager with status 1.
int ZelkSat_check_satisfiability(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int algorithm,
                                 int kind);
// Limits of the engines for checks that must end, whatever their answer:
// the SMT IC3 engine stops after `max_frames` frames and its k-liveness and
// bounded search for lassos at `max_k` (0: no limit). The other engines
// are bounded already (BMC and k-zeno by bmc_length) or complete (BDD).
struct ZelkSatLimits {
  int max_frames;
  int max_k;
};
// The same check under limits: a check that reaches one answers 2, as one
// without a model up to the bound (never 3 or 4).
int ZelkSat_check_satisfiability_limited(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula,
                                         int algorithm, int kind, const ZelkSatLimits& limits);
// Whether the problem of `kind` and `formula` compiles: its module
// hierarchy is built and flattened and the formula flattened in it, as
// ZelkSat_check_satisfiability would before running an engine. Errors are
// caught (their messages printed as usual); no engine runs.
bool ZelkSat_problem_compiles(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int kind);
// Refuses (through the error manager, with a message) an engine that this
// version does not have for the specification's time model.
// The engine an algorithm code stands for: the automatic choice is the
// specification's default, with SMT bounded model checking in place of the
// SMT IC3 engine that this version lacks.
int ZelkSat_resolve_algorithm(ZelkSpec_ptr spec, int algorithm);

// In hybrid time, the warning that says why a consistency, possibility or
// entailment check can end without an answer (nothing in other domains).
void ZelkSat_warn_undecided(TarvoEnv_ptr env);
void ZelkSat_check_engine_available(ZelkSpec_ptr spec, int algorithm);

// The options a check of one obligation runs under, set on construction and
// put back by restore(): an obligation whose product has no initial state is
// simply unsatisfiable (the "fsm_init_empty" error tag is off), and a verdict
// with a witness needs its trace (counter-examples are on).
class ZelkSatCheckSettings {
 public:
  explicit ZelkSatCheckSettings(TarvoEnv_ptr env);
  void restore();

 private:
  TarvoEnv_ptr env_;
  bool tag_was_on_;
  bool had_cex_;
  int saved_plugin_;
};
// Resets and destroys the proxy (when there is one), and the flat problem
// (when there is one) unless the proxy took it over.
void ZelkSat_release_problem(ReqanProxy_ptr proxy, FlatHierarchy_ptr fh);
// Keeps a check's symbol table as long as the environment: its traces keep
// pointing into it. The contract package's quit releases them
// (ZelkSat_release_kept_tables).
void ZelkSat_keep_table(TarvoEnv_ptr env, SymbTable_ptr st);
void ZelkSat_release_kept_tables(TarvoEnv_ptr env);
