// Interpolation-based model checking over the relational
// unrolling.
#include "aigic3/itpmc.h"

#include <algorithm>
#include <iostream>

#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/itp.h"
#include "aigic3/proofsat.h"
#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

// Decides a property by raising a bound k until it finds a path to a bad state, a proof or the
// depth limit. The plain solver first tests whether an initial state is itself bad; then
// finite_run grows a union of state sets in the proof-producing solver and asks the plain solver
// whether a new interpolant adds anything. Interpolants come back over the model's variables, so
// they can be clausified there and unrolled again at step 0. The result is 0 for a counterexample,
// 1 for a proof, 2 for undecided. A model must be read by extract_cex before its solver runs
// again.
ItpMc::ItpMc(Options opts, Model* m, uint64_t prop)
    : options(std::move(opts)), model(m), prop_index(prop) {
    verbosity = options.verb;
    factory = SatSolverFactory::get(options.solver);
    if (!factory) throw Prover::error("unknown SAT solver " + options.solver);
    plain_solver = factory->new_satsolver(false);
    plain_cnf = new CnfConv(&model->aigmgr(), plain_solver, options.cnf_algo, false, false);
    unroller = new ItpUnroll(model);
}

ItpMc::~ItpMc() {
    // The interpolation manager's converters free only their own tables, so
    // the unroller's manager may go first.
    delete unroller;
    delete plain_cnf;
    delete plain_solver;
    delete itp_mgr;
    delete itp_solver;
}

void ItpMc::setup_init_trans() {
    if (!init_aig) init_aig = model->init_relation();
    if (!trans_aig) trans_aig = model->trans_relation();
    bad_aig = AigManager::aig_not(model->prop_formula(prop_index));
}

// Drops the clauses and groups gathered by earlier bounds. This may happen between two calls of
// finite_run, which builds its B side and its union anew, but not within one, since g, m and r0
// are literals of the current solver.
void ItpMc::reset_itp() {
    delete itp_mgr;
    // Cleared at once, so that the destructor does not free the manager twice if the throw below
    // is taken.
    itp_mgr = nullptr;
    delete itp_solver;
    itp_solver = new_proof_satsolver(options.solver);
    if (!itp_solver) throw Prover::error("no proof generation available for solver " + options.solver);
    itp_mgr = new ItpManager(&unroller->own(), itp_solver, options.cnf_algo);
    trans_group = itp_mgr->new_group();
    reach_group = itp_mgr->new_group();
    b_group = itp_mgr->new_group();
    SatLit t0;
    {
        TimeKeeper t(clausify_time);
        t0 = itp_mgr->clausify(unroller->unroll(trans_aig, 0), trans_group);
    }
    // The first transition holds for the life of this solver.
    itp_solver->add_clause(t0);
}

int ItpMc::prove() {
    TimeKeeper pt(prove_time);
    setup_init_trans();
    SatLit pi, pb;
    {
        TimeKeeper t(clausify_time);
        pi = plain_cnf->clausify(init_aig);
        pb = plain_cnf->clausify(bad_aig);
    }
    bool sat;
    {
        TimeKeeper t(solve_time);
        // Both literals are assumptions rather than clauses, so this solver stays unconstrained
        // for the containment checks in finite_run.
        sat = plain_solver->solve({pi, pb});
    }
    if (sat) {
        extract_cex(false, 0);
        result = 0;
        return 0;
    }
    reset_itp();
    const int N = options.ic3_sat_reset;
    int T = N;
    const int M = options.maxdepth;
    for (int k = 1;; ++k) {
        reached_depth = k;
        result = finite_run(k);
        if (result != 2) break;
        if (callback) (*callback)(k);
        // The bound and the interpolant count together measure how much the solver has gathered.
        // With N = 100, k = 10 and 91 interpolants give 101 > 100, so the solver is replaced and T
        // becomes 91 + 100 + 10 = 201. With N = 0 no reset happens.
        if (T > 0 && k + num_interpolants > T) {
            ++num_resets;
            T = num_interpolants + N + k;
            reset_itp();
        }
        // With M = 5 the loop ends after k = 5 and leaves result at 2; M = 0 sets no limit.
        if (M > 0 && k + 1 > M) break;
    }
    return result;
}

