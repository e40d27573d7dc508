// IC3 (property-directed reachability) over AIG models, algorithm "ic3".
// One property of one model is checked: an invariant, or a liveness
// property reduced to safety by a k-liveness counter.
//
// Life cycle: constructed (no solvers) -> prove(): initialize (solvers
// [initial-state, frame(s), property], frame 0) -> initial check -> frame 1
// -> loop { bad cube? block it recursively : new frame + propagation } until
// a fixpoint (1), a counterexample (0) or a bound (2). Afterwards the
// counterexample trace or the final invariant can be read.
//
// Frame lemmas live in incremental SAT solvers behind activation literals:
// a cube recorded at frame k is blocked in every frame up to k.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <vector>

#include "aigic3/ic3helpers.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"
#include "aigic3/unroll.h"

namespace grendal {

class BMC;

class Model;
class CnfConv;

// The record that repeated reachability shares with the IC3 instances it
// drives and with the invariant reducer; they only read it.
struct RLiveData {
    const Options* options = nullptr;
    AigManager* manager = nullptr;
    std::vector<Aig> cube;  // state the current check starts from; empty: the initial states
    Aig shoals = 0;         // disjunction of the shoals found so far
};

// An engine that repeated reachability can drive: after set_rlive the bad
// states are the accepting states (property literal false) outside the
// shoals with a successor outside them, and transitions out of shoal states
// are removed; add_rlive_shoal adds one more shoal to an engine that may be
// proved again afterwards, keeping what it learnt.
class RLiveProver : public Prover {
public:
    virtual void set_rlive(const RLiveData& d) = 0;
    virtual void add_rlive_shoal(Aig a) = 0;
};

struct IC3Solver {
    SatSolver* sat_solver = nullptr;  // owned
    CnfConv* cnf = nullptr;           // owned
    // Activation literals: with repeated-reachability data entry 0 is the
    // rlive literal (it switches the shoal exclusion on) and frame f owns
    // entry f + 1; otherwise frame f owns entry f.
    std::vector<SatLit> acts;
    uint64_t tmp_clauses = 0;         // temporary and dead clauses since the last rebuild
    uint64_t level = 0;               // frame the solver was built for
};

class IC3 : public RLiveProver {
public:
    IC3(const Options& opts, Model* model, uint64_t prop_index);
    ~IC3() override;
    IC3(const IC3&) = delete;
    IC3& operator=(const IC3&) = delete;

    int prove() override;
    Stats get_stats() override;
    bool set_search_bound_callback(const SearchBoundCallback* cb) override;
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override;
    bool set_initial_clauses(const std::vector<std::vector<Aig>>& clauses) override;
    // Repeated-reachability mode: checks from the initial states (an empty
    // cube) or from the successors of the state the cube fixes.
    void set_rlive(const RLiveData& d) override;
    void add_rlive_shoal(Aig a) override;

    static bool cube_lt(Aig a, Aig b) { return aig_lt(a, b); }
    int prop_kind() const;
    Aig prop_aig();
    const KLivenessCounter* get_klive_counter() const { return &klive; }
    void print_frames(int k);
    std::string cube2str(const Cube& c) const;
    uint64_t get_depth() const { return depth; }
    const std::vector<std::vector<FrameCube>>& get_frames() const { return frames; }

    // Literal activities (inductive generalisation ordering).
    struct ActManager {
        std::unordered_map<uint64_t, float>* activity;
        void decay();
        void count(const Cube& c);
    };
    struct ActLt {
        std::unordered_map<uint64_t, float>* activity;
        bool descending;
        bool operator()(Aig a, Aig b) const;
    };
    // Cubes by average activity of their variables, highest first.
    struct ParentLt {
        std::unordered_map<uint64_t, float>* activity;
        bool operator()(const Cube& x, const Cube& y) const;
    };

protected:
    bool initialize();
    virtual void send_init(IC3Solver& s, SatLit act);
    virtual void reset_trans_solver(IC3Solver& s, uint64_t k);
    virtual IC3Solver& get_prop_solver(bool bad);
    virtual void new_frame();
    virtual bool check_init();
    bool check_init_rlive(IC3Solver& s);
    virtual bool get_bad_cube(Cube& out);
    virtual void get_model_necessary(int level, const Cube& s, const Cube& inputs,
                                     const std::vector<Aig>* next, Cube& out);
    virtual void get_next(const Cube& c, std::vector<Aig>& out, int frame);
    virtual bool is_cex(ProofObligationQueue& q);
    virtual int extend_k_liveness();
    bool is_liveness_cex();
    virtual void print_frames_extra() {}

