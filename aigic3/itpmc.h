// Interpolation-based model checking: for bounds k = 1, 2, ...
// a growing union of interpolants over-approximates the reachable states,
// each interpolant an image of the union that cannot reach a bad state
// within the bound's window; a union that stops growing is an inductive
// invariant. A path found from the initial states themselves is a real
// counterexample.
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

class ItpMc : public Prover {
public:
    ItpMc(Options opts, Model* model, uint64_t prop);
    ~ItpMc() override;
    ItpMc(const ItpMc&) = delete;
    ItpMc& operator=(const ItpMc&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

private:
    void setup_init_trans();
    void reset_itp();
    int finite_run(int k);
    Aig interpolant(uint64_t proof, const std::vector<int>& groups);
    void extract_cex(bool from_itp, int last);

    Options options;
    Model* model;
    uint64_t prop_index;
    Aig init_aig = 0, trans_aig = 0, bad_aig = 0;
    SatSolverFactory* factory;
    SatSolver* itp_solver = nullptr;
    SatSolver* plain_solver;
    CnfConv* plain_cnf;
    ItpManager* itp_mgr = nullptr;
    ItpUnroll* unroller;
    int result = 2;
    std::vector<SatLit> assumptions;
    int reach_group = 1, b_group = 2, trans_group = 0;
    const SearchBoundCallback* callback = nullptr;
    std::vector<std::vector<Aig>> cex;
    int verbosity;
    int reached_depth = 0;
    int num_interpolants = 0;
    int num_resets = 0;
    double prove_time = 0, clausify_time = 0, solve_time = 0, itp_time = 0;
};

// Cuts a counterexample after its first step where the model's bad states
// hold (engines whose last bound checks several steps at once find paths
// that pass a bad state before their end). The steps list latch and input
// literals; the model's values are completed by simulation.
void trim_cex_at_bad(Model* model, uint64_t prop, std::vector<std::vector<Aig>>& cex);

}  // namespace grendal
