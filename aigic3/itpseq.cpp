// Model checking with interpolation sequences over the relational
// unrolling.
//
// groups[0] holds the initial states and the transition at step 0; for
// i >= 1, groups[i] holds the CNF of the bad states at step i (only assumed
// while bound i is tested) and, once bound i is refuted, the transition at
// step i. All interpolants of a bound come from its single refutation, so
// that I_j and the transition at step j imply I_{j+1}.
#include "aigic3/itpseq.h"

#include <algorithm>
#include <iostream>

#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/itp.h"
#include "aigic3/proofsat.h"
#include "aigic3/model.h"
#include "aigic3/unroll.h"
#include "base/Sort.h"

namespace grendal {

// Searches for a counterexample of exactly k steps for k = 1, 2, and so on, and turns each
// refutation into tighter state sets. prove handles step 0 in the plain solver, then alternates
// update_reachable, which queries the growing unrolling and strengthens reach, with fixpoint,
// which compares those sets in the plain solver. groups is indexed by step, while reach[j]
// describes step j + 1, so the two are offset by one. The proof solver keeps its clauses across
// bounds, hence the bounds must be visited in ascending order.
ItpSeq::ItpSeq(Options opts, Model* m, uint64_t prop) : options(std::move(opts)), model(m), prop_index(prop) {
    verbosity = options.verb;
    solver_factory = SatSolverFactory::get(options.solver);
    if (!solver_factory) throw Prover::error("unknown SAT solver " + options.solver);
    itp_solver = new_proof_satsolver(options.solver);
    plain_solver = solver_factory->new_satsolver(false);
    itp_unroll = new ItpUnroll(model);
    plain_cnf = new CnfConv(&model->aigmgr(), plain_solver, options.cnf_algo, false, false);
    // The destructor does not run when a constructor throws, so what was built so far is released
    // by hand.
    if (!itp_solver) {
        delete plain_cnf;
        delete itp_unroll;
        delete plain_solver;
        throw Prover::error("no proof generation available for solver " + options.solver);
    }
    itp_mgr = new ItpManager(&itp_unroll->own(), itp_solver, options.cnf_algo);
}

ItpSeq::~ItpSeq() {
    delete itp_mgr;
    delete itp_unroll;
    delete plain_cnf;
    delete plain_solver;
    delete itp_solver;
}

void ItpSeq::setup_init_trans() {
    if (!init_aig) init_aig = model->init_relation();
    if (!trans_aig) trans_aig = model->trans_relation();
    bad_aig = AigManager::aig_not(model->prop_formula(prop_index));
}

// Groups have to be opened in step order, because the position in groups is taken as the step
// number.
int ItpSeq::open_group() {
    int g = itp_mgr->new_group();
    groups.push_back(g);
    return g;
}

// The unit goes in through a fresh variable of the group, so that it never
// counts as a clause of the other side when its own variable is shared.
void ItpSeq::assert_aig(Aig a, int group) {
    TimeKeeper t(clausify_time);
    itp_mgr->assert_in_group(itp_mgr->clausify(a, group), group);
}

int ItpSeq::prove() {
    TimeKeeper pt(prove_time);
    setup_init_trans();
    SatLit pi, pb;
    {
        TimeKeeper t(clausify_time);
        pi = plain_cnf->clausify(init_aig);
        pb = plain_cnf->clausify(bad_aig);
    }
    // Step 0 is settled here because the loop starts at k = 1. The refutation also shows that the
    // initial states, which fixpoint puts into the invariant, exclude the bad ones.
    assumptions.assign({pi, pb});
    ++num_sat_checks;
    bool sat;
    {
        TimeKeeper t(solve_time);
        sat = plain_solver->solve(assumptions);
    }
    if (sat) {
        extract_cex(0);
        result = 0;
        return result;
    }
    reach.clear();
    int g = open_group();
    assert_aig(itp_unroll->unroll(init_aig, 0), g);
    // Sharing one group with the initial states puts the first possible cut after the first
    // transition, where I_1 belongs.
    assert_aig(itp_unroll->unroll(trans_aig, 0), g);
    if (verbosity) std::cout << "." << std::flush;
    for (int k = 1;; ++k) {
        if (verbosity) std::cout << "." << std::flush;
        if (!update_reachable(k)) {
            result = 0;
            break;
        }
        reached_depth = k;
        if (search_bound_cb) (*search_bound_cb)(k);
        // Runs after update_reachable, which has just added the set for step k and tightened the
        // earlier ones.
        if (fixpoint()) {
            result = 1;
            break;
        }
        // A maxdepth of 5 makes k = 5 the last bound and leaves result at 2; zero or less means no
        // limit.
        if (!(options.maxdepth <= 0 || k + 1 <= options.maxdepth)) break;
    }
    if (verbosity) std::cout << std::endl;
    return result;
}

// Returns false when a path to a bad state exists, with cex filled, and true once bound k is
// refuted and reach has k entries.
bool ItpSeq::update_reachable(int k) {
    for (int i = (int)groups.size(); i <= k - 1; ++i) assert_aig(itp_unroll->unroll(trans_aig, i), open_group());
    // prove advances one bound at a time, so groups holds steps 0 to k - 1 here and the new group
    // lands at index k.
    int g = open_group();
    SatLit b;
    {
        TimeKeeper t(clausify_time);
        b = itp_mgr->clausify(itp_unroll->unroll(bad_aig, k), g);
    }
    assumptions.assign(1, b);
    ++num_sat_checks;
    bool sat;
    {
        TimeKeeper t(solve_time);
        sat = itp_mgr->solve(assumptions);
    }
    if (sat) {
        // The model has to be read before the solver is used again.
        extract_cex(k);
        return false;
    }
    uint64_t proof = itp_solver->get_unsat_proof();
    std::vector<Aig> I(k + 1, 0);
    std::vector<int> bside;
    for (int j = 1; j <= k; ++j) {
        // The B side runs from step j to k. For k = 3 and j = 2 it is groups 2 and 3, so I_2
        // covers the states after two transitions and excludes those that reach a bad state in one
        // more.
        bside.assign(groups.begin() + j, groups.begin() + k + 1);
        ++num_interpolants;
        TimeKeeper t(itp_time);
        I[j] = itp_mgr->interpolant_base(proof, bside, itp_unroll);
    }
    AigManager& M = model->aigmgr();
    // The old set and the new interpolant both contain the states of the same step, so their
    // conjunction does too. For k = 3, I_1 goes into reach[0], I_2 into reach[1], and I_3 is
    // appended as reach[2].
    for (int j = 0; j + 2 <= k; ++j) reach[j] = M.aig_and(reach[j], I[j + 1]);
    reach.push_back(I[k]);
    // Added after the refutation, since the query for bound k ends at step k. The next bound needs
    // this transition to get from step k to k + 1.
    assert_aig(itp_unroll->unroll(trans_aig, k), groups[k]);
    return true;
}

// Starts again from R[0] at each bound, because update_reachable may have strengthened the earlier
// sets and an old answer need no longer hold.
bool ItpSeq::fixpoint() {
    ++num_fixpoint_checks;
    TimeKeeper ft(fixpoint_time);
    // A single set has no predecessor to lie inside.
    if (reach.size() < 2) return false;
    {
        TimeKeeper t(clausify_time);
        assumptions.assign(1, -plain_cnf->clausify(reach[0]));
    }
    for (size_t i = 1; i < reach.size(); ++i) {
        {
            TimeKeeper t(clausify_time);
            assumptions.push_back(plain_cnf->clausify(reach[i]));
        }
        ++num_sat_checks;
        bool sat;
        {
            TimeKeeper t(solve_time);
            sat = plain_solver->solve(assumptions);
        }
        if (!sat) {
            AigManager& M = model->aigmgr();
            // R[0] describes the states after one transition, so the initial states have to be
            // joined in separately. R[i] is left out because the union already contains it.
            Aig u = init_aig;
            for (size_t j = 0; j < i; ++j)
                u = AigManager::aig_not(M.aig_and(AigManager::aig_not(u), AigManager::aig_not(reach[j])));
            invariant = u;
            return true;
        }
        // Turns R[i] from the set under test into one of the excluded sets: after i = 1 the
        // assumptions are -R[0], -R[1], and the next round appends R[2].
        assumptions.back() = -assumptions.back();
    }
    return false;
}

void ItpSeq::extract_cex(int k) {
    cex.clear();
    for (int i = 0; i <= k; ++i) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            SatLit l;
            SatValue val;
            if (k >= 1) {
                // groups[0] holds both the initial states and the first transition, so one lookup
                // finds a latch mentioned by either.
                l = itp_mgr->lookup(itp_unroll->unroll(v, i), groups[i]);
                if (l == satLit_Undef) return;
                val = itp_solver->get_model_value(l);
            } else {
                l = plain_cnf->lookup(v);
                if (l == satLit_Undef) return;
                val = plain_solver->get_model_value(l);
            }
            if (val == satValue_True) step.push_back(v);
            else if (val == satValue_False) step.push_back(AigManager::aig_not(v));
        };
        for (Aig v : model->statevars()) add(v);
        for (Aig v : model->inputs()) add(v);
        // Keeps the literals in the order that the merges in L2S rely on.
        trux::sortimpl::sort(step.data(), step.size(), aig_lt);
        cex.push_back(step);
    }
}

