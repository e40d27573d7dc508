// Liveness by repeated reachability, algorithm "rlive". A property "p holds
// eventually always" fails exactly when some accepting state (p false) can
// reach itself again. The engine searches for such a state by a depth-first
// chain of reachability checks, each one an IC3 run: an initial check from
// the initial states, and sequence checks from the last accepting state
// found. A sequence check that fails proves a set of states from which no
// accepting state can be reached any more: a shoal, excluded from every
// later check. The property holds when the initial check fails; it is
// violated when the chain returns to an accepting state on it, and the
// chain then makes a lasso.
//
// Every check is an IC3 run in repeated-reachability mode (RLiveProver): a
// bad state is an accepting state outside the shoals with a successor
// outside them, and no transition leaves a shoal state. The initial checks
// are made by one long-lived instance, proved again after each new shoal
// and keeping its frames; a sequence check is a fresh instance whose initial
// states are the successors of the state it starts from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aigic3/cnf.h"
#include "aigic3/ic3.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"
#include "aigic3/unroll.h"

namespace grendal {

class RLive : public Prover {
public:
    typedef std::vector<std::vector<Aig>> Trace;

    RLive(Options opts, Model* model, uint64_t prop_index);
    ~RLive() override;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override;
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

    // Dead-state pruning of the accepting state s: true when every
    // successor of s lies in a shoal; the shoals it creates go to L.
    bool prune_dead(const std::vector<Aig>& s, std::vector<Aig>& L);
    // Joins the trace stack into a lasso returning to the last state of
    // entry k.
    void build_cex(size_t k, const std::vector<Trace>& stack);

private:
    struct PrintCB : Prover::SearchBoundCallback {
        const SearchBoundCallback* next = nullptr;
        int verbosity = 0;
        mutable int last = -1;
        int operator()(int bound) const override;
    };

    int do_prove();
    // One reachability check: 0 an accepting state was reached (its trace
    // in out), 1 none (with a non-empty cube, the invariant's clauses in
    // out), 2 undecided.
    int prove_aux(RLiveProver* prover, double& timer, RLiveData& D, Trace& out);
    void add_shoal(RLiveData& D, Aig g);
    Aig get_shoal(Trace& inv, RLiveData& D);
    double do_reset(RLiveData& D, bool first);
    void add_dead_exclusion(Aig g);
    void add_bounded_exclusion(Aig g);
    // Successor search by a bounded unrolling from D.cube; true with the
    // trace of the first accepting state found.
    bool prove_bounded(RLiveData& D, Trace& out);
    void widen(std::vector<Aig>& C, std::vector<SatLit>& X, int effort);
    void remove_inputs(Model* m, std::vector<Aig>& step);
    Aig OR(Aig a, Aig b);

    Options options;
    Model* model;
    uint64_t prop_index;
    int verbosity;
    int shoals_at_reset = 0;
    const SearchBoundCallback* search_bound_callback = nullptr;
    Trace cex;
    int cex_loop = -2;
    SatSolverFactory* solver_factory;
    Options inner_options;
    uint64_t rng;
    AigMap next_subst;
    std::unique_ptr<SatSolver> dead_solver;
    std::unique_ptr<CnfConv> dead_conv;
    std::unique_ptr<ModelUnroll> unroller;  // with its own store
    std::unique_ptr<IC3> main_ic3;          // the instance of the initial checks
    std::unique_ptr<SatSolver> bounded_solver;
    std::unique_ptr<CnfConv> bounded_conv;

    int num_initial_prove_checks = 0, num_sequence_prove_checks = 0, num_shoals = 0, num_dead_pruning_calls = 0,
        num_dead_pruning_shoals = 0, num_dead_pruning_blocked = 0, max_sequence_length = 0,
        num_shoal_enlargements = 0, num_prove_bounded = 0, num_resets = 0;
    double initial_prove_time = 0, sequence_prove_time = 0, dead_pruning_time = 0, shoal_enlargement_time = 0,
           prove_bounded_time = 0, reset_time = 0, prove_time = 0;
};

void register_rlive_engine();

}  // namespace grendal
