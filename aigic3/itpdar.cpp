// Dual approximated reachability over the relational unrolling.
#include "aigic3/itpdar.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/itp.h"
#include "aigic3/proofsat.h"
#include "aigic3/itpmc.h"
#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

ItpDar::ItpDar(Options opts, Model* m, uint64_t prop) : options(std::move(opts)), model(m), prop_index(prop) {
    verbosity = options.verb;
    solver_factory = SatSolverFactory::get(options.solver);
    if (!solver_factory) throw Prover::error("unknown SAT solver " + options.solver);
    loc_solver = new_proof_satsolver(options.solver);
    plain_solver = solver_factory->new_satsolver(false);
    itp_unroll = new ItpUnroll(model);
    plain_cnf = new CnfConv(&itp_unroll->own(), plain_solver, options.cnf_algo, false, false);
    if (!loc_solver) {
        // The destructor does not run for a constructor that throws.
        delete plain_cnf;
        delete itp_unroll;
        delete plain_solver;
        throw Prover::error("no proof generation available for solver " + options.solver);
    }
    loc_mgr = new ItpManager(&itp_unroll->own(), loc_solver, options.cnf_algo);
}

ItpDar::~ItpDar() {
    delete glb_mgr;
    delete glb_solver;
    delete loc_mgr;
    delete itp_unroll;
    delete plain_cnf;
    delete plain_solver;
    delete loc_solver;
}

void ItpDar::setup_init_trans() {
    if (!init_aig) init_aig = model->init_relation();
    if (!trans_aig) trans_aig = model->trans_relation();
    bad_aig = AigManager::aig_not(model->prop_formula(prop_index));
}

void ItpDar::reset_loc() {
    delete loc_mgr;
    delete loc_solver;
    loc_solver = new_proof_satsolver(options.solver);
    loc_mgr = new ItpManager(&itp_unroll->own(), loc_solver, options.cnf_algo);
    loc_trans_group = loc_mgr->new_group();
    loc_fwd_group = loc_mgr->new_group();
    loc_bwd_group = loc_mgr->new_group();
}

void ItpDar::reset_glb() {
    delete glb_mgr;
    delete glb_solver;
    glb_solver = new_proof_satsolver(options.solver);
    glb_mgr = new ItpManager(&itp_unroll->own(), glb_solver, options.cnf_algo);
    glb_groups.clear();
}

int ItpDar::prove() {
    TimeKeeper pt(prove_time);
    setup_init_trans();
    AigManager& U = itp_unroll->own();
    SatLit pi, pb;
    {
        TimeKeeper t(clausify_time);
        pi = plain_cnf->clausify(itp_unroll->unroll(init_aig, 0));
        pb = plain_cnf->clausify(itp_unroll->unroll(bad_aig, 0));
    }
    ++num_sat_checks;
    bool sat;
    {
        TimeKeeper t(solve_time);
        sat = plain_solver->solve({pi, pb});
    }
    if (sat) {
        extract_cex(0);
        result = 0;
        return result;
    }
    fwd.clear();
    bwd.clear();
    loc_trans_group = loc_mgr->new_group();
    loc_fwd_group = loc_mgr->new_group();
    loc_bwd_group = loc_mgr->new_group();
    fwd.push_back(itp_unroll->unroll(init_aig, 0));
    bwd.push_back(itp_unroll->unroll(bad_aig, 1));
    trans0_aig = itp_unroll->unroll(trans_aig, 0);
    (void)U;
    if (verbosity) std::cout << "0: " << std::flush;
    for (int r = 0;; ++r) {
        reached_depth = r;
        if (!loc_strengthen() && !glb_strengthen()) {
            result = 0;
            break;
        }
        if (search_bound_cb) (*search_bound_cb)(reached_depth);
        if (fixpoint(true) || fixpoint(false)) {
            result = 1;
            break;
        }
    }
    if (verbosity) std::cout << std::endl;
    return result;
}

