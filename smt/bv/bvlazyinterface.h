// Bit-vectors by lazy bit-blasting: every atom told is bit-blasted at once
// into an inner CDCL engine of its own, whose clauses never reach the outer
// engine. Assigned theory literals are collected as assumptions; a full
// check solves the inner engine under them and turns an unsatisfiable
// result back into a conflict over the assumed literals. Interface
// equalities are bit-blasted and assumed the same way (with
// delay_propagated_eqs, only in a second solve once the bit-vector
// literals alone are satisfiable). The lazy floating-point engine uses
// this solver as its bit-level engine, with Boolean connectives handled
// here and side constraints asserted as unlabelled atoms.
#pragma once

#include "smt/bv/atommap.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/bv/wordclausifier.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/proof.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <memory>
#include <vector>

namespace trux {

class DpllSolver;

namespace bv {
namespace lazy {

// The theory literals of one conflict of the lazy solver.
class BvProof : public proof::Proof {
public:
    std::vector<TheoryLit> lits;
};

class Interpolator;

class LazyClauseSink : public ClauseSink {
public:
    explicit LazyClauseSink(DpllSolver *d) : inner(d) {}
    BvLit new_atom() override;
    bool get_proxy(const Term_ *, BvLit *) override { return false; }
    void add_clause() override;

    DpllSolver *inner;
    std::vector<dpll::Lit> dpll_lits;
    uint64_t clause_count = 0;
};

class LazyBVSolverInterface : public TheorySolver, public FpBvCombListener {
public:
    LazyBVSolverInterface(const Configuration::Theory::Bv *config, TermManager *mgr);
    ~LazyBVSolverInterface() override;

    const char *get_name() const override { return "bv"; }
    const Configuration::Theory::Bv *get_config() const { return config; }
    Logger *get_logger() { return logger; }
    void set_logger(Logger *l) override;
    void set_logger(Logger *l, const char *section_name);
    void set_termination_test(const TerminationTest *t) override;
    TellResult tell_atom(const Term_ *atom) override;
    void tell_unlabeled_atom(const Term_ *atom);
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
    void build_model() override {}
    const Term_ *get_model_value(const Term_ *t) override { return do_get_model_value(t, true); }
    void build_abstract_model() override {}
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override;
    bool optimization_set(opt::OptSearch *s) override;
    bool optimization_unset() override { return true; }

    void set_fp_bv_combination(FpBvCombination *c) override;
    void fp_bv_comb_notify_tell(const Term_ *) override;
    void fp_bv_comb_notify_retract(const Term_ *) override;
    void fp_bv_comb_get_bits(const Term_ *, BvLitList &) override;

    bool should_handle(const Term_ *t) const;
    void set_handle_boolean_connectives(bool yes) { handle_boolean_connectives = yes; }
    const Term_ *do_get_model_value(const Term_ *t, bool full);
    const Term_ *evaluate_with_current_model(const Term_ *t);
    // do_get_model_value with full evaluation off.
    const Term_ *model_value_only(const Term_ *t) { return do_get_model_value(t, false); }
    WordClausifierInterface *get_blaster() { return blaster; }
    DpllSolver *get_inner() { return inner; }
    const AtomMap &get_atom_map() const { return atom_map; }

private:
    void bit_blast_atom(const Term_ *atom);
    BvLit lit_of(TheoryLit t) const;
    bool add_assumption(TheoryLit t);
    Logger &log(int level);
    Interpolator *front();
    bool log_on(int level) const;

    const Configuration::Theory::Bv *config;
    WordClausifierInterface *blaster;
    LazyClauseSink *sink = nullptr;
    AtomMap atom_map;
    std::vector<const Term_ *> retold_atoms;
    std::vector<TheoryLit> assumed_lits;
    std::vector<size_t> level_starts;
    Configuration own_config;
    DpllSolver *inner = nullptr;
    std::vector<dpll::Lit> assumptions;
    std::vector<TheoryLit> conflict_lits;
    TheoryEq *conflict_eq = nullptr;
    proof::Proof *conflict_proof = nullptr;
    hsh::HashMap<const Term_ *, TheoryEq *> eq_map;
    std::vector<TheoryEq *> theory_eqs;
    bool iface_seen = false;
    const Term_ *first_iface_atom = nullptr;
    const Term_ *last_told_atom = nullptr;
    // The interpolation front, made on the first request.
    std::unique_ptr<Interpolator> interpolator;
    bool handle_boolean_connectives = false;
    const char *name = "BV";
};

} // namespace lazy
} // namespace bv
} // namespace trux
