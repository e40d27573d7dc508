// Fair path search on infinite-state models: whether an expression-level
// machine has an infinite path from an initial state meeting every justice
// constraint infinitely often. The search asks the SMT solver for a
// skeleton (one state per justice constraint, each satisfying it, found on
// a short unrolling), then checks that the first skeleton state is
// reachable from the initial states and each state from the previous one,
// cyclically. A failed check excludes the skeleton (the negated first
// state as an invariant, a blocked pair, or a learned invariant) and the
// search repeats on the same solver stack, which only grows.
#pragma once

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct Prop_TAG* Prop_ptr;

// Reachability engines of the search.
enum TruxFairEngine {
  TRUX_FAIR_ENGINE_SMT = 1,  // SMT BMC with interpolation (proofs give inductive invariants to learn)
  TRUX_FAIR_ENGINE_BDD = 2,  // BDD invariant checking (finite domains; the reachable set is learned)
};

// 1 a fair path exists, 0 none exists (also when INIT is FALSE), 2
// undecided, -1 a reachability check failed. `stretch` (0 or more) is the
// number of transitions unrolled on each side of a skeleton state, `bound`
// the depth of the reachability checks; `unused` and `unused_flag` are
// ignored. Any engine code other than the two above leaves every
// reachability check undecided. A search that has tried 100 skeletons
// without a verdict (an infinite machine whose exclusions never run out)
// ends undecided. Prints the final message on the output stream.
int TruxFair_GenSolve(TarvoEnv_ptr env, SexpFsm_ptr fsm, TruxEnc_ptr enc, int stretch, int bound, void* unused,
                      int unused_flag, int engine);
// Satisfiability of an Unchecked LTL property over its model: the product
// of its ground machine with the formula's tableau is searched for a fair
// path. The status becomes True (a path of the model satisfies the
// formula), False (none does) or stays Unchecked; returns the search's
// result (0 at once for a property that is not Unchecked).
int TruxFair_GenSolveLtl(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int engine, int stretch, int bound,
                         void* unused, int unused_flag);