// F[i] AND T AND B[j] (at step 1): true when satisfiable.
bool ItpDar::local_test(int i, int j) {
    {
        TimeKeeper t(clausify_time);
        assumptions.assign(3, satLit_Undef);
        assumptions[0] = loc_mgr->clausify(trans0_aig, loc_trans_group);
        assumptions[1] = loc_mgr->clausify(fwd[i], loc_fwd_group);
        assumptions[2] = loc_mgr->clausify(bwd[j], loc_bwd_group);
    }
    ++num_sat_checks;
    TimeKeeper t(solve_time);
    return loc_mgr->solve(assumptions);
}

int ItpDar::find_strengthen() {
    int n = (int)fwd.size();
    for (int i = n - 1; i >= 0; --i)
        if (!local_test(i, n - 1 - i)) return i;
    return -1;
}

Aig ItpDar::itp(const std::vector<int>& groups, ItpManager* mgr, SatSolver* solver, int step) {
    ++num_interpolants;
    TimeKeeper t(itp_time);
    Aig I = mgr->interpolant_base(solver->get_unsat_proof(), groups, itp_unroll);
    return itp_unroll->unroll(I, step);
}

void ItpDar::iter_ls(int a, bool flag) {
    AigManager& U = itp_unroll->own();
    int n = (int)fwd.size();
    for (int i = a; i < n; ++i) {
        // Unsatisfiable by construction (F[i] now excludes B[n-i], which
        // holds the preimage of B[n-1-i]): the test is made only for its
        // refutation. Without the flag the first index reuses the
        // refutation of the test that chose it.
        if (i != a || flag) local_test(i, n - 1 - i);
        Aig I = itp({loc_bwd_group}, loc_mgr, loc_solver, 0);
        if (i == n - 1) fwd.push_back(I);
        else fwd[i + 1] = U.aig_and(fwd[i + 1], I);
        if (verbosity) std::cout << "+" << std::flush;
    }
    if (!flag) {
        for (int j = n - 1 - a; j < n; ++j) {
            int i = n - 1 - j;
            // Unsatisfiable by construction as well (B[j] excludes F[i+1],
            // which holds the image of F[i]); made for its refutation.
            local_test(i, j);
            Aig J = itp({loc_fwd_group}, loc_mgr, loc_solver, 1);
            if (j == n - 1) bwd.push_back(J);
            else bwd[j + 1] = U.aig_and(bwd[j + 1], J);
            if (verbosity) std::cout << "-" << std::flush;
        }
    }
    if (verbosity && (int)fwd.size() > n) std::cout << std::endl << fwd.size() << ": " << std::flush;
}

bool ItpDar::loc_strengthen() {
    int a = find_strengthen();
    if (a < 0) return false;
    ++num_loc_strengthen;
    iter_ls(a, false);
    return true;
}

int ItpDar::assert_in_new_group(Aig a) {
    int g = glb_mgr->new_group();
    glb_groups.push_back(g);
    TimeKeeper t(clausify_time);
    glb_solver->add_clause(std::vector<SatLit>{glb_mgr->clausify(a, g)});
    return g;
}

