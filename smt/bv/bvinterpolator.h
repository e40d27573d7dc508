// Interpolants of bit-vector lemmas (conflict sets of the lazy bit-vector
// solver). The front owns up to three interpolators and tries them in the
// order of its mode: equality substitution and the integer encoding may give
// up (a null term); the bit level comes last and always answers. Every
// interpolator puts a literal on the side its atom's colour gives (a common
// atom goes to B).
//
// The bit level bit-blasts both sides into a private CDCL engine with proof
// logging, every clause in the group of its side. Only the bits of the
// leaves (uninterpreted terms, term if-then-else, array reads and writes)
// are shared: every other term is bit-blasted again for B. The refutation
// is interpolated with McMillan's system over 1-bit terms, each shared
// variable written as ((_ extract i i) leaf); the result is split into its
// top-level conjuncts, each simplified through an and-inverter graph, and
// reads as the conjunction of their equalities with #b1.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/logger.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
struct Term_;

namespace proof {
class Proof;
}

namespace dpll::proof {
class ClauseHyp;
}

namespace itp {
class AtomClassifier;
class EqItpMap;
class TheoryAtomClassifier;
} // namespace itp

namespace bv {
namespace lazy {

class AtomMap;
class BvProof;
class LiaInterpolator;

// The side of a literal by the colour of its atom: true for B (B_LOCAL or
// AB_COMMON), false for A (A_LOCAL); any other colour is refused with
// "Bad classification for lit ".
bool literal_is_of_B(const TermManager *mgr, const itp::TheoryAtomClassifier *c, TheoryLit l);

// Equality substitution over the lemma's literals split by side.
class EqSubstInterpolator {
public:
    explicit EqSubstInterpolator(TermManager *mgr) : mgr(mgr) {}
    void set_logger(Logger *l) { logger = l; }
    // The literals of the proof, in proof order, by side.
    void partition(const BvProof *p, std::vector<TheoryLit> &a, std::vector<TheoryLit> &b);
    // The interpolant, or null when substitution does not apply.
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, const BvProof *p);

private:
    TermManager *mgr;
    Logger *logger = nullptr;
    itp::TheoryAtomClassifier *classifier = nullptr;
};

class BitInterpolator {
public:
    BitInterpolator(TermManager *mgr, AtomMap *atoms, bool proof_simplification)
        : mgr(mgr), atom_map(atoms), proof_simplification(proof_simplification)
    {
    }
    void set_logger(Logger *l) { logger = l; }
    // Never null.
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, const BvProof *p);
    // The McMillan interpolant of the private engine's refutation.
    const Term_ *get_bit_interpolant(proof::Proof *root);
    // The partial interpolant of an A clause: the disjunction of its
    // literals over variables that B has too.
    const Term_ *make_global(const dpll::proof::ClauseHyp *h);
    const Term_ *find_in_cache(proof::Proof *p) const;
    // Appends the top-level conjuncts of a 1-bit term, each simplified.
    void extract_toplevel_conjuncts(const Term_ *t, std::vector<const Term_ *> &out);

private:
    // The 1-bit term of bit i of a leaf.
    const Term_ *leaf_bit(const Term_ *leaf, unsigned long i);

    TermManager *mgr;
    // The atom map of the solver, kept for the interpolator's callers.
    [[maybe_unused]] AtomMap *atom_map;
    itp::AtomClassifier *classifier = nullptr;
    bool proof_simplification;
    hsh::HashMap<int, std::pair<const Term_ *, unsigned long>> bit_map;
    hsh::HashMap<proof::Proof *, const Term_ *> cache;
    Logger *logger = nullptr;
    std::vector<bool> visit_marks;
    hsh::HashSet<const Term_ *> conjunct_seen;
    std::vector<const Term_ *> conjunct_stack;
};

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };
    // The interpolators tried, in order (the bit level always last).
    enum Mode {
        EQ_LIA_BITS = 0,
        LIA_EQ_BITS = 1,
        EQ_BITS = 2,
        LIA_BITS = 3,
        BITS = 4,
    };
    // The mode of a value of "theory.bv.interpolation_mode".
    static Mode mode_of_option(int value);

    Interpolator(TermManager *mgr, AtomMap *atoms, Mode mode, bool proof_simplification);
    ~Interpolator();
    Interpolator(const Interpolator &) = delete;
    Interpolator &operator=(const Interpolator &) = delete;

    void set_logger(Logger *l);
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, BvProof *p);
    // A new proof (one reference, the caller's) in which every positive
    // AB-mixed equality of the map is replaced by its A half and its B half.
    proof::Proof *split_mixed_proof(itp::TheoryAtomClassifier *c, BvProof *p, itp::EqItpMap &m);

    // Debugging aids, which nothing calls. dump_interpolation_problem
    // writes the lemma as an SMT-LIB 2 interpolation query,
    // itp_query.N.smt in the working directory; dump_interpolation_check
    // writes a_implies_itp.N.smt (A and not itp) and b_and_itp.N.smt (B and
    // itp), both unsatisfiable exactly when itp is an interpolant. N counts
    // the calls of each from 1.
    void dump_interpolation_problem(itp::TheoryAtomClassifier *c, const BvProof *p);
    void dump_interpolation_check(itp::TheoryAtomClassifier *c, const BvProof *p, const Term_ *itp);

    BitInterpolator *get_bit_interpolator() { return bits.get(); }

private:
    TermManager *mgr;
    std::unique_ptr<BitInterpolator> bits;
    std::unique_ptr<LiaInterpolator> lia;
    std::unique_ptr<EqSubstInterpolator> eq;
    Logger own_logger;
    Logger *logger = nullptr;
    Mode mode;
};

} // namespace lazy
} // namespace bv
} // namespace trux
