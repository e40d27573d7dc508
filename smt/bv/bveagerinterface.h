// The bit-vector theory solver of the default configuration: every atom it
// is told is bit-blasted at once into the main CDCL engine, the atom's
// circuit output being the engine's own variable of the atom, so that the
// engine's propagation and learning do all bit-level reasoning. Beyond
// that it turns interface equalities between bit-vector terms into
// "bvteq" atoms tied to the bit-wise equality (reported as implied, or as
// a conflict), hands out atoms that bit-blast to a constant as unit
// lemmas, and reads model values back from the bits.
#pragma once

#include "smt/bv/eagerclausesink.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/bv/wordclausifier.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <deque>
#include <vector>

namespace trux {

class DpllSolver;

namespace hsh {
template <>
struct hash<TheoryLit> {
    size_t operator()(const TheoryLit &l) const
    {
        return reinterpret_cast<size_t>(l.atom()) ^ static_cast<size_t>(l.negated());
    }
};
} // namespace hsh

namespace bv {

// The bit-blaster a solver uses by the option record's bit-blast mode.
WordClausifierInterface *make_bit_blaster(TermManager *mgr, const Configuration::Theory::Bv *config);
// proof_generation of the configuration that holds a bit-vector record.
bool proofs_enabled(const Configuration::Theory::Bv *config);
// Refuses floating-point leaves that got bits of their own inside
// bit-vector terms: without the FP/BV hub nothing would tie those bits to
// the floating-point theory, and answers could be wrong: without the hub,
// (fp.eq x ((_ to_fp 8 24) RNE 2.5)) and (= ((_ fp.to_sbv 4) RTZ x) #x3)
// would be answered sat (FpBvSharing.EagerBitVectorsRefuseUnsharedFloatingPointLeaves).
void refuse_unshared_fp_terms(WordClausifierInterface *blaster);
inline TheoryLit negate(TheoryLit l) { return TheoryLit(l.atom(), !l.negated()); }
// Steers a CDCL engine towards a target value of a term's bits, from the
// most significant bit down: with phases each bit's variable is first
// tried with the target's bit (the fixed polarity and the saved phase),
// with branching the variables are preferred for branching in that order.
// Constant bits are skipped.
void attract_bits(DpllSolver *dpll, const BvLitList &bits, const QNumber &target, bool phases, bool branching);
// The optimisation hook of the bit-vector solvers: a bit-vector objective
// search steers the engine over the bits of its cost term towards the
// objective's ideal value, when the term has bits and one of the two
// switches of the record is on; any other search changes nothing.
void attract_objective(opt::OptSearch *s, const Configuration::Theory::Bv *config, WordClausifierInterface *blaster,
                       DpllSolver *dpll);

namespace eager {

class EagerBVSolverInterface : public TheorySolver, public FpBvCombListener {
public:
    EagerBVSolverInterface(Configuration::Theory::Bv *config, TermManager *mgr, DpllSolver *dpll);
    ~EagerBVSolverInterface() override;

    const char *get_name() const override { return "bv"; }
    void set_logger(Logger *l) override;
    void set_termination_test(const TerminationTest *t) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override { ++level; }
    void cancel_until(int l) override;
    void push_backtrack_point() override { blaster->push_backtrack_point(); }
    void pop_backtrack_point() override { blaster->pop_backtrack_point(); }
    bool assume(TheoryLit) override { return true; }
    bool assume(TheoryEq *eq) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    TheoryLit get_next_implied() override;
    bool get_explanation(TheoryLit l, bool flag, std::vector<TheoryLit> &out) override;
    bool has_lemmas() override { return !lemma_queue.empty(); }
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    proof::Proof *get_lemma_proof(void *) override;
    void retract_lemma(void *) override {}
    void build_model() override;
    const Term_ *get_model_value(const Term_ *t) override;
    int get_model_value_hint(const Term_ *t) override;
    void build_abstract_model() override;
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    bool optimization_set(opt::OptSearch *s) override;
    bool optimization_unset() override { return true; }

    void set_fp_bv_combination(FpBvCombination *c) override;
    void fp_bv_comb_notify_tell(const Term_ *t) override { blaster->notify_interface_term(t, &sink); }
    void fp_bv_comb_notify_retract(const Term_ *) override {}
    void fp_bv_comb_get_bits(const Term_ *t, BvLitList &out) override;

    bool should_handle(const Term_ *atom) const;
    WordClausifierInterface *get_blaster() { return blaster; }

private:
    void drop_conflict();

    Configuration::Theory::Bv *config;
    DpllSolver *dpll;
    WordClausifierInterface *blaster;
    EagerClauseSink sink;
    hsh::HashMap<TheoryLit, TheoryEq *> pending_eqs;
    std::deque<TheoryLit> implied_queue;
    TheoryEq *conflict_eq = nullptr;
    hsh::HashMap<const Term_ *, const Term_ *> bvteq_atoms;
    hsh::HashMap<TheoryLit, std::vector<TheoryLit>> explanations;
    TheoryLit conflict_lit = tlit_Undef;
    std::deque<TheoryLit> lemma_queue;
    bool iface_seen = false;
    const Term_ *first_iface_atom = nullptr;
    const Term_ *last_told_atom = nullptr;
    int level = 0;
    FpBvCombination *fp_bv_comb = nullptr;
};

} // namespace eager
} // namespace bv
} // namespace trux
