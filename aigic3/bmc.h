// Bounded model checking and k-induction over the step-by-step CNF
// encoding. BMC finds counterexamples to safety properties (a path to a bad
// state) and to liveness properties (a lasso whose loop passes a bad state);
// it never proves. KInduction proves or refutes safety properties with
// lazily added simple-path constraints.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"

namespace grendal {

class BmcCnfUnroll;

class BMC : public Prover {
public:
    BMC(Options opts, Model* model, uint64_t prop);
    ~BMC() override;
    BMC(const BMC&) = delete;
    BMC& operator=(const BMC&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override {
        return get_counterexample_trace(out, nullptr);
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out, const std::vector<Aig>* exclude);
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

    // Runs bounds 0, 1, ... for the target (0: counterexample, 2: bound hit).
    int do_prove(Aig target, bool liveness);
    // Handles bound k, which must be the unrolling's current step.
    int do_prove_step(Aig target, int k, bool liveness);
    // Handles the next bound of the engine's own property.
    int prove_step();
    // True when a state of the cube is reachable within the bounds.
    bool check_reachable(const std::vector<Aig>& cube);
    int get_reached_depth() const { return reached_depth; }

protected:
    void extract_cex(int k, bool liveness);
    void init_liveness(Aig);
    void step_liveness(Aig target, int k);

    Options options;
    Model* model;
    uint64_t prop_index;
    SatSolverFactory* factory;
    SatSolver* solver;
    BmcCnfUnroll* unroll;
    int status = 2;
    std::vector<SatLit> clause;
    std::vector<SatLit> assumptions;
    const SearchBoundCallback* callback = nullptr;
    std::vector<std::vector<Aig>> cex;
    int loop_index = -2;
    int verbosity;
    int min_bound;
    int max_bound;
    // Latches compared when a lasso closes: those of the model when the
    // engine was made. An engine driving this one may add latches later
    // (the k-liveness counter), which must not have to repeat.
    size_t loop_latches;
    std::vector<SatLit> saved_state;
    std::vector<SatLit> loop_selectors;
    SatLit in_loop = satLit_Undef;
    SatLit accepting_seen = satLit_Undef;
    int reached_depth = 0;
    bool init_encoded = false;
    double prove_time = 0, clausify_time = 0, preprocess_time = 0;
};

class KInduction : public Prover {
public:
    KInduction(Options opts, Model* model, uint64_t prop);
    ~KInduction() override {}

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

private:
    Options options;
    Model* model;
    uint64_t prop_index;
    SatSolverFactory* factory = nullptr;
    const SearchBoundCallback* callback = nullptr;
    std::vector<std::vector<Aig>> cex;
    int verbosity;
    int max_bound;
    uint64_t reached_depth = 0;
    uint64_t num_simple_path = 0;
    double prove_time = 0, clausify_time = 0, base_time = 0, step_time = 0, preprocess_time = 0;
};

}  // namespace grendal