    // Solvers and frames.
    void fresh_solver(IC3Solver& s, bool relevance);
    void delete_solver(IC3Solver& s);
    void send_statevars(IC3Solver& s);
    void send_inputvars(IC3Solver& s);
    void send_trans(IC3Solver& s, SatLit act);
    void send_constraint(IC3Solver& s, int K, ModelUnroll* u, SatLit label);
    void send_frame(IC3Solver& s, const std::vector<FrameCube>& frame, SatLit act);
    void add_cube_as_clause(IC3Solver& s, const Cube& c, SatLit lit);
    SatLit get_prop_constraint_label(IC3Solver& s);
    SatLit get_prop(IC3Solver& s, ModelUnroll& u, int K, bool prefix);
    void reset_init_solver();
    void reset_prop_solver();
    void build_frame_solver(IC3Solver& s, uint64_t level, bool gc);
    void add_frame_clause(int k, const FrameCube& fc);
    void gc_frame(int k);
    bool is_blocked(const Cube& c, int k);
    bool solve(IC3Solver& s, bool approx, bool track);
    bool is_initial(const Cube& c);
    void extract_model(int k, Cube& cube, Cube& inputs);
    void extract_succ(int k, Cube& out);
    Aig cube2aig(const Cube& c);
    IC3Solver& frame_solver(int frame);
    void push_frame_acts(IC3Solver& s, int i);

    // Generalisation and blocking.
    void generalize_model(int level, const Cube& s, const Cube& inputs, const std::vector<Aig>* succ,
                          Cube& out);
    bool rec_block_cube(const Cube& bad, int level);
    bool try_blocking(const Cube& c, int i, Cube* out, int* out_level, bool want_pred, Cube* out_inputs,
                      bool want_succ);
    bool try_blocking_reduce_aux(IC3Solver& s, int i, const Cube& cube, const std::vector<Aig>& next,
                                 Cube* out, int* out_level);
    void ensure_not_initial(IC3Solver& s, Cube& out, const Cube& cube, const std::vector<Aig>& next,
                            SatLitSet& core);
    // Level-1 blocking of a check from a state: frame 0 starts as every
    // state and is refined lazily with the predecessors found outside the
    // successors of that state.
    bool try_blocking_rlive_aux(const Cube& c, Cube* out, int* out_level, bool want_pred, Cube* out_inputs);
    // A check that starts from the successors of the state rlive_data->cube.
    bool rlive_mode() const { return rlive_data && !rlive_data->cube.empty(); }
    // Offset of the frame entries in a frame solver's acts.
    size_t act_offset() const { return rlive_data ? 1 : 0; }
    void add_blocked_cube(Cube& c, int level);
    void generalize_and_push_forward(Cube& c, int& level);
    void push_forward(Cube& c, int& level);
    void generalize_iter(Cube& c, int& level);
    void generalize_mic(Cube& c, int& level, int rec);
    bool do_ctg_down(Cube& t, int& level, int rec, int max_ctgs, int max_rec);
    void up(Cube& c, int level);
    bool generalize_predict(Cube& c, int& level);
    static Cube diff_set(const Cube& a, const Cube& b);
    void order_literals(const Cube& c, Cube& order);
    bool propagate_blocked_cubes();
    void build_init_cex(IC3Solver& s, unsigned k);
    void implicate_init(const Cube& c, Cube& out);
    void implicate_rec(IC3Solver& s, std::vector<Aig>& B, const Cube& C, const std::vector<Aig>& P,
                       Cube& out, SatLitSet& K);
    // The same minimisation element by element (one solver call per
    // candidate, so quadratic in the assumptions passed); the generalisation
    // uses implicate_rec.
    void implicate_rec_slow(IC3Solver& s, const std::vector<Aig>& B, const Cube& C, const std::vector<Aig>& P,
                            Cube& out);
    void reward(const Cube& c);
    // Decision-variable relevance ("-ic3-sat-relevant").
    void reset_frame_relevant(int k);
    void fill_frame_relevant(int k, std::unordered_set<int>& r);
    void add_cube_relevant(int k, const Cube& c);
    void set_sat_relevant(int k, const Cube& c);
    void set_sat_relevant(int k, const Cube& c, const std::vector<Aig>& x);
    void actsort(Cube& c, bool descending);
    void parents(const Cube& c, int k, std::vector<Cube>& out, bool all);
    // Blocks the first parent lemma of `order` (one level below) that is
    // still inductive at `level`, rewarding it: `c` and `level` become it.
    bool block_by_parent(const Cube& order, Cube& c, int& level, bool mic);
    std::unordered_set<Aig> parent(const Cube& c, int level);
    uint8_t& var_mark(Aig l);
    // Rlive mode: the constraint with the state outside the shoals; the
    // transition relation from a state outside the shoals to a successor
    // outside them.
    Aig rlive_state_constraint();
    Aig rlive_prop_constraint();
    Aig rlive_next(Aig a);

