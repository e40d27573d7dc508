// Craig interpolants from the CDCL engine's resolution proof. The atom
// classifier says which clauses and atoms belong to A (its A groups) and
// which to B; every proof node gets a partial interpolant, computed from
// the leaves to the root:
//   input clauses   -> from their literals, by the chosen labelling system
//                      (strong, symmetric or weak labelling);
//   theory lemmas   -> by the theory solver that made them;
//   resolution      -> combined by the colour of each pivot;
//   chains whose pivots are mixed interface equalities -> as a whole, by
//                      splitting their lemmas around a common term;
//   a lemma or such a chain that these rules refuse -> literals over common
//                      terms that a private solver finds implied by A (with
//                      the negated A literals of the clause) and refuting
//                      B (with the negated B literals).
#pragma once

#include "smt/dpll/proof.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trux {

class DpllSolver;
class TheoryManager;
struct Term_;

namespace dpll {
class Clause;
namespace proof {
class BooleanResolutionChain;
class ClauseHyp;
class TheoryLemma;
} // namespace proof
} // namespace dpll

namespace itp {

class AtomClassifier;

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    enum Algorithm { MCMILLAN = 0, SYMMETRIC = 1, MCMILLAN_PRIME = 2 };
    enum Color { COLOR_NONE = 0, COLOR_A = 1, COLOR_B = 2, COLOR_AB = 3 };

    Interpolator(DpllSolver *solver, TheoryManager *tm, AtomClassifier *classifier);
    ~Interpolator();
    Interpolator(const Interpolator &) = delete;
    Interpolator &operator=(const Interpolator &) = delete;

    const Term_ *get_interpolant(proof::Proof *root, Algorithm algorithm);

    Color color(int var) const;
    bool leq(Color c1, Color c2) const { return c1 == c2 || c1 == COLOR_NONE || c2 == COLOR_AB; }
    Color join(Color c1, Color c2) const { return leq(c1, c2) ? c2 : leq(c2, c1) ? c1 : COLOR_AB; }
    Color meet(Color c1, Color c2) const { return leq(c1, c2) ? c1 : leq(c2, c1) ? c2 : COLOR_NONE; }

    // The disjunction of the clause's literals whose colour is below c.
    const Term_ *get_projection(const dpll::proof::ClauseHyp *p, Color c);
    const Term_ *get_ie_local_interpolant(dpll::proof::BooleanResolutionChain *root);
    const Term_ *find_in_cache(proof::Proof *p) const;
    void store_in_cache(proof::Proof *p, const Term_ *t) { cache[p] = t; }
    // The disjunction of all literals of the clause.
    const Term_ *get_term(const dpll::Clause *c) const;

    // Debugging aids (interpolator_debug.cpp), not on the interpolation
    // path. Literal sets of clauses and of resolvents, the A and B input
    // clauses below a chain, and res_a.NNNN.smt / res_b.NNNN.smt (SMT-LIB 1,
    // working directory), both unsatisfiable exactly when I is a right
    // partial interpolant of the chain's clause.
    struct Lit_hash {
        size_t operator()(int l) const { return static_cast<size_t>(static_cast<uint32_t>(l)); }
    };
    using LitSet = hsh::HashSet<int, Lit_hash>;
    using LitSetMap = hsh::HashMap<proof::Proof *, LitSet *>;
    static LitSet get_lit_set(const dpll::Clause *c);
    static void dump_lit_set(const LitSet &s);
    static LitSet get_resolution(dpll::proof::BooleanResolutionChain *ch, const LitSetMap &sets);
    std::pair<const Term_ *, const Term_ *> get_AB(dpll::proof::BooleanResolutionChain *ch) const;
    void debug_dump_res_check(const Term_ *A, const Term_ *B, dpll::proof::BooleanResolutionChain *ch,
                              const LitSetMap &sets, const Term_ *I);
    void debug_dump_contra_check() {}

private:
    Color color_mcmillan(int var) const;
    Color color_symmetric(int var) const;
    Color color_mcmillan_prime(int var) const;
    bool is_btpoint_atom(int var) const;
    const Term_ *literal_term(int lit) const;
    const Term_ *hypothesis_interpolant(dpll::proof::ClauseHyp *h);
    void release_split_proofs();
    const Term_ *lemma_interpolant(dpll::proof::TheoryLemma *lem);

    DpllSolver *solver;
    TheoryManager *theory_manager;
    AtomClassifier *classifier;
    int algorithm = 0;
    hsh::HashMap<proof::Proof *, const Term_ *> cache;
    std::vector<proof::Proof *> split_proofs;
};

} // namespace itp
} // namespace trux
