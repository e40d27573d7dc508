// The theory solver for equality with uninterpreted functions: the
// theory-solver interface over one congruence-closure engine. Literals are
// queued by assume and pushed into the engine by the next check; implied
// literals are explained lazily, at the undo position recorded with the
// implication; equalities derived by congruence go to the other theories
// through the equality hub, and equalities from other theories come back as
// TheoryEq objects. Dynamic Ackermann lemmas teach the CDCL engine the
// congruence steps that keep appearing in conflicts; the model maps every
// term of a class to one member of that class.
//
// A lazy explanation leaves the engine at the earlier undo position; the
// literals asserted after it are kept and asserted again as soon as the
// solver is used at a level that still holds them (resync), so the engine
// always covers every literal the CDCL trail gave it.
#pragma once

#include "smt/euf/eufsolver.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <utility>
#include <vector>

namespace trux {

namespace euf {
class Interpolator;
}

struct TheoryLitHash {
    size_t operator()(const TheoryLit &l) const { return static_cast<size_t>(l.word()); }
};

class EufSolverInterface : public TheorySolver {
public:
    using TermPair = std::pair<const Term_ *, const Term_ *>;
    // Hash and equality of the dynamic-Ackermann term pairs: the first id
    // times 2^32 plus the second (wrapping), equal when both members are.
    struct dyn_ack_hash_eq {
        size_t operator()(const TermPair &p) const { return static_cast<size_t>((p.first->id << 32) + p.second->id); }
        bool operator()(const TermPair &x, const TermPair &y) const
        {
            return x.first == y.first && x.second == y.second;
        }
    };
    struct DynAckInfo {
        bool active = false;
        uint64_t count = 0;
    };

    EufSolverInterface(Configuration::Theory::Euf *config, TermManager *mgr);
    ~EufSolverInterface() override;

    const char *get_name() const override { return "euf"; }
    bool is_euf_extension() const override { return true; }
    void set_logger(Logger *l) override;
    void set_eq_propagator(TheoryEqPropagator *p) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    bool assume(TheoryLit lit) override;
    bool assume(TheoryEq *eq) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    proof::Proof *get_conflict_proof() override;
    TheoryLit get_next_implied() override;
    bool get_explanation(TheoryLit lit, bool required, std::vector<TheoryLit> &out) override;
    proof::Proof *get_implied_proof(TheoryLit) override;
    bool has_lemmas() override { return !dyn_ack_queue.empty() || !twin_lemma.empty() || !trans_queue.empty(); }
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    proof::Proof *get_lemma_proof(void *handle) override;
    void retract_lemma(void *handle) override;
    void build_model() override {}
    const Term_ *get_model_value(const Term_ *t) override;
    void build_abstract_model() override {}
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override { return is_alien(t, true); }
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override;
    ExternalProof *get_external_proof(ProofManager *m, proof::Proof *p) override;

    bool owns_atom(const Term_ *atom) const;
    euf::Solver &get_solver() { return solver; }
    TheoryEq *get_teq(TheoryLit lit) const;
    const Term_ *get_representative(const Term_ *t);
    euf::Solver::ClassIterator congruence_class_begin(const Term_ *t) const { return solver.congruence_class_begin(t); }
    euf::Solver::ClassIterator congruence_class_end(const Term_ *t = nullptr) const { return solver.congruence_class_end(t); }
    bool is_alien(const Term_ *t, bool top);

    // Model (built from the engine's classes).
    void build_model(const hsh::HashSet<const Term_ *> &relevant);
    const std::vector<const Term_ *> *get_model_congruence_class(const Term_ *value) const;

