// Hybrid BDD and SMT quantifier elimination: every theory predicate of the
// formula is replaced by a fresh boolean variable (the boolean
// abstraction), the abstraction's BDD is built, and the BDD is walked:
// kept boolean variables stay, other boolean variables are quantified
// away, and each abstraction variable is eliminated by splitting on its
// predicate while the SMT solver's theory-consistency store prunes the
// branches whose assumed predicates are inconsistent. The result is a BDD
// over the kept boolean variables.
#pragma once

#include "kavri/core/qe/qe.h"
#include "smt/api/parvend.h"

typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BddArray_TAG* BddArray_ptr;

// The projection of `formula` onto the kept variables (a referenced BDD).
// A kept variable of a theory type that occurs in a predicate is refused
// (the engine eliminates every predicate).
bdd_handle Qe_Hybrid_allsmt(QeHybridOptions opts, TarvoEnv_ptr env, Set_t keep, node_ptr formula);

// A path of a walk that reaches TRUE counts when the solver `solver` (the
// environment the predicate terms live in) finds its predicate literals
// satisfiable; the consistency store alone prunes without branching.
// Callbacks of the BDD walks: whether a BDD variable is kept, whether it is
// a boolean atom (not an abstraction variable), and the solver term of an
// abstraction variable's predicate.
typedef bool (*QeHybridVarFun)(node_ptr var, void* user_data);
typedef trux_term (*QeHybridConstraintFun)(node_ptr var, void* user_data);

bdd_handle Qe_Hybrid_BddThAbstract(bdd_handle f, BddEnc_ptr enc, trux_tcc_env tcc, QeHybridVarFun important,
                                   QeHybridVarFun boolean_atom, QeHybridConstraintFun constraint, void* user_data,
                                   trux_env solver);
bdd_handle Qe_Hybrid_BddListThAbstract(BddArray_ptr f, BddEnc_ptr enc, trux_tcc_env tcc, QeHybridVarFun important,
                                       QeHybridVarFun boolean_atom, QeHybridConstraintFun constraint, bool dagostino,
                                       void* user_data, trux_env solver);
