// A CDCL SAT solver that records a resolution refutation of every
// unsatisfiable answer, for the interpolation engines. Every clause (input or
// learnt) is a proof node: an input clause a leaf, a learnt clause a chain of
// resolutions; literals fixed at level 0 carry the node of their unit clause.
// An unsatisfiable solve under assumptions ends in a clause over negated
// assumptions, otherwise in the empty clause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aigic3/satsolver.h"

namespace grendal {

class ProofSatSolver : public SatSolver {
public:
    ProofSatSolver();
    ~ProofSatSolver() override;
    ProofSatSolver(const ProofSatSolver&) = delete;
    ProofSatSolver& operator=(const ProofSatSolver&) = delete;

    int new_var() override;
    bool add_clause(const std::vector<SatLit>& c) override;
    void set_frozen(int, bool) override {}
    void set_random_seed(int s) override { rand_state = (uint64_t)s * 2654435761u + 1; }
    bool solve(const std::vector<SatLit>& assumptions) override;
    SatValue solve_approx(const std::vector<SatLit>& assumptions, uint64_t limit) override;
    SatValue get_model_value(SatLit l) override;
    void get_unsat_core(SatLitSet& out) override;
    void push() override;
    void pop() override;
    void set_all_frozen(bool) override {}
    void preprocess() override {}
    uint64_t get_last_propagations() const override { return last_props; }
    uint64_t get_last_conflicts() const override { return last_conflicts; }
    uint64_t get_last_decisions() const override { return last_decisions; }

    uint64_t get_unsat_proof() override { return proof_root; }
    bool proof_is_res(uint64_t n) override { return node_res[n]; }
    uint64_t proof_size(uint64_t n) override;
    SatLit proof_lit(uint64_t n, uint64_t i) override;
    bool proof_res(uint64_t n, uint64_t i, SatLit& pivot, uint64_t& child) override;
    using CnfSink::add_clause;

    // Number of proof nodes recorded so far.
    uint64_t num_proof_nodes() const { return node_start.size(); }

    // Decision ranks: while a minimum rank is set, the search decides only
    // variables of that rank or above (those never ranked count as
    // INT_MIN) and answers satisfiable once they are all assigned without
    // a conflict. That answer holds when every clause with an unranked or
    // lower variable can be satisfied by some values of those variables
    // whatever the others are: definitions of gates of their own, or
    // clauses behind a literal nothing assumes. An unsatisfiable answer
    // holds regardless. After a satisfiable answer, variables left
    // unassigned have no model value.
    void set_decision_rank(int var, int rank);
    void set_min_decision_rank(int rank) { min_rank = rank; }

private:
    typedef uint32_t CRef;
    static constexpr CRef cref_none = 0xffffffffu;
    static constexpr CRef kBinary = 0x80000000u;  // in a watcher: the clause has two literals
    struct Watcher {
        CRef cr;
        int blocker;
    };
    // Internal literals: 2 * (variable - 1) + sign.
    static int ilit(SatLit l) { return l > 0 ? 2 * (l - 1) : 2 * (-l - 1) + 1; }
    static SatLit elit(int x) { return (x & 1) ? -(x / 2 + 1) : x / 2 + 1; }
    int value(int x) const {
        int8_t a = assigns[x >> 1];
        return a < 0 ? -1 : (a ^ (x & 1));
    }
    // Clause arena: [size, learnt|deleted flags, proof node, activity] lits...
    int csize(CRef c) const { return arena[c]; }
    int* clits(CRef c) { return &arena[c + 4]; }
    bool clearnt(CRef c) const { return arena[c + 1] & 1; }
    uint32_t cproof(CRef c) const { return (uint32_t)arena[c + 2]; }
    float& cact(CRef c) { return *reinterpret_cast<float*>(&arena[c + 3]); }

    uint32_t new_leaf(const std::vector<int>& lits);
    uint32_t new_chain(const std::vector<uint32_t>& chain);
    CRef alloc_clause(const std::vector<int>& lits, bool learnt, uint32_t proof);
    void attach(CRef c);
    void enqueue(int x, CRef reason);
    CRef propagate();
    void analyze(CRef confl, std::vector<int>& learnt, int& bt_level, uint32_t& proof);
    uint32_t analyze_final(CRef confl, int failed_lit);
    void cancel_until(int level);
    int pick_branch();
    void bump(int v);
    void heap_up(int i);
    void heap_down(int i);
    void heap_insert(int v);
    int heap_pop();
    void reduce_db();
    int search(int64_t conflict_limit, uint64_t decision_limit);
    int solve_internal(const std::vector<SatLit>& assumptions, uint64_t decision_limit);
    void level0_conflict(CRef confl);

    // Proof store.
    std::vector<uint64_t> node_start;
    std::vector<bool> node_res;
    std::vector<int32_t> node_data;
    uint64_t proof_root = 0;

    std::vector<int32_t> arena;
    std::vector<CRef> clauses, learnts;
    std::vector<std::vector<Watcher>> watches;
    std::vector<int8_t> assigns;
    std::vector<int8_t> phase;
    std::vector<int> level;
    std::vector<CRef> reason;
    std::vector<uint32_t> unit_proof;
    std::vector<double> activity;
    std::vector<int> heap, heap_pos;
    std::vector<char> seen;
    std::vector<int> trail, trail_lim;
    size_t qhead = 0;
    std::vector<int> assumps;
    std::vector<SatLit> core;
    double var_inc = 1, cla_inc = 1;
    double max_learnts = 0;
    bool ok = true;
    int nvars = 0;
    uint64_t rand_state = 91648253;
    uint64_t last_props = 0, last_conflicts = 0, last_decisions = 0;
    uint64_t propagations = 0;
    bool pushed = false;
    SatLit activation = 0;
    std::vector<int> rank;    // per variable, INT_MIN when never set
    std::vector<int> parked;  // popped undecided below min_rank, back into the heap at the next solve
    int min_rank;
    std::vector<uint32_t> chain_buf;
    std::vector<int> lits_buf, rest_buf;
};

// A proof-recording solver for the interpolation engines running on the SAT
// back end of this name ("-s"): the recording solver stands in for the
// simplifying back end "zsat"; other back ends have none (null).
SatSolver* new_proof_satsolver(const std::string& backend);

}  // namespace grendal
