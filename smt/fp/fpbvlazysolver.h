// Floating point by lazy bit-blasting. FP atoms are encoded into
// bit-vectors in a private term manager (only when a full check or a
// backtrack point needs them) and handed to an inner lazy bit-vector
// solver. Each full check assumes the encodings of all assumed FP literals
// in one inner decision level, runs the inner check and cancels the level;
// an inner conflict maps back to the FP literals it encodes. This engine
// does not share bits with the bit-vector theory.
#pragma once

#include "smt/bv/bvlazyinterface.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/dpll/proof.h"
#include "smt/fp/fpbvencoder.h"
#include "smt/fp/fpbvlazyinterpolator.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"

#include <deque>
#include <vector>

namespace trux {
namespace la {
struct TheoryLitHash;
}
namespace fp {

class FpBvProof : public proof::Proof {
public:
    std::vector<TheoryLit> lits;
};

class FpBvLazySolver : public TheorySolver, public FpBvCombListener {
public:
    FpBvLazySolver(Configuration::Theory::Fp *config, TermManager *mgr);
    ~FpBvLazySolver() override;

    void set_logger(Logger *l) override;
    void set_termination_test(const TerminationTest *t) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    bool assume(TheoryLit l) override;
    bool assume(TheoryEq *eq) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    proof::Proof *get_conflict_proof() override;
    void build_model() override { bv_solver->build_model(); }
    const Term_ *get_model_value(const Term_ *t) override;
    void build_abstract_model() override { bv_solver->build_abstract_model(); }
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    void retract_interface_term(const Term_ *) override {}
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *, proof::Proof *,
                                                                itp::EqItpMap &) override;
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override;
    bool optimization_set(opt::OptSearch *) override { return true; }
    bool optimization_unset() override { return true; }

    void set_fp_bv_combination(FpBvCombination *) override;
    void fp_bv_comb_notify_tell(const Term_ *) override;
    void fp_bv_comb_notify_retract(const Term_ *) override;
    void fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) override;

    bool should_handle(const Term_ *t) const;
    bool has_alien_terms() const { return has_alien; }
    bool has_atom(const Term_ *t) const { return encoder.get_cached(t) != nullptr; }
    bool has_constraint(const Term_ *t) const { return assumed_atoms.count(t) != 0; }
    uint64_t get_num_checks() const { return num_checks; }
    // Undoes the newest decision level.
    void cancel_until_last() { cancel_until(static_cast<int>(trail_marks.size()) - 1); }
    // Whether the inner solver's current conflict holds one of the given
    // literals (inner literals, over the encodings, not FP literals).
    bool conflict_intersects(const hsh::HashSet<TheoryLit, la::TheoryLitHash> &lits);

private:
    void tell_pending();
    void refuse_bv_terms();
    void do_tell_atom(const Term_ *t);
    bool do_assume(TheoryLit l);
    const Term_ *conjunction(const std::vector<const Term_ *> &s);
    const Term_ *inner_value(const Term_ *t);
    bool log_on(int level) const;

    Configuration::Theory::Fp *config;
    TermManager bvmgr;
    StdTermSimplifier simplifier;
    FpBvEncoder encoder;
    bv::lazy::LazyBVSolverInterface *bv_solver = nullptr;
    std::deque<const Term_ *> pending;
    std::vector<TheoryLit> trail;
    hsh::HashSet<const Term_ *> assumed_atoms;
    hsh::HashMap<const Term_ *, std::pair<const Term_ *, const Term_ *>> atom_map;
    std::vector<size_t> trail_marks;
    std::vector<size_t> eq_marks;
    std::vector<TheoryLit> inner_conflict;
    // The FP atom of each inner literal assumed by the last check.
    hsh::HashMap<uintptr_t, const Term_ *> assumed_encodings;
    TheoryEq *conflict_eq = nullptr;
    hsh::HashMap<const Term_ *, TheoryEq *> eq_literals;
    std::vector<TheoryEq *> equalities;
    bool has_alien = false;
    const Term_ *alien_mark = nullptr;
    const Term_ *last_told = nullptr;
    proof::Proof *conflict_proof = nullptr;
    std::vector<const Term_ *> side;
    uint64_t num_checks = 0;
    FpLazyBvInterpolator *interpolator = nullptr;
};

} // namespace fp
} // namespace trux
