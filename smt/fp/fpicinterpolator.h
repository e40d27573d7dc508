// Craig interpolants from refutations of the interval floating-point
// search, by a labelled interpolation system: every hypothesis, lemma and
// bound literal is coloured A, B or shared by the atom classifier; the
// algorithm (the A-biased system, the symmetric one, or the B-biased one) fixes
// how shared items count, and partial interpolants are combined bottom-up
// over the proof DAG. With equality inlining, substitution of equalities
// over the hypotheses is tried first.
#pragma once

#include "smt/combination/interpolator.h"
#include "smt/euf/eufproof.h"
#include "smt/fp/fpicproof.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
namespace euf {
class Solver;
}

namespace itp {
class TheoryAtomClassifier;
}

namespace fp {

// A conflict among rounding-mode equalities, refuted by the equality
// sub-solver: its congruence proof and the solver that made it (neither
// owned by the node).
class FpRoundingEqProof : public FpIntervalProof {
public:
    FpRoundingEqProof(euf::Solver *s, euf::EqProof *p) : solver(s), proof(p) {}
    euf::Solver *solver;
    euf::EqProof *proof;
};

// The split lemma of a rounding-mode variable: it takes one of the modes.
class FpRoundingLemma : public FpIntervalProof {
public:
    explicit FpRoundingLemma(const Term_ *v) : term(v) {}
    const Term_ *term;
};

class FpIntervalInterpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    FpIntervalInterpolator(TermManager *mgr, bool eq_inlining, itp::Interpolator::Algorithm algorithm);

    const Term_ *get_interpolant(itp::TheoryAtomClassifier *classifier, FpIntervalProof *proof);

    // Debugging aids, not called by the solver: the interpolation query of
    // the proof's hypotheses as an SMT-LIB 2 script in the call tracer's
    // form, and the two problems that must be unsatisfiable when `itp` is
    // an interpolant of them ("a_impl_itp_<n>.smt2", "b_and__itp_<n>.smt2"
    // in the working directory). Both need the classifier of the last
    // interpolation.
    void debug_dump_interpolation_query(FpIntervalProof *proof, const std::string &file);
    void debug_dump_interpolation_check(FpIntervalProof *proof, const Term_ *itp);

private:
    const Term_ *cycle_interpolant(FpOrderCycle *cyc);

    struct PairHash {
        size_t operator()(const std::pair<const Term_ *, uintptr_t> &p) const
        {
            return static_cast<size_t>(p.first->id * 1000003u) ^ static_cast<size_t>(p.second >> 3);
        }
    };

    const Term_ *do_get_interpolant(FpIntervalProof *proof);
    const Term_ *get_eq_interpolant(FpIntervalProof *proof);
    void assign_colors(FpIntervalProof *proof);
    void handle_hyp(FpIntervalHyp *h);
    void handle_lemma(FpIntervalLemma *m);
    void handle_res(FpIntervalRes *r);
    int effective(int stored, bool for_node) const;
    int color(TheoryLit l) const;
    int color(const FpBoundLit &b) const;
    int color(const FpIntervalProof *n) const;
    const Term_ *lit_term(TheoryLit l) const;
    const Term_ *find_in_cache(const FpIntervalProof *p) const;
    void store_in_cache(const FpIntervalProof *p, const Term_ *t) { itp_cache[p] = t; }

    TermManager *mgr;
    bool eq_inlining;
    itp::Interpolator::Algorithm algorithm;
    itp::TheoryAtomClassifier *classifier = nullptr;
    hsh::HashMap<const FpIntervalProof *, const Term_ *> itp_cache;
    std::vector<FpIntervalProof *> to_process;
    hsh::HashMap<const Term_ *, int> lit_colors;
    std::unordered_map<std::pair<const Term_ *, uintptr_t>, int, PairHash> bound_colors;
    hsh::HashMap<const FpIntervalProof *, int> proof_colors;
    // The six distinctness facts of the rounding-mode constants.
    std::vector<const Term_ *> rounding_eqs;
};

} // namespace fp
} // namespace trux
