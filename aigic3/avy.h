// The Avy engine: one incremental proof-producing solver holds an unrolling
// with one step per frame; each iteration asks for a violation at the last
// step reachable from some frame, takes an interpolation sequence from the
// refutation and lets an IC3 pass turn it into blocked cubes of the frames
// (delta encoding: a cube of frame i holds in frames 1 .. i). A frame left
// without cubes ends the search with a proof.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/ic3.h"
#include "aigic3/itp.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"

namespace grendal {


// The IC3 pass of the Avy engine.
class AvyIC3 : public IC3 {
public:
    AvyIC3(Options opts, Model* model, uint64_t prop);
    ~AvyIC3() override {}

    bool init() { return initialize(); }
    Aig frame(uint64_t k);
    void reset_prop_solver(uint64_t i, const std::vector<Aig>& itps);
    void strengthen(uint64_t a, uint64_t b);
    bool mksafe(std::vector<std::vector<Cube>>& frames, uint64_t k, const std::vector<Aig>& itps);

    int prove() override { return 2; }
    // The pass is never run as an engine: its Prover slots answer as a
    // pass that holds nothing (the engine reports the statistics).
    Stats get_stats() override { return {}; }
    bool set_search_bound_callback(const SearchBoundCallback*) override { return false; }
    int get_counterexample_trace(std::vector<std::vector<Aig>>*) override { return -2; }
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }
};

class Avy : public Prover {
public:
    Avy(Options opts, Model* model, uint64_t prop);
    ~Avy() override;
    Avy(const Avy&) = delete;
    Avy& operator=(const Avy&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        callback = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override;

    // Self-checks by a solver of their own (the search does not call them),
    // true when they hold. seq over the model's variables is a safe
    // sequence: init implies seq[0], each element with one transition
    // implies the next one, and the last excludes the bad states.
    bool debug_check_safe(const std::vector<Aig>& seq);
    // The frames (frame 0 empty) make a safe sequence: init, then for each
    // later frame the clauses of its cubes and of all frames above it.
    bool debug_check_trace(const std::vector<std::vector<Cube>>& fs);
    // Entry j-1 of itps is an interpolant at step j of the unrolling of
    // bound N-1 (N the frames of the search) strengthened by the frames'
    // clauses: implied by steps 0 .. j-1, inconsistent with steps j .. N-1.
    bool debug_check_interpolants(const std::vector<Aig>& itps);

private:
    bool setup_init_trans();
    bool init_has_inputs();
    bool check_init();
    void new_frame();
    void unroll_frames();
    bool seen(const Cube& c, size_t i) const;
    int get_interpolants();
    void extract_cex();
    void print_frames();
    bool fixpoint();
    SatLit clausify(Aig f, size_t j);
    SatLit clausify_trans(size_t N);

    Options options;
    Model* model;
    uint64_t property;
    Aig init = 0, trans = 0, prop = 0;
    SatSolverFactory* factory;
    SatSolver* solver = nullptr;
    ItpManager* itp = nullptr;
    ItpUnroll* unroller = nullptr;
    int status = 2;
    std::vector<SatLit> clause;
    std::vector<SatLit> assumptions;
    std::vector<Aig> interpolants;
    std::vector<std::vector<Cube>> frames;
    std::vector<int> step_groups;
    std::vector<int> group_step;  // per group, its step
    // Variables that joined a group since the last query, and per variable
    // its decision rank: the last step whose group holds it.
    std::vector<std::pair<int, int>> new_members;
    std::vector<int> var_rank;
    std::vector<SatLit> step_acts;
    std::vector<std::vector<Cube>> seen_lists;
    ItpTemplate trans_template;
    std::vector<std::pair<Aig, int>> trans_leaves;  // (model variable, step offset) of each template leaf
    std::vector<Aig> leaf_scratch;
    const SearchBoundCallback* callback = nullptr;
    std::vector<std::vector<Aig>> trace;
    int verbosity;
    int reached_depth = 0;
    int num_interpolants = 0;
    double prove_time = 0, clausify_time = 0, solve_time = 0, itp_time = 0, ic3_time = 0;
};

}  // namespace grendal
