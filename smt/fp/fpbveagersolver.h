// Floating point by eager bit-blasting (the default engine). Every FP atom
// is encoded into bit-vectors in a private term manager, bit-blasted into
// the main CDCL engine, and its own engine literal is made equivalent to
// the encoding's literal; from then on the engine finds FP-consistent
// assignments by itself. Interface equalities between FP terms get proxy
// atoms tied to the bit-wise equality of the encodings; terms shared with
// the bit-vector theory get one set of bits through the FP/BV hub.
#pragma once

#include "smt/bv/eagerclausesink.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/bv/wordclausifier.h"
#include "smt/fp/fpbvencoder.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <deque>
#include <memory>
#include <vector>

namespace trux {

class DpllSolver;

namespace fp {

class FpBvEagerSolver : public TheorySolver, public FpBvCombListener {
public:
    FpBvEagerSolver(Configuration::Theory::Fp *config, TermManager *mgr, DpllSolver *dpll);
    ~FpBvEagerSolver() override;

    void set_logger(Logger *l) override;
    void set_termination_test(const TerminationTest *t) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override { ++decision_level; }
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    bool assume(TheoryLit) override { return true; }
    bool assume(TheoryEq *eq) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    TheoryLit get_next_implied() override;
    bool get_explanation(TheoryLit l, bool needed, std::vector<TheoryLit> &out) override;
    bool has_lemmas() override { return false; }
    void retract_lemma(void *) override {}
    void build_model() override;
    const Term_ *get_model_value(const Term_ *t) override;
    void build_abstract_model() override {}
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    bool optimization_set(opt::OptSearch *s) override;
    bool optimization_unset() override { return true; }

    void set_fp_bv_combination(FpBvCombination *c) override { combination = c; }
    void fp_bv_comb_notify_tell(const Term_ *t) override;
    void fp_bv_comb_notify_retract(const Term_ *t) override;
    void fp_bv_comb_get_bits(const Term_ *t, bv::BvLitList &out) override;

    bool should_handle(const Term_ *t) const;
    const Term_ *do_get_model_value(const Term_ *t, bool eval_subterms, bool from_model);
    FpBvEncoder &get_encoder() { return encoder; }

private:
    void do_tell_atom(const Term_ *atom, bv::BvLit lit);
    const Term_ *ensure_encoded(const Term_ *t);
    void tell_new_bv_terms();
    void do_tell_fpbv_term(const Term_ *u, const Term_ *e);
    void add_side_constraints(const std::vector<const Term_ *> &side);
    bool do_tell_teq(const Term_ *E, bv::BvLit lit);
    void drop_conflict();
    bool log_on(int level) const;

    Configuration::Theory::Fp *config;
    DpllSolver *dpll;
    bv::WordClausifierInterface *clausifier = nullptr;
    bv::eager::EagerClauseSink sink;
    TermManager bvmgr;
    StdTermSimplifier simplifier;
    FpBvEncoder encoder;
    hsh::HashMap<const Term_ *, TheoryEq *> implied_eqs;
    std::deque<TheoryLit> implied_queue;
    TheoryEq *conflict_eq = nullptr;
    hsh::HashMap<const Term_ *, const Term_ *> eq_proxies;
    hsh::HashMap<const Term_ *, std::vector<TheoryLit>> explanations;
    TheoryLit conflict_lit = tlit_Undef;
    int decision_level = 0;
    hsh::HashSet<const Term_ *> comb_told_encoded;
    bool interface_seen = false;
    const Term_ *interface_marker = nullptr;
    const Term_ *last_atom = nullptr;
    FpBvCombination *combination = nullptr;
    std::vector<const Term_ *> side;
};

} // namespace fp
} // namespace trux