    Options options;
    Model* model;
    uint64_t prop_index;
    SatSolverFactory* solver_factory = nullptr;
    bool good_lemmas_branching = false;
    bool good_lemmas_refer_skipping = false;
    bool predict_enabled = false;
    uint64_t random_state = 0;
    std::vector<IC3Solver> solvers;
    IC3Solver gen_solver;
    ModelUnroll unroller;
    std::vector<std::vector<FrameCube>> frames;
    std::vector<uint64_t> inactive_count;
    // Per frame: the successor state that stopped a lemma (keyed by the AIG
    // of its cube) from moving up, for lemma prediction.
    std::vector<std::unordered_map<Aig, Cube>> ctp_map;
    // Per frame: the SAT variables relevant to queries on it; the queried
    // cube's variables; the sets handed to the back end for one query.
    std::vector<std::unordered_set<int>> frame_relevant;
    std::unordered_set<int> cube_relevant;
    std::vector<const std::unordered_set<int>*> relevant_list;
    uint64_t depth = 0;
    bool gc_enabled = true;
    bool cubegen_enabled = true;
    SatLit prop_lit = satLit_Undef;
    SatLit constraint_label = satLit_Undef;
    std::vector<SatLit> assumptions;
    KLivenessCounter klive;
    // Lasso search that complements the counter on liveness properties.
    std::unique_ptr<BMC> klive_bmc;
    uint64_t block_iterations = 0;
    int64_t reset_period = 0;
    std::vector<std::vector<Aig>> cex_trace;
    bool cex_complete = false;
    int cex_code = -2;
    int verbosity = 0;
    std::unordered_map<uint64_t, float> activity;
    ActManager act_manager;
    COIManager coi;
    const SearchBoundCallback* search_bound_cb = nullptr;
    std::vector<Cube> initial_clauses;
    std::vector<uint8_t> var_marks;
    bool proved = false;  // the last prove() ended in a fixpoint
    bool klive_given = false;  // klive was copied from another engine: keep it
    const RLiveData* rlive_data = nullptr;  // not owned; set by set_rlive
    AigMap next_state_map;                   // latch -> its next-state variable
    std::vector<Aig> shoal_stack, shoal_leaves;
    // Work data lent to the converters that encode general shoals.
    AigManager::CnfData rlive_cnf_data = nullptr;
    bool owns_rlive_cnf_data = false;

    // Scratch of the hot paths, kept to avoid allocation per query.
    SatLitSet core;
    std::vector<Aig> next_scratch;
    // Input copies of the property unrolling's steps (see extract_model).
    std::vector<Aig> top_inputs;
    Cube tb_cube, tb_model, tb_inputs, tb_reduced, gm_necessary, gm_fixed;

    // Statistics.
    uint32_t num_solve_calls = 0, num_solve_sat_calls = 0, num_solve_unsat_calls = 0,
             num_solve_approx_calls = 0, num_solve_approx_unsat_calls = 0, num_added_cubes = 0,
             num_subsumed_cubes = 0, num_reset = 0, num_gc_frame = 0, num_try_blocking = 0,
             num_added_ctgs = 0, num_mic_down_calls = 0, num_mic_down_good = 0, num_mic_up_calls = 0,
             num_mic_up_good = 0, num_mic_abort = 0;
    uint64_t num_solve_conflicts = 0, num_solve_propagations = 0, num_solve_decisions = 0;
    uint32_t num_indgen_predict_calls = 0, num_indgen_predict_good = 0;
    double unsat_decisions_m2 = 0, unsat_decisions_mean = 0;
    double solve_time = 0, solve_sat_time = 0, solve_unsat_time = 0, get_bad_cube_time = 0,
           rec_block_cube_time = 0, generalize_model_time = 0, generalize_and_push_time = 0,
           propagate_forward_time = 0, try_blocking_time = 0, reset_time = 0, clausify_time = 0,
           preprocess_time = 0, ctg_time = 0, mic_up_time = 0, indgen_predict_time = 0,
           set_sat_relevant_time = 0, prove_time = 0;
};

// Registers "ic3" in the engine registry (done once; also run by the
// registry before its first lookup).
void register_ic3_engine();

}  // namespace grendal