bool ItpDar::glb_strengthen() {
    reset_glb();
    ++num_glb_strengthen;
    AigManager& U = itp_unroll->own();
    assert_in_new_group(itp_unroll->unroll(init_aig, 0));
    assert_in_new_group(trans0_aig);
    assert_in_new_group(itp_unroll->unroll(trans_aig, 1));
    int n = (int)fwd.size();
    int i = n == 1 ? 1 : 2;
    for (;; ++i) {
        Aig target = itp_unroll->unroll(itp_unroll->base(bwd[n - i]), i);
        int g = glb_mgr->new_group();
        glb_groups.push_back(g);
        SatLit t;
        {
            TimeKeeper tk(clausify_time);
            t = glb_mgr->clausify(target, g);
        }
        ++num_sat_checks;
        bool sat;
        {
            TimeKeeper tk(solve_time);
            sat = glb_mgr->solve({t});
        }
        if (!sat) break;
        if (i == n) {
            extract_cex(n);
            return false;
        }
        TimeKeeper tk(clausify_time);
        glb_solver->add_clause(std::vector<SatLit>{glb_mgr->clausify(itp_unroll->unroll(trans_aig, i), g)});
    }
    // Only reached for i >= 2: with one element, F[0] AND T AND B[0] was
    // found satisfiable by the local test.
    if (i < 2) throw Prover::error("dar: the global unrolling contradicts a local test");
    if (verbosity) std::cout << "[" << i << "]" << std::flush;
    // Groups: glb_groups[0] initial states, [1] T, [2] transition at step
    // 1, [d + 1] the target of depth d (and the transition at step d).
    std::vector<Aig> I(i + 1), J(i + 1);
    for (int m = 1; m <= i; ++m) {
        std::vector<int> bside(glb_groups.begin() + m + 1, glb_groups.begin() + i + 2);
        I[m] = itp(bside, glb_mgr, glb_solver, 0);
    }
    for (int m = 1; m <= i; ++m) {
        std::vector<int> bside(glb_groups.begin(), glb_groups.begin() + (i - m) + 1);
        J[m] = itp(bside, glb_mgr, glb_solver, 1);
    }
    for (int m = 1; m <= std::min(n - 1, i); ++m) fwd[m] = U.aig_and(fwd[m], I[m]);
    if (i == n) fwd.push_back(I[n]);
    for (int m = 1; m <= i - 1; ++m) bwd[n - i + m] = U.aig_and(bwd[n - i + m], J[m]);
    bwd.push_back(J[i]);
    if (i < n) {
        reset_loc();
        iter_ls(i - 1, true);
    }
    return true;
}

bool ItpDar::fixpoint(bool forward) {
    ++num_fixpoint_checks;
    TimeKeeper ft(fixpoint_time);
    const std::vector<Aig>& X = forward ? fwd : bwd;
    if (X.size() < 2) return false;
    {
        TimeKeeper t(clausify_time);
        assumptions.assign(1, -plain_cnf->clausify(X[0]));
    }
    for (size_t i = 1; i < X.size(); ++i) {
        {
            TimeKeeper t(clausify_time);
            assumptions.push_back(plain_cnf->clausify(X[i]));
        }
        ++num_sat_checks;
        bool sat;
        {
            TimeKeeper t(solve_time);
            sat = plain_solver->solve(assumptions);
        }
        if (!sat) return true;
        assumptions.back() = -assumptions.back();
    }
    return false;
}

void ItpDar::extract_cex(int k) {
    cex.clear();
    for (int s = 0; s <= k; ++s) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            Aig u = itp_unroll->unroll(v, s);
            SatLit l = satLit_Undef;
            SatValue val = satValue_Undef;
            if (k == 0) {
                l = plain_cnf->lookup(u);
                if (l != satLit_Undef) val = plain_solver->get_model_value(l);
            } else {
                // A latch of step 0 is read where the initial states put it;
                // everything else from the group of its own step (the
                // target of that depth and the transition leaving it). The
                // last step is the target's group: with one element of F
                // the target of depth 1 has a group of its own after the
                // transition at step 1.
                size_t g = s == 0 && model->is_statevar(v) ? 0 : s == k ? glb_groups.size() - 1 : (size_t)s + 1;
                l = glb_mgr->lookup(u, glb_groups[g]);
                // An uninitialised latch is not in the initial states: its
                // first value is where the first transition reads it. Left
                // out, the trace lets it take any value and need not reach
                // the bad state: with x uninitialised (x' = x), y' = x,
                // z' = y, y and z starting false and z bad, the path found
                // at depth 2 needs x true at step 0, and a replay with x
                // false ends in a good state.
                if (l == satLit_Undef && s == 0 && model->init_value(v) == v) l = glb_mgr->lookup(u, glb_groups[1]);
                if (l != satLit_Undef) val = glb_solver->get_model_value(l);
            }
            if (val == satValue_True) step.push_back(v);
            else if (val == satValue_False) step.push_back(AigManager::aig_not(v));
        };
        for (Aig v : model->statevars()) add(v);
        for (Aig v : model->inputs()) add(v);
        trux::sortimpl::sort(step.data(), step.size(), aig_lt);
        cex.push_back(step);
    }
}

