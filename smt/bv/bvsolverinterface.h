// The bit-vector theory solver as the theory manager sees it: one
// implementation chosen once by theory.bv.eager (eager bit-blasting into
// the main engine, or lazy bit-blasting into an inner one), to which every
// operation is forwarded; also the bit-vector side of the FP/BV hub.
#pragma once

#include "smt/bv/fpbvcombination.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

namespace trux {

class DpllSolver;

// The wrapper keeps no solver state of its own: everything lives in impl. A virtual operation of
// the base that has a default body and no forwarder here would run on the wrapper, and the
// implementation would never hear of it. The two bases let one object serve both the theory
// manager and the FP/BV hub.
class BVSolverInterface : public TheorySolver, public FpBvCombListener {
public:
    // The eager flag is read only here, so changing it later does not switch the implementation.
    BVSolverInterface(Configuration::Theory::Bv *config, TermManager *mgr, DpllSolver *dpll);
    ~BVSolverInterface() override;

    const char *get_name() const override { return impl->get_name(); }
    void set_logger(Logger *l) override { impl->set_logger(l); }
    void set_termination_test(const TerminationTest *t) override { impl->set_termination_test(t); }
    TellResult tell_atom(const Term_ *a) override { return impl->tell_atom(a); }
    void retract_atom(const Term_ *a) override { impl->retract_atom(a); }
    // Levels and backtrack points are passed on one for one and in call order, since the wrapper
    // keeps no count that could make up for a lost or repeated call.
    void new_decision_level() override { impl->new_decision_level(); }
    void cancel_until(int l) override { impl->cancel_until(l); }
    void push_backtrack_point() override { impl->push_backtrack_point(); }
    void pop_backtrack_point() override { impl->pop_backtrack_point(); }
    // Both overloads are overridden together: overriding just one would hide the other for calls
    // made through this class.
    bool assume(TheoryLit l) override { return impl->assume(l); }
    bool assume(TheoryEq *e) override { return impl->assume(e); }
    bool check(bool approx) override { return impl->check(approx); }
    void get_conflict(std::vector<TheoryLit> &out) override { impl->get_conflict(out); }
    proof::Proof *get_conflict_proof() override { return impl->get_conflict_proof(); }
    TheoryLit get_next_implied() override { return impl->get_next_implied(); }
    bool get_explanation(TheoryLit l, bool f, std::vector<TheoryLit> &out) override
    {
        return impl->get_explanation(l, f, out);
    }
    proof::Proof *get_implied_proof(TheoryLit l) override { return impl->get_implied_proof(l); }
    bool has_lemmas() override { return impl->has_lemmas(); }
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override { return impl->get_lemma(out); }
    // The untyped handle passes through unread. It reaches the same implementation throughout,
    // because impl is never exchanged after construction.
    proof::Proof *get_lemma_proof(void *h) override { return impl->get_lemma_proof(h); }
    void retract_lemma(void *h) override { impl->retract_lemma(h); }
    void build_model() override { impl->build_model(); }
    const Term_ *get_model_value(const Term_ *t) override { return impl->get_model_value(t); }
    int get_model_value_hint(const Term_ *t) override { return impl->get_model_value_hint(t); }
    void build_abstract_model() override { impl->build_abstract_model(); }
    lbool equal_in_model(const Term_ *a, const Term_ *b) override { return impl->equal_in_model(a, b); }
    bool is_alien(const Term_ *t) override { return impl->is_alien(t); }
    void notify_interface_term(const Term_ *t) override { impl->notify_interface_term(t); }
    void retract_interface_term(const Term_ *t) override { impl->retract_interface_term(t); }
    bool is_interesting_interface_equality(const Term_ *a, const Term_ *b) override
    {
        return impl->is_interesting_interface_equality(a, b);
    }
    std::vector<std::pair<std::string, std::string>> get_stats() const override { return impl->get_stats(); }
    void set_classifier(itp::AtomClassifier *c) override { impl->set_classifier(c); }
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override
    {
        return impl->get_theory_interpolant(c, p);
    }
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override
    {
        return impl->split_mixed_proof(c, p, m);
    }
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override
    {
        return impl->get_external_proof(pm, p);
    }
    bool optimization_set(opt::OptSearch *s) override { return impl->optimization_set(s); }
    bool optimization_unset() override { return impl->optimization_unset(); }

    // The hub operations belong to the other base, which impl's static type does not offer, so
    // these four go through listener().
    void set_fp_bv_combination(FpBvCombination *c) override { listener()->set_fp_bv_combination(c); }
    void fp_bv_comb_notify_tell(const Term_ *t) override { listener()->fp_bv_comb_notify_tell(t); }
    void fp_bv_comb_notify_retract(const Term_ *t) override { listener()->fp_bv_comb_notify_retract(t); }
    // For a bit-vector term the hub's tell_term first calls fp_bv_comb_notify_tell on its listener
    // and then this, so the term is announced before its bits are asked for. There, out is the
    // hub's own stored list for the term, which later get_bits calls copy from.
    void fp_bv_comb_get_bits(const Term_ *t, bv::BvLitList &out) override { listener()->fp_bv_comb_get_bits(t, out); }

    // Ownership stays here: the pointer is valid only as long as this wrapper lives.
    TheorySolver *get_impl() { return impl; }

private:
    // Both implementations are hub listeners too.
    FpBvCombListener *listener() const { return dynamic_cast<FpBvCombListener *>(impl); }

    // Owned; set once by the constructor and deleted by the destructor, so the forwarders use it
    // without a null test. Whatever is stored here must also derive from FpBvCombListener, or the
    // cast in listener() gives null.
    TheorySolver *impl;
};

} // namespace trux
