// Model checking with interpolation sequences: one growing relational
// unrolling in a proof-producing solver, one interpolation group per step.
// At bound k the query "a bad state in exactly k steps" is either satisfied
// (a counterexample) or refuted; the refutation yields I_1..I_k, and I_j is
// conjoined into R[j-1], the over-approximation of the states reachable in
// exactly j steps. Once some R[i] lies inside R[0] or ... or R[i-1], the
// initial states together with that union are an inductive invariant that
// excludes the bad states.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"

namespace grendal {

class CnfConv;
class ItpManager;
class ItpUnroll;

class ItpSeq : public Prover {
public:
    ItpSeq(Options opts, Model* model, uint64_t prop);
    ~ItpSeq() override;
    ItpSeq(const ItpSeq&) = delete;
    ItpSeq& operator=(const ItpSeq&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        search_bound_cb = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

    // Self-test of one approximation: the initial states imply R[j], R[j]
    // excludes the bad states and R[j] is inductive.
    bool debug_check_invar(int j);

    // After a proof: the inductive invariant found, the initial relation or
    // R[0] or ... or R[i-1] for the approximation R[i] that added nothing,
    // in the model's AIG store; 0 otherwise. Lets a caller certify the
    // proof although the engine gives no clause invariant.
    Aig fixpoint_invariant() const { return invariant; }

private:
    void setup_init_trans();
    bool update_reachable(int k);
    bool fixpoint();
    void extract_cex(int k);
    int open_group();
    void assert_aig(Aig a, int group);

    Options options;
    Model* model;
    uint64_t prop_index;
    Aig init_aig = 0, trans_aig = 0, bad_aig = 0;
    SatSolverFactory* solver_factory;
    SatSolver* itp_solver = nullptr;
    SatSolver* plain_solver = nullptr;
    CnfConv* plain_cnf = nullptr;
    ItpManager* itp_mgr = nullptr;
    ItpUnroll* itp_unroll = nullptr;
    int result = 2;
    std::vector<SatLit> assumptions;
    const SearchBoundCallback* search_bound_cb = nullptr;
    std::vector<Aig> reach;
    std::vector<int> groups;
    std::vector<std::vector<Aig>> cex;
    Aig invariant = 0;
    int verbosity;
    int reached_depth = 0;
    int num_sat_checks = 0, num_fixpoint_checks = 0, num_interpolants = 0;
    double prove_time = 0, clausify_time = 0, solve_time = 0, itp_time = 0, fixpoint_time = 0;
};

}  // namespace grendal
