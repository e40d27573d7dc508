// The floating-point theory solver as the theory manager sees it: the
// engine chosen by theory.fp.mode (0 lazy bit-blasting, 1 eager
// bit-blasting, 2 abstract search over intervals) gets every operation;
// the front is also the FP side of the FP/BV hub.
#pragma once

#include "smt/bv/fpbvcombination.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

namespace trux {

class DpllSolver;

// Holds one engine under two pointers: `engine` for the theory operations and `engine_listener`
// for the hub's calls. The constructor either sets `engine` or throws, so the forwarding methods
// use it without a null test; `engine_listener` has to be tested, since it stays null for the
// interval engine.
class FPSolverInterface : public TheorySolver, public FpBvCombListener {
public:
    // Only the eager engine (mode 1) is given `dpll`; modes 0 and 2 are built from `config` and
    // `mgr` alone. Any other mode throws before an engine exists, so there is nothing to release
    // then.
    FPSolverInterface(Configuration::Theory::Fp *config, TermManager *mgr, DpllSolver *dpll);
    // Deletes through `engine` alone: `engine_listener` points at the same object, so deleting it
    // too would free the engine twice.
    ~FPSolverInterface() override;

    // Answered here and not by the engine, so the name is the same in all three modes.
    const char *get_name() const override { return "fp"; }
    void set_logger(Logger *l) override { engine->set_logger(l); }
    void set_termination_test(const TerminationTest *t) override { engine->set_termination_test(t); }
    TellResult tell_atom(const Term_ *a) override { return engine->tell_atom(a); }
    void retract_atom(const Term_ *a) override { engine->retract_atom(a); }
    void new_decision_level() override { engine->new_decision_level(); }
    void cancel_until(int l) override { engine->cancel_until(l); }
    void push_backtrack_point() override { engine->push_backtrack_point(); }
    void pop_backtrack_point() override { engine->pop_backtrack_point(); }
    bool assume(TheoryLit l) override { return engine->assume(l); }
    bool assume(TheoryEq *e) override { return engine->assume(e); }
    bool check(bool approx) override { return engine->check(approx); }
    void get_conflict(std::vector<TheoryLit> &out) override { engine->get_conflict(out); }
    proof::Proof *get_conflict_proof() override { return engine->get_conflict_proof(); }
    TheoryLit get_next_implied() override { return engine->get_next_implied(); }
    bool get_explanation(TheoryLit l, bool f, std::vector<TheoryLit> &out) override
    {
        return engine->get_explanation(l, f, out);
    }
    proof::Proof *get_implied_proof(TheoryLit l) override { return engine->get_implied_proof(l); }
    bool has_lemmas() override { return engine->has_lemmas(); }
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override { return engine->get_lemma(out); }
    proof::Proof *get_lemma_proof(void *h) override { return engine->get_lemma_proof(h); }
    void retract_lemma(void *h) override { engine->retract_lemma(h); }
    void build_model() override { engine->build_model(); }
    const Term_ *get_model_value(const Term_ *t) override { return engine->get_model_value(t); }
    void build_abstract_model() override { engine->build_abstract_model(); }
    lbool equal_in_model(const Term_ *a, const Term_ *b) override { return engine->equal_in_model(a, b); }
    bool is_alien(const Term_ *t) override { return engine->is_alien(t); }
    void notify_interface_term(const Term_ *t) override { engine->notify_interface_term(t); }
    void retract_interface_term(const Term_ *t) override { engine->retract_interface_term(t); }
    bool is_interesting_interface_equality(const Term_ *a, const Term_ *b) override
    {
        return engine->is_interesting_interface_equality(a, b);
    }
    std::vector<std::pair<std::string, std::string>> get_stats() const override { return engine->get_stats(); }
    void set_classifier(itp::AtomClassifier *c) override { engine->set_classifier(c); }
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override
    {
        return engine->get_theory_interpolant(c, p);
    }
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override
    {
        return engine->split_mixed_proof(c, p, m);
    }
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override
    {
        return engine->get_external_proof(pm, p);
    }
    bool optimization_set(opt::OptSearch *s) override { return engine->optimization_set(s); }
    bool optimization_unset() override { return engine->optimization_unset(); }

    // In mode 2 the call ends here, so the interval engine is not told that a hub exists.
    void set_fp_bv_combination(FpBvCombination *c) override
    {
        if (engine_listener) engine_listener->set_fp_bv_combination(c);
    }
    void fp_bv_comb_notify_tell(const Term_ *t) override
    {
        if (engine_listener) engine_listener->fp_bv_comb_notify_tell(t);
    }
    void fp_bv_comb_notify_retract(const Term_ *t) override
    {
        if (engine_listener) engine_listener->fp_bv_comb_notify_retract(t);
    }
    // Without a listener `out` stays exactly as the caller passed it: in mode 2 an empty list
    // comes back empty.
    void fp_bv_comb_get_bits(const Term_ *t, bv::BvLitList &out) override
    {
        if (engine_listener) engine_listener->fp_bv_comb_get_bits(t, out);
    }

    // Lends the engine. The front still owns it, so the caller must not delete the pointer or use
    // it after the front is destroyed.
    TheorySolver *get_engine() { return engine; }

private:
    // Owned: created by the constructor, freed by the destructor.
    TheorySolver *engine = nullptr;
    // The same object as `engine`, or null in mode 2. It is stored while the concrete engine type
    // is still known, because a TheorySolver pointer does not offer the hub's methods.
    FpBvCombListener *engine_listener = nullptr;
};

} // namespace trux
