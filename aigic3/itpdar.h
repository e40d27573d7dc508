// Dual approximated reachability: a forward sequence F[i] over-approximating
// the states reachable in exactly i steps and a backward sequence B[j]
// over-approximating the states that reach a bad state in exactly j steps,
// strengthened by interpolants of one-step (local) or initial-path (global)
// refutations until either sequence reaches a fixpoint or a real path to a
// bad state is found. F lives at step 0, B at step 1 of the unrolling.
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

class ItpDar : public Prover {
public:
    ItpDar(Options opts, Model* model, uint64_t prop);
    ~ItpDar() override;
    ItpDar(const ItpDar&) = delete;
    ItpDar& operator=(const ItpDar&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        search_bound_cb = cb;
        return true;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

    // Self-checks by a solver of their own (the search does not call them),
    // true when they hold. A local interpolant I over the model's
    // variables, forward of F[index] and T against B[top - index] (I taken
    // at step 1), backward of B[index] and T against F[top - index] (I at
    // step 0): (A and not I) or (I and B) is unsatisfiable.
    bool debug_check_loc_itp(int top, int index, Aig I, bool forward);
    // The same test for an interpolant I over the model's variables at step
    // m of the global unrolling towards target (over the model's variables)
    // at step depth: A is init and the transitions before step m, B the
    // transitions from step m on and the target.
    bool debug_check_glb_itp(int m, int depth, Aig I, Aig target);
    // F (forward) or B starts with init at step 0 (bad at step 1), each
    // later element holds the image (preimage) of the one before and
    // excludes bad (init).
    bool debug_check_rs(bool forward);

private:
    // Whether the formula of the unrolling's manager is unsatisfiable.
    bool debug_refuted(Aig f);
    void setup_init_trans();
    void reset_loc();
    void reset_glb();
    int find_strengthen();
    bool local_test(int i, int j);
    void iter_ls(int a, bool flag);
    bool loc_strengthen();
    bool glb_strengthen();
    bool fixpoint(bool forward);
    void extract_cex(int k);
    Aig itp(const std::vector<int>& groups, ItpManager* mgr, SatSolver* solver, int step);
    int assert_in_new_group(Aig a);

    Options options;
    Model* model;
    uint64_t prop_index;
    Aig init_aig = 0, trans_aig = 0, bad_aig = 0, trans0_aig = 0;
    SatSolverFactory* solver_factory;
    SatSolver* loc_solver = nullptr;
    SatSolver* plain_solver = nullptr;
    CnfConv* plain_cnf = nullptr;
    ItpManager* loc_mgr = nullptr;
    ItpUnroll* itp_unroll = nullptr;
    ItpManager* glb_mgr = nullptr;
    SatSolver* glb_solver = nullptr;
    int result = 2;
    std::vector<SatLit> assumptions;
    const SearchBoundCallback* search_bound_cb = nullptr;
    std::vector<Aig> fwd, bwd;
    int loc_trans_group = 0, loc_fwd_group = 1, loc_bwd_group = 2;
    std::vector<int> glb_groups;
    std::vector<std::vector<Aig>> cex;
    int verbosity;
    int reached_depth = 0;
    int num_sat_checks = 0, num_fixpoint_checks = 0, num_loc_strengthen = 0, num_glb_strengthen = 0,
        num_interpolants = 0;
    double prove_time = 0, clausify_time = 0, solve_time = 0, itp_time = 0, fixpoint_time = 0;
};

}  // namespace grendal
