// Parameter synthesis by IC3 ("paramic3"): the parameters are latches that
// keep their initial value. When IC3 meets a violating run, the parameter
// values of the run's initial state become a bad region, which is blocked by
// a clause over the parameters in the live solvers, and the search goes on.
// At IC3's fixpoint the conjunction of the blocking clauses is the good
// region. A violation that no region can exclude ends the search with 0.
//
// Monotonic mode (turning a parameter false never removes a violation) keeps
// only the false parameters in a region, can bound the number of false
// parameters of searched runs, and can explore the regions in layers of
// increasing cardinality, one fresh sub-engine per layer.
//
// Invariant: every clause of `regions` that was blocked successfully is in
// the init and transition solvers; every solver IC3 rebuilds receives all
// of them again (send_init, new_frame, reset_trans_solver).
#pragma once

#include <cstdint>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "aigic3/ic3.h"
#include "aigic3/l2s.h"

namespace grendal {

class ParamIC3 : public IC3 {
public:
    // A search stopped by the region callback (value 1) or by the bound on
    // the probability error (value 0).
    class Interrupted : public std::exception {
    public:
        explicit Interrupted(int v) : value(v) {}
        const char* what() const noexcept override { return "parameter synthesis interrupted"; }
        int value;
    };

    ParamIC3(const Options& opts, Model* model, uint64_t prop_index);
    ~ParamIC3() override;

    int prove() override;
    Stats get_stats() override;
    bool set_param_region_callback(ParamRegionCallback* cb) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override;

    bool add_blocking_clause(const std::vector<Aig>& clause);
    bool block_bad_region(ProofObligationQueue& q);
    bool block_bad_init_region(IC3Solver& s);
    SatLit clausify_atmost(IC3Solver& s);
    void make_atmost_bound(uint64_t k);
    void assume_atmost_bound(IC3Solver& s);
    bool increase_atmost_bound(IC3Solver& s);

    // Layering driver and probability reporting.
    void update_stats(const ParamIC3& other);
    bool invariant_is_ok(ParamIC3& sub, const std::vector<std::vector<Aig>>& region_list,
                         std::vector<std::vector<Aig>>& inv);
    void get_invariant_clauses(std::vector<std::vector<Aig>>& out);
    bool reached_prob_threshold() const;
    double compute_current_prob();
    double estimate_missing_prob(uint64_t k);

    const std::vector<Aig>& get_params() const { return params; }

protected:
    void send_init(IC3Solver& s, SatLit act) override;
    void reset_trans_solver(IC3Solver& s, uint64_t k) override;
    IC3Solver& get_prop_solver(bool positive) override;
    void new_frame() override;
    bool check_init() override;
    bool get_bad_cube(Cube& out) override;
    void get_model_necessary(int level, const Cube& s, const Cube& inputs, const std::vector<Aig>* next,
                             Cube& out) override;
    bool is_cex(ProofObligationQueue& q) override;
    void print_frames_extra() override;

private:
    int prove_layering();
    bool monotonic() const { return options.paramic3_monotonic; }
    void setup_monotonic(IC3Solver& s);
    void add_region_clauses(IC3Solver& s, SatLit act);
    void note_region_size(size_t s);
    void print_prob_line(const char* prefix);
    bool bounded_base_is_ok(const std::vector<std::vector<Aig>>& region_list);

    std::unordered_set<Aig> param_set;
    std::vector<Aig> params;
    std::vector<std::vector<Aig>> regions;
    Aig atmost_constraint = 0;
    std::vector<Aig> bound_vars;
    std::vector<Aig> bound_lits;  // bound_vars with the signs of the current bound
    int64_t atmost_bound = -1;
    bool preferred = true;
    std::unordered_map<int, double> param_probs;
    std::vector<std::vector<Aig>>* parent_regions = nullptr;
    double cur_prob = 0.0;
    double missing_prob = 1.0;
    ParamRegionCallback* region_callback = nullptr;
    uint64_t num_bad_regions = 0, min_region_size = 0, max_region_size = 0;
};

// Parameter synthesis for a liveness property: the liveness-to-safety
// wrapper around "paramic3", which hands out the inner engine's good region.
class ParamIC3L2S : public L2S {
public:
    ParamIC3L2S(Options opts, Model* model, uint64_t prop) : L2S("paramic3", std::move(opts), model, prop) {}
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override {
        return inner ? inner->get_final_invariant(out) : false;
    }
};

void register_paramic3_engines();

}  // namespace grendal