// Returns 2 when the query becomes satisfiable after the union has been widened: the path may then
// start in a state that is not reachable, so a larger k has to decide.
int ItpMc::finite_run(int k) {
    AigManager& U = unroller->own();
    const int w = options.itp_bad_window;
    Aig B = U.aig_true();
    // The transition at step 0 is already in the solver on the other side of the cut. For k = 3
    // this adds steps 1 and 2, which makes three transitions; for k = 1 it adds none.
    for (int i = 1; i < k; ++i) B = U.aig_and(B, unroller->unroll(trans_aig, i));
    Aig bads = unroller->unroll(bad_aig, k);
    // A window of w covers the last w steps: with k = 5 and w = 2, step 4 joins step 5. With w = 0
    // the steps 1 to k are all covered.
    for (int i = 1; i < k; ++i)
        if (w == 0 || k - i < w)
            bads = AigManager::aig_not(U.aig_and(AigManager::aig_not(bads), AigManager::aig_not(unroller->unroll(bad_aig, i))));
    B = U.aig_and(B, bads);
    SatLit g, r0, p0;
    {
        TimeKeeper t(clausify_time);
        // g is assumed in the solve below and not added as a clause, so the next bound is not tied
        // to this bound's bad states.
        g = itp_mgr->clausify(B, b_group);
    }
    // The activation literal of the union, then the initial states as its
    // first member.
    SatLit m = itp_solver->new_var();
    itp_mgr->set_group(m, reach_group);
    {
        TimeKeeper t(clausify_time);
        r0 = itp_mgr->clausify(unroller->unroll(init_aig, 0), reach_group);
        p0 = plain_cnf->clausify(init_aig);
    }
    // Assuming m forces at least one member of the union to hold. After two interpolants the
    // clause reads (-m or r0 or r1 or r2) under a fresh m; the shorter clauses before it are
    // satisfied by making their old literals false.
    std::vector<SatLit> act{-m, r0};
    itp_solver->add_clause(act);
    std::vector<SatLit> fix{p0};
    int res = 2;
    const std::vector<int> bgroups{b_group};
    if (verbosity) std::cout << k << ": " << std::flush << "." << std::flush;
    for (int i = 1;; ++i) {
        bool sat;
        {
            TimeKeeper t(solve_time);
            sat = itp_mgr->solve({g, m});
        }
        if (sat) {
            // In the first round the union is just the initial states, so the path is real. Later
            // rounds leave res at 2.
            if (i == 1) {
                res = 0;
                extract_cex(true, k);
            }
            break;
        }
        Aig I = interpolant(itp_solver->get_unsat_proof(), bgroups);
        SatLit q;
        {
            TimeKeeper t(clausify_time);
            q = plain_cnf->clausify(I);
        }
        assumptions.assign(1, q);
        for (SatLit p : fix) assumptions.push_back(-p);
        {
            TimeKeeper t(solve_time);
            sat = plain_solver->solve(assumptions);
        }
        if (!sat) {
            res = 1;
            break;
        }
        SatLit r;
        {
            TimeKeeper t(clausify_time);
            r = itp_mgr->clausify(unroller->unroll(I, 0), reach_group);
        }
        act.push_back(r);
        m = itp_solver->new_var();
        itp_mgr->set_group(m, reach_group);
        act[0] = -m;
        itp_solver->add_clause(act);
        fix.push_back(q);
        if (verbosity) std::cout << "." << std::flush;
    }
    if (verbosity) std::cout << std::endl;
    return res;
}

Aig ItpMc::interpolant(uint64_t proof, const std::vector<int>& groups) {
    ++num_interpolants;
    TimeKeeper t(itp_time);
    return itp_mgr->interpolant_base(proof, groups, unroller);
}

void ItpMc::extract_cex(bool from_itp, int last) {
    cex.clear();
    for (int s = 0; s <= last; ++s) {
        std::vector<Aig> step;
        auto add = [&](Aig v, bool latch) {
            SatLit l;
            SatValue val;
            if (!from_itp) {
                l = plain_cnf->lookup(v);
                if (l == satLit_Undef) return;
                val = plain_solver->get_model_value(l);
            } else {
                // The group of the step; a latch left out of the initial
                // states (uninitialised) is read where the first transition
                // mentions it, or its initial value would be lost.
                int grp = s > 0 ? b_group : latch ? reach_group : trans_group;
                Aig u = unroller->unroll(v, s);
                l = itp_mgr->lookup(u, grp);
                if (l == satLit_Undef && s == 0 && latch) l = itp_mgr->lookup(u, trans_group);
                // A variable without a literal had no part in the query, so the step leaves it out
                // and may be partial.
                if (l == satLit_Undef) return;
                val = itp_solver->get_model_value(l);
            }
            if (val == satValue_True) step.push_back(v);
            else if (val == satValue_False) step.push_back(AigManager::aig_not(v));
        };
        for (Aig v : model->statevars()) add(v, true);
        for (Aig v : model->inputs()) add(v, false);
        // L2S::get_counterexample_trace merges steps with latch lists by node id and depends on
        // sorted literals.
        trux::sortimpl::sort(step.data(), step.size(), aig_lt);
        cex.push_back(step);
    }
}