    // Dynamic Ackermannisation.
    void add_dyn_ack_tag(int tag) { dyn_ack_tags.insert(tag); }
    uint64_t new_dyn_ack_id() { return next_dyn_ack_id++; }
    void enqueue_dyn_ack_lemmas();
    uint64_t make_dyn_ack_lemma(const TermPair &p, std::vector<TheoryLit> &out);
    uint64_t get_active_dyn_acks() const { return active_dyn_acks; }
    // Transitivity lemmas (an addition to the dynamic Ackermannisation):
    // each pair of consecutive asserted equalities a = b, b = c on a path
    // of a conflict's explanation gives a = b & b = c -> a = c, the missing
    // equality being a new interface atom when it has none. The engine can
    // then learn equalities that no atom states; without them a diamond
    // chain needs exponentially many conflicts. On unless interpolation is
    // (a new equality could mix the two sides); counted with the
    // dynamic-Ackermann lemmas against their limit.
    void set_transitivity_lemmas(bool on)
    {
        transitivity_lemmas = on;
        solver.record_transitivity = on;
    }
    void enqueue_transitivity_lemmas();
    uint64_t get_transitivity_lemmas() const { return trans_lemmas_generated; }
    uint64_t get_active_transitivity_lemmas() const { return active_trans_lemmas; }

    // Counters of the lazy-explanation bookkeeping (for tests).
    uint64_t get_resyncs() const { return resyncs; }

private:
    friend class EufEq;
    friend class EufEqPropagator;

    // One literal pushed into the engine: the undo size before it and the
    // search level it belongs to.
    struct Asserted {
        TheoryLit lit;
        uint64_t undo_before;
        int level;
        bool constr; // recorded by the engine itself (level-0 constraint)
    };

    void convert_reasons(bool first_negated, std::vector<TheoryLit> &out);
    void push_literal(TheoryLit l);
    void resync();

    Configuration::Theory::Euf *config;
    euf::Solver solver;
    euf::EqPropagator *eq_propagator = nullptr;
    uint32_t decision_level = 0;
    int32_t backtrack_points = 0;
    std::vector<const Term_ *> reason_terms;
    euf::EqProof *last_proof = nullptr;
    // The undo position of each implied atom's implication.
    hsh::HashMap<const Term_ *, uint64_t> implied_positions;
    void set_implied_position(const Term_ *atom, uint64_t position) { implied_positions[atom] = position; }
    std::deque<TheoryLit> pending_lits;
    hsh::HashMap<TheoryLit, TheoryEq *, TheoryLitHash> interface_eqs;
    hsh::HashMap<const Term_ *, const Term_ *> model_values;
    hsh::HashMap<const Term_ *, std::vector<const Term_ *> *> model_classes;

    uint64_t next_dyn_ack_id = 1;
    hsh::HashMap<TermPair, DynAckInfo, dyn_ack_hash_eq, dyn_ack_hash_eq> dyn_ack_info;
    hsh::HashMap<uint64_t, TermPair> dyn_ack_lemmas;
    std::deque<TermPair> dyn_ack_queue;
    uint64_t active_dyn_acks = 0;
    std::vector<TheoryLit> twin_lemma;
    uint64_t twin_lemma_id = 0;
    uint64_t dyn_acks_generated = 0, dyn_acks_deleted = 0;
    hsh::HashSet<int> dyn_ack_tags;
    bool enqueue_after_check = false;
    // Transitivity lemmas, counted by their pair of premise atoms; ids are
    // shared with the dynamic-Ackermann lemmas. Their own active limit grows
    // with the equalities told (a chain of n links needs about 4n lemmas),
    // and is never below the dynamic-Ackermann limit.
    bool transitivity_lemmas = true;
    uint64_t active_trans_lemmas = 0;
    uint64_t told_equalities = 0;
    hsh::HashMap<TermPair, DynAckInfo, dyn_ack_hash_eq, dyn_ack_hash_eq> trans_info;
    hsh::HashMap<uint64_t, euf::Solver::TransStep> trans_lemmas;
    std::deque<euf::Solver::TransStep> trans_queue;
    uint64_t trans_lemmas_generated = 0;

    euf::Interpolator *interpolator = nullptr;

    // Lazy-explanation bookkeeping.
    int level = 0; // the search level as the manager sees it
    std::vector<Asserted> asserted;
    std::vector<Asserted> lost;
    uint64_t resyncs = 0;
    std::vector<const Term_ *> scratch_terms;
};

} // namespace trux
