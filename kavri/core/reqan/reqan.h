// Requirements analysis: whether a set of requirements is consistent,
// whether a formula is possible under them and whether they entail an
// assertion. Each question becomes one property (status unchecked when
// built) that an engine verifies: the status is the verdict, the trace
// index the witness or counterexample.
//
//   consistency of R      not (r1 & r2 & ...)   False: consistent, witness
//   possibility of f      not (f & (r1 & ...))  False: possible, witness
//   assertion a           (r1 & ...) -> a       True: entailed, else a cex
//
// Requirement sets are `Set_t` of properties, never modified or freed here;
// every check returns a new property owned by the caller. With
// use_empty_fsm the property carries its own machines over the model's
// variables without INIT, INVAR or TRANS, so only the requirements
// constrain the paths.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;

// Engines that this version does not have take their option records and
// encoders through these opaque types.
typedef struct TruxEnc_TAG* TruxEnc_ptr;
struct Ic3TruxOpts;
struct PrenvoZenoOpts;

// SMT bounded model checking options of requirements analysis.
struct ReqanOptTrux {
  int loop;
  int bound;
  bool virtual_unrolling;
  bool completeness_check;
};

enum ReqanEngine {
  REQAN_ENGINE_INVALID = 0,
  REQAN_ENGINE_BDD = 1,
  REQAN_ENGINE_SAT = 2,
  REQAN_ENGINE_IC3 = 3,
  REQAN_ENGINE_TRUX = 4,
  REQAN_ENGINE_KZENO = 5,
};

/* Property builders (no engine run). */
Prop_ptr Reqan_get_conjunction(TarvoEnv_ptr env, Set_t requirements);
Prop_ptr Reqan_get_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula);
Prop_ptr Reqan_get_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion);

/* BDD model checking. */
Prop_ptr Reqan_check_consistency_bdd(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm);
Prop_ptr Reqan_check_possibility_bdd(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm);
Prop_ptr Reqan_check_assertion_bdd(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm);

/* SAT bounded model checking: LTL by SBMC over bounds 0..bound, invariants
   by the zig-zag algorithm. */
Prop_ptr Reqan_check_consistency_sbmc(TarvoEnv_ptr env, Set_t requirements, int bound, int loop, bool use_empty_fsm);
Prop_ptr Reqan_check_possibility_sbmc(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, int bound, int loop,
                                      bool use_empty_fsm);
Prop_ptr Reqan_check_assertion_sbmc(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, int bound, int loop,
                                    bool use_empty_fsm);

/* SMT bounded model checking: LTL over bounds 0..opts.bound with the
   loopback opts.loop, invariants by the zig-zag algorithm, through `enc` or,
   when it is null, an encoder made over the environment's BDD encoding.
   Compassion constraints are refused (the engine knows justice only). */
Prop_ptr Reqan_check_consistency_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, ReqanOptTrux opts,
                                      bool use_empty_fsm);
Prop_ptr Reqan_check_possibility_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr formula,
                                      ReqanOptTrux opts, bool use_empty_fsm);
Prop_ptr Reqan_check_assertion_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr assertion,
                                    ReqanOptTrux opts, bool use_empty_fsm);

/* SMT IC3: LTL through a tableau and the library's liveness engines,
   invariants by IC3; the verdict is printed (Ic3_print_verification_result).
   The encoder plays no part (the bridge makes its own); `opts` may be null
   for the defaults of the property's kind. Compassion constraints are
   refused. An error of the engine leaves the property Unchecked. */
Prop_ptr Reqan_check_consistency_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, bool use_empty_fsm,
                                         Ic3TruxOpts* opts);
Prop_ptr Reqan_check_possibility_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr formula,
                                         bool use_empty_fsm, Ic3TruxOpts* opts);
Prop_ptr Reqan_check_assertion_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr assertion,
                                       bool use_empty_fsm, Ic3TruxOpts* opts);

/* k-zeno: LTL requirements only (an invariant property is an internal
   error), checked over the paths on which the time variable of `opts`
   diverges; `opts` null means the defaults. The bound the check used is
   appended to `bound_out` when that is given. */
Prop_ptr Reqan_check_consistency_kzeno(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm, Olist_ptr bound_out,
                                       const PrenvoZenoOpts* opts);
Prop_ptr Reqan_check_possibility_kzeno(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm,
                                       Olist_ptr bound_out, const PrenvoZenoOpts* opts);
Prop_ptr Reqan_check_assertion_kzeno(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm,
                                     Olist_ptr bound_out, const PrenvoZenoOpts* opts);

/* Parameter regions: the valuations of the parameters (boolean frozen
   variables) under which the requirements hold, computed by parameter
   synthesis, by BMC with a completeness check (klive: exact, or null when
   completeness could not be shown) or by BMC up to the bound option
   (bmc). Over the SMT encoding with `use_smt`. */
node_ptr Reqan_get_param_region_klive(TarvoEnv_ptr env, Set_t requirements, Olist_ptr params, bool use_empty_fsm,
                                      bool use_smt);
node_ptr Reqan_get_param_region_bmc(TarvoEnv_ptr env, Set_t requirements, Olist_ptr params, bool use_empty_fsm,
                                    bool use_smt);
// Whether the fault-tree computations of other layers may take their cut
// sets from the two calls above (over the SMT encoding with `use_smt`):
// false in this version, whose fault-tree routes through parameter
// synthesis are not built; the calls themselves compute regions.
bool Reqan_param_region_is_available(bool use_smt);

/* Timed requirements: the property is built as for discrete requirements
   and checked on the discrete model of the environment's timed model (or,
   with `use_empty_fsm`, of an unconstrained one); invariants by SMT bounded
   model checking up to `bound` (`use_bmc`), otherwise by SMT IC3 with at
   most `bound` frames; LTL by the k-zeno check (only runs on which time
   diverges count), SMT IC3 with k-liveness or, with `use_bmc`, bounded
   model checking. A False verdict is printed with its timed
   counterexample. Each returns the new property, owned by the caller. */
Prop_ptr TimedReqan_check_consistency(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm, bool abstraction,
                                      bool use_bmc, int bound);
Prop_ptr TimedReqan_check_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm,
                                      bool abstraction, bool use_bmc, int bound);
Prop_ptr TimedReqan_check_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm,
                                    bool abstraction, bool use_bmc, int bound);

// Prints "Error: the <what> engine is not available in this version" on
// the error stream and leaves through the error manager with status 1.
[[noreturn]] void Reqan_engine_not_available(TarvoEnv_ptr env, const char* what);

// Loopback from option bmc_loopback, bound from bmc_length, virtual
// unrolling on, completeness check off.
void ReqanOptTrux_init(ReqanOptTrux* opts, TarvoEnv_ptr env);

/* Verdict lines on the output stream (flushed); each returns 0. */
int Reqan_show_consistency_result(TarvoEnv_ptr env, Prop_ptr prop);
int Reqan_show_possibility_result(TarvoEnv_ptr env, Prop_ptr prop);
int Reqan_show_assertion_result(TarvoEnv_ptr env, Prop_ptr prop);

// "bdd", "sat", "ic3", "trux", "kzeno" (case-sensitive), else 0.
int Reqan_engine_from_string(const char* name);
// 0 when the engine can run the requirements on the environment's model,
// else 1 after a message on the error stream.
int Reqan_common_checks(TarvoEnv_ptr env, int engine, Set_t requirements);