// Returns -1 when a trace is delivered and -2 when there is none, in which case out is left
// untouched.
int ItpMc::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (cex.empty()) return -2;
    if (out != &cex) *out = cex;
    return -1;
}

Stats ItpMc::get_stats() {
    Stats s;
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "num_interpolants", num_interpolants);
    add_stat(s, "num_resets", num_resets);
    add_stat(s, "clausify_time", clausify_time);
    add_stat(s, "solve_time", solve_time);
    add_stat(s, "itp_time", itp_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", get_mem_used_bytes() >> 20);
    return s;
}

void trim_cex_at_bad(Model* model, uint64_t prop, std::vector<std::vector<Aig>>& cex) {
    // Simulate the trace with two-valued values (unknown values false, an
    // uninitialised latch from the trace); stop at the first bad step.
    AigManager& A = model->aigmgr();
    Aig bad = AigManager::aig_not(model->prop_formula(prop));
    std::unordered_map<Aig, bool> state;
    for (Aig l : model->statevars()) {
        Aig iv = model->init_value(l);
        // A latch whose initial value is not the constant true starts as false here; literals in
        // step 0 of the trace can still override that.
        state[l] = iv == A.aig_true();
    }
    for (size_t k = 0; k < cex.size(); ++k) {
        std::unordered_map<Aig, bool> val;
        for (Aig v : model->inputs()) val[v] = false;
        for (Aig l : model->statevars()) val[l] = state[l];
        for (Aig x : cex[k]) {
            Aig n = AigManager::node(x);
            // After step 0 the latch literals of the trace are ignored, because the simulated
            // state already fixes those values.
            if (k == 0 || model->is_inputvar(n)) val[n] = !AigManager::is_neg(x);
        }
        // Values hold for one step only, so the memo is rebuilt per step and shared by the bad
        // check and the next-state functions.
        std::unordered_map<Aig, bool> memo;
        std::vector<Aig> st;
        // Walks the graph with an explicit stack, so its depth does not use up the call stack. A
        // node stays on the stack until both children have values.
        auto eval = [&](Aig e) {
            st.assign(1, AigManager::node(e));
            while (!st.empty()) {
                Aig n = st.back();
                if (memo.count(n)) { st.pop_back(); continue; }
                if (A.is_const(n)) { memo[n] = true; st.pop_back(); continue; }
                if (AigManager::is_var(n)) { memo[n] = val.count(n) && val[n]; st.pop_back(); continue; }
                Aig x = AigManager::left(n), y = AigManager::right(n);
                auto ix = memo.find(AigManager::node(x)), iy = memo.find(AigManager::node(y));
                if (ix != memo.end() && iy != memo.end()) {
                    // The low bit of an edge marks negation: a true child behind a negated edge
                    // gives 1 ^ 1 = 0, and the conjunction is false.
                    memo[n] = (ix->second ^ (x & 1)) && (iy->second ^ (y & 1));
                    st.pop_back();
                } else {
                    if (iy == memo.end()) st.push_back(AigManager::node(y));
                    if (ix == memo.end()) st.push_back(AigManager::node(x));
                }
            }
            return memo[AigManager::node(e)] ^ (e & 1);
        };
        if (eval(bad)) {
            // A bad state at k = 2 keeps steps 0 to 2. If no step is bad, the trace keeps its full
            // length.
            cex.resize(k + 1);
            return;
        }
        std::unordered_map<Aig, bool> next;
        for (Aig l : model->statevars()) next[l] = eval(model->next_value(l));
        // Swapped in after the loop, so that the next values are all computed from the same old
        // state.
        state.swap(next);
    }
}

namespace {
Prover* make_itp(const std::string&, const Options& o, Model* m, uint64_t p) { return new ItpMc(o, m, p); }
}  // namespace

void register_itp_engines() { Prover::set_factory("itp", make_itp); }

}  // namespace grendal