// Follows the same convention as ItpMc: -1 with a trace, -2 without one.
int ItpSeq::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (cex.empty()) return -2;
    if (out != &cex) *out = cex;
    return -1;
}

// Needs init_aig and bad_aig, so prove must have run; an index outside reach yields false. A false
// result does not contradict a proof, because the invariant is the union with the initial states,
// and a single R[j] need not contain them or be inductive.
bool ItpSeq::debug_check_invar(int j) {
    if (j < 0 || (size_t)j >= reach.size()) return false;
    // A separate solver keeps these queries out of the engine's own solvers.
    SatSolver* s = solver_factory->new_satsolver(false);
    CnfConv conv(&model->aigmgr(), s, options.cnf_algo, false, false);
    ModelUnroll un(model, false);
    AigManager& M = model->aigmgr();
    Aig R = reach[(size_t)j];
    const Aig tests[3] = {M.aig_and(init_aig, AigManager::aig_not(R)), M.aig_and(R, bad_aig),
                          M.aig_and(un.unroll(R, 0), AigManager::aig_not(un.unroll(R, 1)))};
    bool ok = true;
    // The three formulas describe violations, so a satisfiable one means that the check fails.
    for (Aig t : tests) {
        SatLit a = conv.clausify(t);
        if (s->solve(std::vector<SatLit>{a})) {
            ok = false;
            break;
        }
    }
    delete s;
    return ok;
}

Stats ItpSeq::get_stats() {
    Stats s;
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "num_sat_checks", num_sat_checks);
    add_stat(s, "num_fixpoint_checks", num_fixpoint_checks);
    add_stat(s, "num_interpolants", num_interpolants);
    add_stat(s, "clausify_time", clausify_time);
    add_stat(s, "solve_time", solve_time);
    add_stat(s, "itp_time", itp_time);
    add_stat(s, "fixpoint_time", fixpoint_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", get_mem_used_bytes() >> 20);
    return s;
}

namespace {
Prover* make_itps(const std::string&, const Options& o, Model* m, uint64_t p) { return new ItpSeq(o, m, p); }
}  // namespace

void register_itps_engine() { Prover::set_factory("itps", make_itps); }

}  // namespace grendal
