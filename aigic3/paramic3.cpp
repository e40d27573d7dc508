// Parameter synthesis by IC3: options and parameters, the replaced IC3
// hooks that turn violating runs into blocked parameter regions, the final
// region, and the layering driver with its coverage test and probability
// reporting.
#include "aigic3/paramic3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "aigic3/card.h"
#include "aigic3/cnf.h"
#include "aigic3/model.h"
#include "base/ScopeGuard.h"
#include "base/Sort.h"

namespace grendal {

namespace {
// Computes the parameter valuations for which the property fails, by blocking a violating
// valuation and searching on instead of stopping there. check_init() does this for short runs and
// is_cex() for obligations that reach the initial frame; both store the region in regions, negate
// it into a clause and add it to the solvers, and add_region_clauses() passes the clauses to
// solvers set up later. In layering mode prove_layering() runs one sub-engine per bound on false
// parameters and carries regions onward through the model's constraint. The list assumptions is
// shared by the queries, so it must be set up before a solve.
inline int var_of(SatLit l) { return l < 0 ? -l : l; }

// Compares sizes alone; the stable sort that uses it keeps clauses of equal size in the order
// found.
bool param_lt(const std::vector<Aig>& a, const std::vector<Aig>& b) { return a.size() < b.size(); }

// Prefers the literal true in the solver's branching.
void prefer_true(SatSolver* s, SatLit l) { s->add_preferred(var_of(l), l > 0 ? satValue_True : satValue_False); }

[[noreturn]] void no_probability_support() { throw Prover::error("probability estimation requires Ddk support"); }

// The disjunction of a clause's literals.
Aig clause_aig(AigManager& m, const std::vector<Aig>& c) {
    // Built from and-nodes by De Morgan: a | b becomes !(!a & !b). An empty clause stays false, so
    // adding it to the constraint would exclude everything.
    Aig r = m.aig_false();
    for (Aig l : c) r = AigManager::aig_not(m.aig_and(AigManager::aig_not(r), AigManager::aig_not(l)));
    return r;
}
}  // namespace

ParamIC3::ParamIC3(const Options& opts, Model* m, uint64_t p) : IC3(opts, m, p) {
    atmost_constraint = model->aigmgr().aig_true();
    // add_blocking_clause() adds a clause to solvers[0] and solvers[1] alone, which reaches every
    // frame only when the frames share one transition solver.
    options.ic3_single_trans_solver = true;
    preferred = options.paramic3_params_monotonic_preferred;
    if (!options.paramic3_params_list.empty()) {
        std::istringstream in(options.paramic3_params_list);
        long long n;
        while (in >> n) {
            if (n < 0 || n > INT32_MAX) throw Prover::error("parameter is not a state var");
            Aig v = model->aigmgr().aig_var((int32_t)n);
            if (!model->is_statevar(v)) throw Prover::error("parameter is not a state var");
            if (model->next_value(v) != v) throw Prover::error("parameter is not a frozen var");
            if (param_set.count(v)) throw Prover::error("duplicate parameter");
            param_set.insert(v);
            params.push_back(v);
        }
        if (!options.paramic3_params_prob.empty()) {
            std::istringstream pin(options.paramic3_params_prob);
            double x;
            size_t i = 0;
            while (pin >> x) {
                if (i >= params.size()) throw Prover::error("too many probabilities");
                if (x < 0 || x > 1) throw Prover::error("invalid probability value");
                // Probabilities belong to parameters in the order of the option's list, so they
                // are keyed by variable index before params is sorted: with the list 7 3 and the
                // values 0.9 0.1, variable 7 gets 0.9.
                param_probs[AigManager::var_index(params[i])] = x;
                ++i;
            }
            if (i < params.size()) throw Prover::error("too few probabilities");
        }
    }
    trux::sortimpl::sort(params.data(), params.size(), aig_lt);
    int layering = options.paramic3_monotonic_layering;
    int atmost = options.paramic3_monotonic_atmost;
    // An empty parameter list needs no bound: no parameter can be false.
    if (monotonic() && (atmost >= 0 || layering != 0) && !params.empty()) {
        std::vector<Aig> L;
        for (Aig q : params) L.push_back(AigManager::aig_not(q));
        if (layering != 0) {
            atmost_bound = 1;
            // Layering leaves the bound open: it is a number held in fresh model variables, and
            // make_atmost_bound() picks the literals that fix its value without rebuilding the
            // constraint.
            unsigned nb = get_atmost_num_bits(L);
            for (unsigned i = 0; i < nb; ++i) bound_vars.push_back(model->new_var());
            atmost_constraint = make_atmost(*model, L, bound_vars);
        } else {
            atmost_constraint = make_atmost(*model, L, (unsigned)atmost, options.paramic3_card_adder);
            atmost_bound = atmost;
        }
    } else if (monotonic() && layering != 0) {
        atmost_bound = 1;
    }
    bound_lits = bound_vars;
}

ParamIC3::~ParamIC3() {}

// The pointer is kept, not owned, so the callback object must live until prove() has returned.
bool ParamIC3::set_param_region_callback(ParamRegionCallback* cb) {
    region_callback = cb;
    return true;
}

// ---------------------------------------------------------------------------
// Cardinality bound held in bound variables (engines built for layering)

void ParamIC3::make_atmost_bound(uint64_t k) {
    // Without bound variables the bound is fixed in atmost_constraint or absent, and there is
    // nothing to set.
    if (bound_vars.empty()) return;
    std::vector<Aig> bits(bound_vars.size());
    make_number(model->aigmgr(), k, bits);
    for (size_t i = 0; i < bound_vars.size(); ++i)
        bound_lits[i] = bits[i] == model->aigmgr().aig_true() ? bound_vars[i] : AigManager::aig_not(bound_vars[i]);
}

void ParamIC3::assume_atmost_bound(IC3Solver& s) {
    for (Aig l : bound_lits) assumptions.push_back(s.cnf->clausify(l));
}

// Call it right after an unsatisfiable solve on the same solver, whose core it reads. A larger
// bound can help only if a bound literal took part in the refutation; the core holds negated
// assumptions, hence the search for -x. Otherwise, or once atmost_bound has reached the option's
// limit, the result is false and the caller treats the query as settled.
bool ParamIC3::increase_atmost_bound(IC3Solver& s) {
    if (bound_vars.empty()) return false;
    int atmost = options.paramic3_monotonic_atmost;
    if (atmost >= 0 && atmost_bound >= atmost) return false;
    core.clear();
    s.sat_solver->get_unsat_core(core);
    for (Aig l : bound_lits) {
        SatLit x = s.cnf->lookup(l);
        if (x != satLit_Undef && core.count(-x)) return true;
    }
    return false;
}

SatLit ParamIC3::clausify_atmost(IC3Solver& s) { return s.cnf->clausify(atmost_constraint); }

// ---------------------------------------------------------------------------
// Solvers

void ParamIC3::setup_monotonic(IC3Solver& s) {
    // Region clauses and bound assumptions reach the solver after it may have simplified its
    // formula, so the variables they use are frozen against elimination.
    for (Aig q : params) {
        SatLit l = s.cnf->clausify(q);
        if (preferred) prefer_true(s.sat_solver, l);
        s.sat_solver->set_frozen(var_of(l), true);
    }
    for (Aig b : bound_vars) s.sat_solver->set_frozen(var_of(s.cnf->clausify(b)), true);
    if (atmost_constraint != model->aigmgr().aig_true()) {
        SatLit c = clausify_atmost(s);
        s.sat_solver->set_frozen(var_of(c), true);
        s.sat_solver->add_clause(c);
    }
}

// With act given, each clause starts with -act and so binds only while act is assumed; with
// satLit_Undef it holds for good. Entries of regions must already be clauses, which is why the
// blocking methods negate a region in place before it is used here.
void ParamIC3::add_region_clauses(IC3Solver& s, SatLit act) {
    std::vector<SatLit> c;
    for (const auto& r : regions) {
        c.clear();
        if (act != satLit_Undef) c.push_back(-act);
        for (Aig l : r) c.push_back(s.cnf->clausify(l));
        s.sat_solver->add_clause(c);
    }
}

void ParamIC3::send_init(IC3Solver& s, SatLit act) {
    IC3::send_init(s, act);
    add_region_clauses(s, act);
}

void ParamIC3::reset_trans_solver(IC3Solver& s, uint64_t k) {
    IC3::reset_trans_solver(s, k);
    // The clauses are added after the base reset, so that they end up in the solver the reset
    // leaves behind; otherwise a blocked region could be found again.
    add_region_clauses(s, satLit_Undef);
}

IC3Solver& ParamIC3::get_prop_solver(bool positive) {
    IC3Solver& s = IC3::get_prop_solver(positive);
    // The bound literals go before the assumption that the base call placed last, so that one
    // stays at the end of the list.
    SatLit last = assumptions.back();
    assumptions.pop_back();
    assume_atmost_bound(s);
    assumptions.push_back(last);
    return s;
}

void ParamIC3::new_frame() {
    IC3::new_frame();
    IC3Solver& p = solvers.back();
    if (monotonic()) {
        p.sat_solver->clear_preferred();
        setup_monotonic(p);
        atmost_bound = 1;
    }
    add_region_clauses(p, satLit_Undef);
}

// ---------------------------------------------------------------------------
// Regions

void ParamIC3::note_region_size(size_t sz) {
    if (!monotonic()) return;
    uint64_t s = sz;
    // While min_region_size is 0 the subtraction wraps around to the largest value, so the first
    // size is taken. Later, with 5 stored, a size of 3 passes (4 >= 3) and a size of 5 does not.
    if (min_region_size - 1 >= s) min_region_size = s;
    if (max_region_size < s) max_region_size = s;
}

// Returns whether an initial state is left outside the blocked regions, which solvers[0] answers
// once it has the new clause. False means that no valuation is left open, and the callers then
// treat the violation as a real counterexample.
bool ParamIC3::add_blocking_clause(const std::vector<Aig>& clause) {
    if (verbosity >= 2) std::cout << "R: " << cube2str(clause) << std::endl;
    IC3Solver& I = solvers[0];
    std::vector<SatLit> c;
    for (Aig l : clause) c.push_back(I.cnf->clausify(l));
    I.sat_solver->add_clause(c);
    assumptions.clear();
    bool sat = solve(I, false, false);
    if (sat) {
        IC3Solver& T = solvers[1];
        c.clear();
        for (Aig l : clause) c.push_back(T.cnf->clausify(l));
        T.sat_solver->add_clause(c);
    }
    return sat;
}

// Turns the last model of s into a region and blocks it. In monotonic mode a true parameter is
// left out, so the region also covers the valuations where it is false: a = 1, b = 0, c = 0 gives
// the region {!b, !c} and the clause b | c. Without monotonic mode the same model gives {a, !b,
// !c}. The callback sees the region before it is negated.
bool ParamIC3::block_bad_init_region(IC3Solver& s) {
    regions.emplace_back();
    std::vector<Aig>& r = regions.back();
    for (Aig q : params) {
        // A parameter the query never met gets a fresh variable here, whose
        // value in the last model is undefined.
        SatLit l = s.cnf->clausify(q);
        SatValue v = s.sat_solver->get_model_value(l);
        if (v == satValue_Undef) continue;
        if (monotonic() && v == satValue_True) continue;
        r.push_back(v == satValue_True ? q : AigManager::aig_not(q));
    }
    if (region_callback && !(*region_callback)(r)) throw Interrupted(1);
    // No parameter literal is left, so the violation does not depend on the parameters and no
    // clause can block it; check_init() then builds the counterexample.
    if (r.empty()) return false;
    for (Aig& l : r) l = AigManager::aig_not(l);
    std::vector<SatLit> c;
    for (Aig l : r) c.push_back(s.cnf->clausify(l));
    s.sat_solver->add_clause(c);
    ++num_bad_regions;
    note_region_size(r.size());
    std::vector<Aig> clause(r);
    return add_blocking_clause(clause);
}

bool ParamIC3::block_bad_region(ProofObligationQueue& q) {
    const Cube& cube = *q.top()->cube;
    if (verbosity >= 2) std::cout << "C: " << cube2str(cube) << std::endl;
    regions.emplace_back();
    std::vector<Aig>& r = regions.back();
    // The cube also has literals of other latches; only those of parameters enter the region. For
    // monotonic parameters p and q, the cube p & !q & x gives the region {!q} and the clause q.
    for (Aig l : cube) {
        if (!param_set.count(AigManager::node(l))) continue;
        if (!monotonic() || AigManager::is_neg(l)) r.push_back(l);
    }
    if (region_callback && !(*region_callback)(r)) throw Interrupted(1);
    for (Aig& l : r) l = AigManager::aig_not(l);
    std::vector<Aig> clause(r);
    // A false result from either part makes the violation final: an empty clause has no parameter
    // to exclude, and a failed blocking leaves no initial state.
    if (!clause.empty() && add_blocking_clause(clause)) {
        ++num_bad_regions;
        note_region_size(clause.size());
        // Pending obligations may rest on the valuation just excluded, so they are dropped and the
        // search for a bad cube starts over. The reference cube was reached through the queue and
        // must not be used after this.
        q.clear();
        int interval = options.paramic3_params_prob_interval;
        if (parent_regions && interval > 0 && num_bad_regions % (uint64_t)interval == 0 &&
            !options.paramic3_params_prob.empty()) {
            double p = compute_current_prob();
            missing_prob = (cur_prob + missing_prob) - p;
            cur_prob = p;
            if (verbosity != 0) print_prob_line("cprob: current = ");
            if (reached_prob_threshold()) throw Interrupted(0);
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Replaced IC3 hooks

// Bounded check from the initial states to depth U that blocks bad regions
// until none is left at each depth. The constraint of step i is asserted
// just before step i is checked, so that a violation on a path that cannot
// be extended further is still seen. (With the constraint of every step up
// to the depth asserted at once, such a violation is missed and its
// valuation called good: test InitialCheckAssumesTheConstraintOnlyUpToItsDepth,
// a free frozen p bad at step 0 and a constraint that holds at step 0 only.)
bool ParamIC3::check_init() {
    IC3Solver s;
    s.sat_solver = solver_factory->new_satsolver(false);
    s.sat_solver->set_random_seed(options.seed);
    s.cnf = new CnfConv(model->aig_manager_ptr(), s.sat_solver, false, false, false);
    ScopeGuard release{[&] { delete_solver(s); }};
    send_init(s, satLit_Undef);
    Aig con = model->constraint();
    bool constrained = con != model->aigmgr().aig_true();
    // Slot 0 is kept for the property literal of the current step; the bound literals follow it.
    assumptions.assign(1, satLit_Undef);
    if (monotonic()) setup_monotonic(s);
    if (verbosity >= 1) std::cout << "   0 : 0 [0]" << std::endl;
    make_atmost_bound((uint64_t)std::max<int64_t>(atmost_bound, 0));
    assume_atmost_bound(s);
    int U = options.ic3_unroll;
    int i = 0, c = 0, constrained_upto = -1;
    for (;;) {
        if (constrained && constrained_upto < i) {
            s.sat_solver->add_clause(s.cnf->clausify(unroller.unroll(con, i)));
            constrained_upto = i;
        }
        SatLit p = get_prop(s, unroller, i, false);
        assumptions[0] = -p;
        if (solve(s, false, false)) {
            if (!block_bad_init_region(s)) {
                build_init_cex(s, (unsigned)i);
                return false;
            }
            // add_blocking_clause() cleared the list, so the slot is made again and the bound
            // literals are put back; the loop then searches the same step for another region.
            assumptions.resize(1);
            assume_atmost_bound(s);
        } else if (increase_atmost_bound(s)) {
            ++atmost_bound;
            make_atmost_bound((uint64_t)atmost_bound);
            assumptions.resize(1);
            assume_atmost_bound(s);
        } else {
            // A step is done only when neither a violation nor a larger bound is left to try. With
            // ic3_unroll at 2, steps 0, 1 and 2 are checked and the loop returns true at i = 3.
            ++i;
        }
        if (verbosity >= 1 && ++c == 100) {
            std::cout << " ... : 0";
            print_frames_extra();
            std::cout << std::endl;
            c = 0;
        }
        if (i > U) return true;
    }
}

bool ParamIC3::get_bad_cube(Cube& out) {
    TimeKeeper tk(get_bad_cube_time);
    for (;;) {
        assumptions.clear();
        make_atmost_bound((uint64_t)std::max<int64_t>(atmost_bound, 0));
        IC3Solver& s = get_prop_solver(true);
        if (solve(s, false, false)) {
            Cube m, in;
            extract_model((int)depth, m, in);
            if (constraint_label == satLit_Undef) generalize_model((int)depth, m, in, nullptr, out);
            else out = m;
            return true;
        }
        if (!increase_atmost_bound(s)) return false;
        ++atmost_bound;
    }
}

// A bad cube keeps the whole parameter valuation of the violating state,
// so the region can be read from the obligation that reaches frame 0.
void ParamIC3::get_model_necessary(int level, const Cube& s, const Cube& inputs, const std::vector<Aig>* next,
                                   Cube& out) {
    IC3::get_model_necessary(level, s, inputs, next, out);
    // A non-null next means that the cube is a predecessor of another one, and the base result
    // stands as it is.
    if (next) return;
    for (Aig l : s)
        if (param_set.count(AigManager::node(l)) && std::find(out.begin(), out.end(), l) == out.end())
            out.push_back(l);
    trux::sortimpl::sort(out.data(), out.size(), aig_lt);
}

bool ParamIC3::is_cex(ProofObligationQueue& q) {
    // The base test comes first, because a region may be read only from an obligation it accepts.
    // Blocking that region makes the answer false, and the search goes on.
    if (!IC3::is_cex(q)) return false;
    return block_bad_region(q);
}

void ParamIC3::print_frames_extra() {
    // Four regions print as [4], and in monotonic mode as [4<1,3>] when the smallest has one
    // literal and the largest three.
    std::cout << " [" << num_bad_regions;
    if (monotonic()) std::cout << "<" << min_region_size << "," << max_region_size << ">";
    std::cout << "]";
}

// ---------------------------------------------------------------------------
// Results

bool ParamIC3::get_final_invariant(std::vector<std::vector<Aig>>* out) {
    *out = regions;
    // A layer's clauses go back as they were found. prove_layering() adds each returned entry to
    // the model's constraint, so the empty entry made below for an empty list would turn that
    // constraint into false.
    if (options.paramic3_monotonic_layering != 0 || parent_regions) return true;
    if (out->empty()) {
        out->emplace_back();
        return true;
    }
    // A clause can be subsumed only by one that is no longer than itself, so after sorting by size
    // it is enough to compare with the clauses already kept. From {a, b}, {b, c} and {a}, the
    // clauses {a} and {b, c} remain.
    std::stable_sort(out->begin(), out->end(), param_lt);
    std::vector<std::vector<Aig>> kept;
    for (auto& c : *out) {
        bool subsumed = false;
        for (const auto& k : kept)
            if (subsumes(k, c, false)) {
                subsumed = true;
                break;
            }
        if (!subsumed) kept.push_back(std::move(c));
    }
    out->swap(kept);
    return true;
}

Stats ParamIC3::get_stats() {
    Stats s = IC3::get_stats();
    add_stat(s, "num_bad_regions", num_bad_regions);
    return s;
}

// A liveness property is left undecided: IC3 reduces it to a bound on a
// k-liveness counter, and a run that exceeds the bound is no violation, so
// blocking its parameters would give a wrong region. "l2s-paramic3" is the
// engine for liveness.
int ParamIC3::prove() {
    if (prop_kind() != Property::INVARIANT) return 2;
    if (monotonic() && options.paramic3_monotonic_layering != 0) return prove_layering();
    return IC3::prove();
}

// ---------------------------------------------------------------------------
// Layering driver

void ParamIC3::update_stats(const ParamIC3& o) {
    // To be called once per sub-engine, before it is destroyed: the counters are added, so a
    // second call would count its work twice.
    num_solve_calls += o.num_solve_calls;
    num_solve_sat_calls += o.num_solve_sat_calls;
    num_solve_unsat_calls += o.num_solve_unsat_calls;
    num_solve_approx_calls += o.num_solve_approx_calls;
    num_solve_approx_unsat_calls += o.num_solve_approx_unsat_calls;
    num_added_cubes += o.num_added_cubes;
    num_subsumed_cubes += o.num_subsumed_cubes;
    num_reset += o.num_reset;
    num_gc_frame += o.num_gc_frame;
    num_try_blocking += o.num_try_blocking;
    num_added_ctgs += o.num_added_ctgs;
    num_mic_down_calls += o.num_mic_down_calls;
    num_mic_down_good += o.num_mic_down_good;
    num_mic_up_calls += o.num_mic_up_calls;
    num_mic_up_good += o.num_mic_up_good;
    num_mic_abort += o.num_mic_abort;
    num_solve_conflicts += o.num_solve_conflicts;
    num_solve_propagations += o.num_solve_propagations;
    num_solve_decisions += o.num_solve_decisions;
    solve_time += o.solve_time;
    solve_sat_time += o.solve_sat_time;
    solve_unsat_time += o.solve_unsat_time;
    get_bad_cube_time += o.get_bad_cube_time;
    rec_block_cube_time += o.rec_block_cube_time;
    generalize_model_time += o.generalize_model_time;
    generalize_and_push_time += o.generalize_and_push_time;
    propagate_forward_time += o.propagate_forward_time;
    try_blocking_time += o.try_blocking_time;
    reset_time += o.reset_time;
    clausify_time += o.clausify_time;
    preprocess_time += o.preprocess_time;
    ctg_time += o.ctg_time;
    mic_up_time += o.mic_up_time;
    prove_time += o.prove_time;
    num_bad_regions += o.num_bad_regions;
}

void ParamIC3::get_invariant_clauses(std::vector<std::vector<Aig>>& out) {
    // The unroll depth is 0 just for the base call and is put back after it. The base version is
    // named outright because the override in this class returns regions.
    int u = options.ic3_unroll;
    options.ic3_unroll = 0;
    IC3::get_final_invariant(&out);
    options.ic3_unroll = u;
}

// No initial state outside the regions violates the property within U
// steps (constraint asserted step by step). The layer's own initial check
// covered only runs with few false parameters. Without this check the
// full-layering test can hold while a bad valuation with more false
// parameters is still uncovered: on frozen a, b, c, a latch t that becomes
// true after one step and bad = t & !(a & (b | c)), layer 1 finds {a} and
// the test ends the run without {b, c} (test
// LayersReportCutsetsInOrder).
bool ParamIC3::bounded_base_is_ok(const std::vector<std::vector<Aig>>& region_list) {
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    s->set_random_seed(options.seed);
    CnfConv conv(model->aig_manager_ptr(), s.get(), false, false, false);
    std::vector<SatLit> c;
    for (Aig l : model->statevars()) s->add_clause(conv.clausify(model->init_formula(l)));
    for (const auto& r : region_list) {
        c.clear();
        for (Aig l : r) c.push_back(conv.clausify(l));
        s->add_clause(c);
    }
    Aig con = model->constraint();
    bool constrained = con != model->aigmgr().aig_true();
    Aig p = model->prop_formula(prop_index);
    for (int i = 0; i <= options.ic3_unroll; ++i) {
        if (constrained) s->add_clause(conv.clausify(unroller.unroll(con, i)));
        SatLit x = conv.clausify(i == 0 ? p : unroller.unroll(p, i));
        // The negated property is assumed, not added, so the solver and its clauses can be used
        // again for the next step.
        c.assign(1, -x);
        double start = get_cpu_time_sec();
        bool sat = s->solve(c);
        solve_time += std::max(0.0, get_cpu_time_sec() - start);
        ++num_solve_calls;
        if (sat) return false;
    }
    return true;
}

bool ParamIC3::invariant_is_ok(ParamIC3& sub, const std::vector<std::vector<Aig>>& region_list,
                               std::vector<std::vector<Aig>>& inv) {
    inv.clear();
    // Modes other than 1 ask a plain IC3 run on the model, whose constraint already holds the
    // region clauses added by prove_layering(); inv stays empty then. Mode 1 tries the finished
    // layer's own invariant instead and hands its clauses back, to start the next layer.
    if (options.paramic3_monotonic_layering != 1) {
        IC3 check(options, model, prop_index);
        return check.prove() == 1;
    }
    sub.get_invariant_clauses(inv);
    if (!bounded_base_is_ok(region_list)) return false;
    IC3Solver s;
    s.sat_solver = solver_factory->new_satsolver(false);
    s.sat_solver->set_random_seed(options.seed);
    s.cnf = new CnfConv(model->aig_manager_ptr(), s.sat_solver, false, false, false);
    ScopeGuard release{[&] { delete_solver(s); }};
    SatLit P = get_prop(s, unroller, options.ic3_unroll, true);
    std::vector<SatLit> c;
    const std::vector<std::vector<Aig>>* lists[] = {&region_list, &inv};
    for (const auto* list : lists)
        for (const auto& r : *list) {
            c.clear();
            for (Aig l : r) c.push_back(s.cnf->clausify(l));
            s.sat_solver->add_clause(c);
        }
    // If the region clauses and the invariant's clauses leave no state with !P, the property holds
    // for the valuations outside the regions, whatever their number of false parameters.
    s.sat_solver->add_clause(-P);
    assumptions.clear();
    return !solve(s, false, false);
}

bool ParamIC3::reached_prob_threshold() const {
    double e = options.paramic3_params_prob_err;
    // An error bound of 0 or less switches the test off, and the next check keeps the division
    // below away from a zero cur_prob.
    if (e <= 0) return false;
    if (cur_prob <= 0) return false;
    return std::fabs(cur_prob - missing_prob) / cur_prob < e;
}

// The estimation works on decision diagrams over the parameters'
// probabilities, which this library does not link.
double ParamIC3::compute_current_prob() { no_probability_support(); }

double ParamIC3::estimate_missing_prob(uint64_t) { no_probability_support(); }

void ParamIC3::print_prob_line(const char* prefix) {
    std::ostringstream o;
    o.setf(std::ios::scientific, std::ios::floatfield);
    o.precision(10);
    o << prefix << cur_prob << ", missing <= " << missing_prob << ", total <= " << cur_prob + missing_prob
      << ", pruned = " << 1 - (missing_prob + cur_prob) << ", time = ";
    o.setf(std::ios::fixed, std::ios::floatfield);
    o.precision(3);
    o << get_cpu_time_sec();
    std::cout << o.str() << std::endl;
}

// Layer k is searched by a fresh sub-engine whose runs have at most k false
// parameters; the regions of a finished layer become part of the model's
// constraint, so later layers never meet them again. After each layer the
// coverage test decides whether the regions found so far are the answer.
int ParamIC3::prove_layering() {
    // The factory is set here because the checks after a layer build solvers in this engine
    // itself, not in the sub-engine.
    solver_factory = SatSolverFactory::get(options.solver);
    if (!solver_factory) throw Prover::error("unknown solver `" + options.solver + "'");
    const Aig C0 = model->constraint();
    ScopeGuard restore{[m = model, C0] { m->set_aiger_constraint(C0); }};
    cur_prob = 0;
    missing_prob = 1;
    std::vector<std::vector<Aig>> prev_inv;
    if (atmost_bound < 1) atmost_bound = 1;
    const int layering = options.paramic3_monotonic_layering;
    const bool with_probs = !options.paramic3_params_prob.empty();
    std::unique_ptr<ParamIC3> sub;
    int result = 2;
    for (;;) {
        const int64_t k = atmost_bound;
        Options o(options);
        // The sub-engine gets layering 0, so that its prove() runs IC3 and does not start another
        // round of layers; its bound k is fixed into its constraint.
        o.paramic3_monotonic_layering = 0;
        o.paramic3_monotonic_atmost = (int)k;
        sub.reset(new ParamIC3(o, model, prop_index));
        sub->parent_regions = &regions;
        sub->cur_prob = cur_prob;
        sub->missing_prob = missing_prob;
        if (layering == 1) sub->set_initial_clauses(prev_inv);
        if (region_callback) sub->set_param_region_callback(region_callback);
        int r;
        try {
            r = sub->prove();
        } catch (const Interrupted& e) {
            update_stats(*sub);
            if (verbosity != 0) {
                if (e.value != 0) {
                    std::cout << "interrupted by callback function" << std::endl;
                } else {
                    std::cout.setf(std::ios::scientific, std::ios::floatfield);
                    std::cout << "reached bound on the probability error (" << options.paramic3_params_prob_err << ")"
                              << std::endl;
                }
            }
            result = 1;
            break;
        }
        update_stats(*sub);
        if (r != 1) {
            result = r;
            break;
        }
        std::vector<std::vector<Aig>> found;
        sub->get_final_invariant(&found);
        for (const auto& c : found) {
            regions.push_back(c);
            model->add_aiger_constraint(clause_aig(model->aigmgr(), c));
        }
        if (region_callback && !(*region_callback)((int)k)) {
            if (verbosity != 0) std::cout << "interrupted by callback function" << std::endl;
            result = 1;
            break;
        }
        if (k == options.paramic3_monotonic_atmost) {
            result = 1;
            break;
        }
        // The sub-engine must still exist here, as its invariant may be read. Take frozen
        // monotonic p and q with bad = !p & !q: layer 1 allows one false parameter and finds
        // nothing, but p = q = 0 is still open, so the test fails; layer 2 adds the clause p | q,
        // and the test then ends the run with result 1.
        if (invariant_is_ok(*sub, regions, prev_inv)) {
            result = 1;
            break;
        }
        ++atmost_bound;
        if (with_probs) {
            cur_prob = compute_current_prob();
            missing_prob = estimate_missing_prob((uint64_t)atmost_bound);
            if (verbosity != 0) print_prob_line("lprob: current = ");
            if (reached_prob_threshold()) {
                if (verbosity != 0) {
                    std::cout.setf(std::ios::scientific, std::ios::floatfield);
                    std::cout << "reached bound on the probability error (" << options.paramic3_params_prob_err << ")"
                              << std::endl;
                }
                result = 1;
                break;
            }
        }
        sub.reset();
    }
    sub.reset();
    model->set_aiger_constraint(C0);
    if (with_probs && verbosity != 0) {
        double p = compute_current_prob();
        std::cout.setf(std::ios::scientific, std::ios::floatfield);
        std::cout << "final probability = " << p << std::endl;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Registry

namespace {
// The new engine is returned as a plain pointer, so whoever asked for it has to delete it.
Prover* make_paramic3(const std::string&, const Options& o, Model* m, uint64_t p) { return new ParamIC3(o, m, p); }
Prover* make_paramic3_l2s(const std::string&, const Options& o, Model* m, uint64_t p) {
    return new ParamIC3L2S(o, m, p);
}
}  // namespace

void register_paramic3_engines() {
    Prover::set_factory("paramic3", make_paramic3);
    Prover::set_factory("l2s-paramic3", make_paramic3_l2s);
}

}  // namespace grendal