int ItpDar::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (cex.empty()) return -2;
    if (out != &cex) *out = cex;
    return -1;
}

Stats ItpDar::get_stats() {
    Stats s;
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "num_sat_checks", num_sat_checks);
    add_stat(s, "num_fixpoint_checks", num_fixpoint_checks);
    add_stat(s, "num_loc_strengthen", num_loc_strengthen);
    add_stat(s, "num_glb_strengthen", num_glb_strengthen);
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
// (A and not I) or (I and B): satisfiable exactly when I is no
// interpolant of A against B.
Aig itp_violation(AigManager& U, Aig a, Aig i, Aig b) {
    Aig left = U.aig_and(a, AigManager::aig_not(i)), right = U.aig_and(i, b);
    return AigManager::aig_not(U.aig_and(AigManager::aig_not(left), AigManager::aig_not(right)));
}
}  // namespace

bool ItpDar::debug_refuted(Aig f) {
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    CnfConv conv(&itp_unroll->own(), s.get(), true, false, false);
    return !s->solve({conv.clausify(f)});
}

bool ItpDar::debug_check_loc_itp(int top, int index, Aig I, bool forward) {
    AigManager& U = itp_unroll->own();
    const std::vector<Aig>& own = forward ? fwd : bwd;
    const std::vector<Aig>& partner = forward ? bwd : fwd;
    if (index < 0 || index > top || (size_t)index >= own.size() || (size_t)(top - index) >= partner.size())
        return false;
    // A forward interpolant is compared with the image at step 1, a
    // backward one with the preimage at step 0.
    Aig at = itp_unroll->unroll(I, forward ? 1 : 0);
    Aig a = U.aig_and(own[(size_t)index], trans0_aig), b = partner[(size_t)(top - index)];
    return debug_refuted(itp_violation(U, a, at, b));
}

bool ItpDar::debug_check_glb_itp(int m, int depth, Aig I, Aig target) {
    setup_init_trans();
    AigManager& U = itp_unroll->own();
    Aig a = itp_unroll->unroll(init_aig, 0), b = itp_unroll->unroll(target, depth);
    for (int k = 0; k < m; ++k) a = U.aig_and(a, itp_unroll->unroll(trans_aig, k));
    for (int k = m; k < depth; ++k) b = U.aig_and(b, itp_unroll->unroll(trans_aig, k));
    Aig at = itp_unroll->unroll(I, m);
    return debug_refuted(itp_violation(U, a, at, b));
}

bool ItpDar::debug_check_rs(bool forward) {
    setup_init_trans();
    AigManager& U = itp_unroll->own();
    const std::vector<Aig>& X = forward ? fwd : bwd;
    if (X.empty()) return true;
    // Elements of F live at step 0, those of B at step 1.
    const int here = forward ? 0 : 1, there = 1 - here;
    if (X[0] != itp_unroll->unroll(forward ? init_aig : bad_aig, here)) return false;
    Aig T = itp_unroll->unroll(trans_aig, 0);
    Aig excluded = itp_unroll->unroll(forward ? bad_aig : init_aig, here);
    for (size_t i = 1; i < X.size(); ++i) {
        Aig next = itp_unroll->unroll(itp_unroll->base(X[i]), there);
        if (!debug_refuted(U.aig_and(U.aig_and(X[i - 1], T), AigManager::aig_not(next)))) return false;
        if (!debug_refuted(U.aig_and(X[i], excluded))) return false;
    }
    return true;
}

namespace {
Prover* make_dar(const std::string&, const Options& o, Model* m, uint64_t p) { return new ItpDar(o, m, p); }
}  // namespace

void register_dar_engine() { Prover::set_factory("dar", make_dar); }

}  // namespace grendal
