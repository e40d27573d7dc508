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
typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The projection of `formula` onto the kept variables (a referenced BDD).
// A kept variable of a theory type that occurs in a predicate is refused
// (the engine eliminates every predicate). With `backjumping` the formula
// itself is asserted in the consistency store, every variable of the walk
// is assumed along its path, and below the deepest kept variable one full
// solve decides the rest of the path.
bdd_handle Qe_Hybrid_allsmt(QeHybridOptions opts, TarvoEnv_ptr env, Set_t keep, node_ptr formula);
// The diagram of a formula the walks take: with `partitioning` a BDD array
// of its top-level conjuncts (merged up to `threshold_value` when
// `threshold_enabled`) in *array, else one BDD in *bdd; the other is null.
void Qe_Hybrid_build_diagram(QeHybridOptions opts, BddEnc_ptr enc, node_ptr formula, bdd_handle* bdd,
                             BddArray_ptr* array);

// The boolean abstraction of `formula` (read in the source manager and
// table) in the destination: connectives are kept, and every predicate,
// brought to a canonical form (a < b as the negation of b <= a, equalities
// with their operands ordered, set membership as a disjunction of
// equalities), is replaced by the callback's boolean expression for it.
// Boolean identifiers go through the callback too.
typedef node_ptr (*QeHybridPredicateFun)(node_ptr predicate, void* user_data);
node_ptr Qe_Hybrid_boolean_abstraction(node_ptr formula, ExprMgr_ptr src_em, SymbTable_ptr src_st, ExprMgr_ptr dst_em,
                                       SymbTable_ptr dst_st, QeHybridPredicateFun predicate, void* user_data);
// The inverse direction: every identifier and atom of an abstract formula
// replaced by the callback's answer (the predicate of an abstraction
// variable, a ported variable otherwise).
node_ptr Qe_Hybrid_refinement(node_ptr formula, ExprMgr_ptr src_em, SymbTable_ptr src_st, ExprMgr_ptr dst_em,
                              SymbTable_ptr dst_st, QeHybridPredicateFun refine, void* user_data);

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

// The backjumping walks. The store holds the refinement of the walked
// formula (the formula over the theory, asserted permanently); every BDD
// variable has a constraint term (its predicate, or the boolean variable
// itself) and is assumed along the paths. A path is cut as soon as the
// store finds its assumptions inconsistent, and decided by one full solve
// below the deepest kept variable. A conflict is reported with the level
// of its assumption, so that the assumptions of the levels below are
// taken back together when the walk returns to it.
bdd_handle Qe_Hybrid_BddThAbstract_backjumping(bdd_handle f, BddEnc_ptr enc, trux_tcc_env tcc,
                                               QeHybridVarFun important, QeHybridVarFun boolean_atom,
                                               QeHybridConstraintFun constraint, bool dagostino, void* user_data);
bdd_handle Qe_Hybrid_BddListThAbstract_backjumping(BddArray_ptr f, BddEnc_ptr enc, trux_tcc_env tcc,
                                                   QeHybridVarFun important, QeHybridVarFun boolean_atom,
                                                   QeHybridConstraintFun constraint, bool dagostino,
                                                   void* user_data);
