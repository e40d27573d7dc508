// BMC and k-induction engines and their registry entries.
#include "aigic3/bmc.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <unordered_set>

#include "aigic3/bmcunroll.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/miscutils.h"
#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

namespace {
// Throws on a solver name without a factory. BMC calls this from its initializer list, KInduction
// only once prove runs, so a wrong name surfaces at different times.
SatSolverFactory* factory_of(const Options& o) {
    SatSolverFactory* f = SatSolverFactory::get(o.solver);
    if (!f) throw Prover::error("unknown solver `" + o.solver + "'");
    return f;
}

// The values of the latches, then the inputs, of one step, sorted by node.
void read_step(Model* model, SatSolver* solver, BmcCnfUnroll* u, int i, std::vector<Aig>& step) {
    // A variable without a literal at this step, or without a value in the model, is left out, so
    // a step can be a partial assignment. The values are those of the solver's last satisfiable
    // call.
    auto add = [&](Aig x) {
        SatLit c = u->lit(x, i, false);
        if (c == satLit_Undef) return;
        SatValue v = solver->get_model_value(c);
        if (v == satValue_False) step.push_back(AigManager::aig_not(x));
        else if (v == satValue_True) step.push_back(x);
    };
    for (Aig l : model->statevars()) add(l);
    for (Aig x : model->inputs()) add(x);
    trux::sortimpl::sort(step.data(), step.size(), aig_lt);
}
}  // namespace

// ---------------------------------------------------------------- BMC

BMC::BMC(Options opts, Model* m, uint64_t prop)
    : options(std::move(opts)), model(m), prop_index(prop), factory(factory_of(options)),
      solver(factory->new_satsolver(false)), unroll(nullptr) {
    if (!solver) throw Prover::error("solver `" + options.solver + "' is not available");
    unroll = new BmcCnfUnroll(model, solver, options.bmc_incr_unroll, options.cnf_algo);
    assumptions.push_back(satLit_Undef);
    // Liveness loops compare this many state variables, counted from the front of the model's list
    // at construction time.
    loop_latches = model->statevars().size();
    verbosity = options.verb;
    min_bound = options.bmc_mindepth;
    max_bound = options.maxdepth;
}

// The unrolling was built on top of the solver, so it goes first.
BMC::~BMC() {
    delete unroll;
    delete solver;
}

// The search looks for the negated property: a bad state for an invariant, or a state to be met
// inside a loop for liveness.
int BMC::prove() {
    const Property& p = model->properties()[prop_index];
    Aig target = AigManager::aig_not(model->prop_formula(prop_index));
    return do_prove(target, p.kind == Property::LIVENESS);
}

// Asks bound after bound until status leaves 2 or the limit is passed. Nothing here sets status to
// 1: this search finds violations and does not prove their absence. A max_bound of 3 checks bounds
// 0 to 3 and stops at count 4; a max_bound of 0 sets no limit.
int BMC::do_prove(Aig target, bool liveness) {
    TimeKeeper t(prove_time);
    int count = 0;
    for (;;) {
        reached_depth = count;
        if ((max_bound > 0 && max_bound < count) || status != 2) break;
        if (count >= min_bound && verbosity > 0) std::cout << "checking bound " << count << std::endl;
        if (do_prove_step(target, count, liveness) == 0) extract_cex(reached_depth, liveness);
        count = reached_depth + 1;
    }
    return status;
}

// Handles one bound. The unrolling keeps its own current step, so calls must come with k rising by
// one, except that a satisfiable bound returns before the unrolling advances, which leaves step k
// current. Once status is decided, further calls return it without solving.
int BMC::do_prove_step(Aig target, int k, bool liveness) {
    if (status != 2) return status;
    bool preprocessing = options.sat_preproc && options.bmc_incr_unroll;
    // Bound 0 may be checked again (parameter synthesis blocks a region
    // and asks the same bound): the initial states are encoded once. A
    // second encoding of them in the relational unrolling made good
    // parameter valuations come out bad (ParamSynthesis.
    // EveryEngineAgreesWithEnumeration, parambmc relational, circuit 5).
    if (k == 0 && !init_encoded) {
        init_encoded = true;
        TimeKeeper t(clausify_time);
        SatLit g = unroll->get_init();
        solver->add_clause(g);
        if (liveness) init_liveness(target);
    }
    SatLit c = satLit_Undef;
    {
        TimeKeeper t(clausify_time);
        if (!liveness) {
            c = unroll->get_target(target);
            assumptions.assign(1, c);
        } else {
            // A lasso closes at step k if its latches equal the saved state and the target was met
            // inside the loop. Both are assumed for this query only, since a later step may close
            // the loop instead.
            assumptions.clear();
            assumptions.push_back(loop_selectors.back());
            assumptions.push_back(accepting_seen);
        }
    }
    // Bounds below min_bound are unrolled without a query, and no clause excludes the target
    // there, so a violation at a later bound may pass through them.
    if (k >= min_bound) {
        if (solver->solve(assumptions)) {
            status = 0;
            return 0;
        }
        if (callback) (*callback)(k);
        // The query has just shown that the target cannot hold at step k, so the fact is kept as a
        // unit clause for later bounds. For liveness only the combination of the two assumptions
        // was refuted, so nothing is fixed.
        if (!liveness) solver->add_clause(-c);
    }
    if (!liveness) {
        unroll->get_trans();
        unroll->next();
    } else {
        unroll->get_trans();
        step_liveness(target, k);
    }
    if (k >= min_bound && preprocessing) {
        TimeKeeper t(preprocess_time);
        solver->preprocess();
    }
    return status;
}

// Lets a caller drive the search one bound per call, without applying max_bound.
int BMC::prove_step() {
    const Property& p = model->properties()[prop_index];
    Aig target = AigManager::aig_not(p.aig);
    bool liveness = p.kind == Property::LIVENESS;
    int k = reached_depth++;
    int r = do_prove_step(target, k, liveness);
    // A step after the deciding one returns the same 0; the trace of the
    // deciding bound is already stored and would be appended a second time,
    // with steps the unrolling never reached.
    if (r == 0 && cex.empty()) extract_cex(k, liveness);
    return r;
}

// The cube is read as a conjunction, so an empty one is met by any initial state. Use a fresh
// engine: the count restarts at 0, but the unrolling, the added clauses and a decided status stay.
// A false result covers only the bounds that were checked.
bool BMC::check_reachable(const std::vector<Aig>& cube) {
    AigManager& A = model->aigmgr();
    Aig t = A.aig_true();
    for (Aig l : cube) t = A.aig_and(t, l);
    return do_prove(t, false) == 0;
}

// Sets up the lasso search at step 0: free variables hold a guessed loop state, and selector L0
// forces the latches of step 0 to equal it. Variables that later steps mention again are frozen so
// that preprocessing does not eliminate them.
void BMC::init_liveness(Aig) {
    const auto& sv = model->statevars();
    saved_state.clear();
    for (size_t i = 0; i < loop_latches; ++i) {
        saved_state.push_back(solver->new_var());
        solver->set_frozen(saved_state.back(), true);
    }
    SatLit L0 = solver->new_var();
    solver->set_frozen(L0, true);
    loop_selectors.push_back(L0);
    // No step has been selected yet, so both flags start as constant false, and the liveness query
    // at bound 0 cannot succeed.
    in_loop = accepting_seen = unroll->get_target(model->aigmgr().aig_false());
    solver->set_frozen(in_loop < 0 ? -in_loop : in_loop, true);
    std::vector<SatLit> cl(3);
    for (size_t i = 0; i < loop_latches; ++i) {
        SatLit s = unroll->lit(sv[i], 0, true);
        solver->set_frozen(s < 0 ? -s : s, true);
        // The two clauses give only the direction from selector to equality: a true L0 forces
        // latch and saved copy to agree, a false one demands nothing.
        cl = {-L0, -s, saved_state[i]};
        solver->add_clause(cl);
        cl = {-L0, s, -saved_state[i]};
        solver->add_clause(cl);
    }
}

// Extends the lasso encoding from step j to j + 1: a new selector A for the new step, and updated
// flags B and C that replace in_loop and accepting_seen.
void BMC::step_liveness(Aig target, int j) {
    TimeKeeper t(clausify_time);
    // Must come before next(), because the target is encoded at the unrolling's current step,
    // which is still j.
    SatLit w = unroll->get_target(target);
    unroll->next();
    SatLit A = solver->new_var(), B = solver->new_var(), C = solver->new_var();
    for (SatLit v : {A, B, C}) solver->set_frozen(v, true);
    const auto& sv = model->statevars();
    std::vector<SatLit> cl;
    for (size_t i = 0; i < loop_latches; ++i) {
        SatLit d = unroll->lit(sv[i], j + 1, true);
        solver->set_frozen(d < 0 ? -d : d, true);
        cl = {-A, -d, saved_state[i]};
        solver->add_clause(cl);
        cl = {-A, d, -saved_state[i]};
        solver->add_clause(cl);
    }
    SatLit V = in_loop, X = accepting_seen, L = loop_selectors.back();
    // These clauses define B as V or L, and C as X or (V and w). V is the flag before step j's own
    // selector L is added, so the target counts only at steps after a selected one. Example:
    // selector 1 true and target true at step 2 give B true after j = 1 and C true after j = 2;
    // bound 3 then succeeds if step 3 equals the saved state too.
    const std::vector<std::vector<SatLit>> defs = {
        {-V, B}, {-L, B}, {-B, V, L}, {-C, X, V}, {-C, X, w}, {C, -X}, {C, -V, -w}};
    for (const auto& d : defs) solver->add_clause(d);
    loop_selectors.push_back(A);
    in_loop = B;
    accepting_seen = C;
}

// Appends to cex without clearing it, and must run while the solver still holds the model of the
// satisfiable query.
void BMC::extract_cex(int k, bool liveness) {
    loop_index = liveness ? -2 : -1;
    // In a lasso, step k repeats the latches of the loop's first step and is not stored. With k =
    // 3 and selector 1 the trace has steps 0, 1 and 2 and loop_index 1: after step 2 it goes on at
    // step 1.
    int last = liveness ? k - 1 : k;
    for (int i = 0; i <= last; ++i) {
        cex.emplace_back();
        read_step(model, solver, unroll, i, cex.back());
        if (liveness && loop_index == -2 && solver->get_model_value(loop_selectors[(size_t)i]) == satValue_True)
            loop_index = i;
    }
}

// Returns -2 without a trace, -1 for a finite one, otherwise the step where the loop starts.
int BMC::get_counterexample_trace(std::vector<std::vector<Aig>>* out, const std::vector<Aig>* exclude) {
    if (cex.empty()) return -2;
    if (out != &cex) *out = cex;
    if (exclude) {
        // exclude lists variables; literals are matched by node, so both polarities go. Emptied
        // steps stay in place, which keeps the loop index valid. If out is the stored trace
        // itself, that trace is filtered.
        std::unordered_set<Aig> ex(exclude->begin(), exclude->end());
        for (auto& step : *out)
            step.erase(std::remove_if(step.begin(), step.end(),
                                      [&](Aig a) { return ex.count(AigManager::node(a)) != 0; }),
                       step.end());
    }
    return loop_index;
}

Stats BMC::get_stats() {
    Stats s;
    // Both prove and prove_step leave this one past the last bound checked: a violation at bound 3
    // reports 4.
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "clausify_time", clausify_time);
    if (options.sat_preproc && options.bmc_incr_unroll) add_stat(s, "preprocess_time", preprocess_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", (uint64_t)(get_mem_used_bytes() / 1048576));
    return s;
}

// ---------------------------------------------------------------- k-induction

KInduction::KInduction(Options opts, Model* m, uint64_t prop)
    : options(std::move(opts)), model(m), prop_index(prop) {
    verbosity = options.verb;
    max_bound = options.maxdepth;
}

int KInduction::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (cex.empty()) return -2;
    *out = cex;
    return -1;
}

// Returns 0 with a trace for a violation, 1 for a proof, 2 if undecided or not an invariant. One
// solver serves both the base and the step case, told apart by the assumed sign of g.
int KInduction::prove() {
    if (model->properties()[prop_index].kind != Property::INVARIANT) return 2;
    TimeKeeper total(prove_time);
    factory = factory_of(options);
    std::unique_ptr<SatSolver> solver(factory->new_satsolver(false));
    if (!solver) throw Prover::error("solver `" + options.solver + "' is not available");
    std::unique_ptr<BmcCnfUnroll> U(new BmcCnfUnroll(model, solver.get(), options.bmc_incr_unroll, options.cnf_algo));
    cex.clear();
    bool preprocessing = options.sat_preproc && options.bmc_incr_unroll;
    const auto& sv = model->statevars();
    SatLit g;
    {
        TimeKeeper t(clausify_time);
        // The initial-state literal is assumed, not added as a clause, because the step case must
        // start from arbitrary states. It is frozen since later queries assume it again.
        g = U->get_init();
        solver->set_frozen(g, true);
    }
    std::vector<SatLit> assumptions, cl;
    std::vector<std::pair<int, int>> pairs;
    for (int k = 0;; ++k) {
        reached_depth = (uint64_t)k;
        if (verbosity > 0) std::cout << "checking bound " << k << std::endl;
        SatLit p;
        {
            TimeKeeper t(clausify_time);
            p = U->get_prop(prop_index);
        }
        bool sat;
        {
            TimeKeeper t(base_time);
            // Base case: a path from an initial state that breaks the property at step k. Earlier
            // steps already carry the property as a unit clause, so this finds the first
            // violation.
            assumptions = {g, -p};
            sat = solver->solve(assumptions);
        }
        if (sat) {
            for (int i = 0; i <= k; ++i) {
                cex.emplace_back();
                read_step(model, solver.get(), U.get(), i, cex.back());
            }
            return 0;
        }
        if (callback) (*callback)(k);
        // Step case: k good steps followed by a bad one. Assuming -g loses nothing, as paths from
        // initial states were just refuted by the base query.
        assumptions = {-g, -p};
        // Adds simple-path constraints on demand. Example: one latch with values 0, 1, 0 at k = 2
        // yields the pair (0, 2); once these steps must differ, two values cannot fill three
        // steps, the query fails and the property is proved.
        for (;;) {
            TimeKeeper ts(step_time);
            if (!solver->solve(assumptions)) return 1;
            if (k == 0) break;
            TimeKeeper tc(clausify_time);
            // Pairs are collected before clauses are added, because the values read belong to the
            // last solve.
            pairs.clear();
            for (int i = 0; i < k; ++i)
                for (int j = i + 1; j <= k; ++j) {
                    bool differ = false;
                    for (Aig l : sv) {
                        SatLit a = U->lit(l, i, false), b = U->lit(l, j, false);
                        // A latch without a literal or value is no evidence of a difference, so a
                        // doubtful pair gets a constraint.
                        if (a == satLit_Undef || b == satLit_Undef) continue;
                        SatValue va = solver->get_model_value(a), vb = solver->get_model_value(b);
                        if (va && vb && va != vb) {
                            differ = true;
                            break;
                        }
                    }
                    if (!differ) pairs.emplace_back(i, j);
                }
            if (pairs.empty()) break;
            for (auto [i, j] : pairs) {
                // Each c implies that one latch differs between steps i and j, and the clause D
                // asks for at least one such c. These clauses are permanent and bind the base case
                // too, which is sound because a shortest violation repeats no state.
                std::vector<SatLit> D;
                for (Aig l : sv) {
                    SatLit a = U->lit(l, i, true), b = U->lit(l, j, true);
                    if ((a < 0 ? -a : a) == (b < 0 ? -b : b)) continue;
                    SatLit c = solver->new_var();
                    cl = {-c, a, b};
                    solver->add_clause(cl);
                    cl = {-c, -a, -b};
                    solver->add_clause(cl);
                    D.push_back(c);
                }
                solver->add_clause(D);
                ++num_simple_path;
            }
        }
        // Only now may the property be fixed at step k: both queries above assume its negation
        // there.
        solver->add_clause(p);
        U->get_trans();
        if (preprocessing) {
            // The inputs of finished steps stay frozen: a counterexample of a
            // later base case reads their values, and the back end gives no
            // value for a variable its preprocessing eliminated (unfrozen, the
            // random circuits 11 and 124 of KInductionRandom give traces that
            // do not reach the bad state).
            U->next();
            TimeKeeper t(preprocess_time);
            solver->preprocess();
        } else {
            U->next();
        }
        // With max_bound 3, bounds 0 to 3 are checked and the search gives up after k = 3.
        if (max_bound > 0 && k + 1 > max_bound) return 2;
    }
}

Stats KInduction::get_stats() {
    Stats s;
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "num_simple_path_constraints", num_simple_path);
    add_stat(s, "clausify_time", clausify_time);
    add_stat(s, "base_time", base_time);
    add_stat(s, "step_time", step_time);
    if (options.sat_preproc && options.bmc_incr_unroll) add_stat(s, "preprocess_time", preprocess_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", (uint64_t)(get_mem_used_bytes() / 1048576));
    return s;
}

namespace {
Prover* make_bmc(const std::string&, const Options& o, Model* m, uint64_t p) { return new BMC(o, m, p); }
Prover* make_ind(const std::string&, const Options& o, Model* m, uint64_t p) { return new KInduction(o, m, p); }
}  // namespace

// Makes both engines available by name; the factories return heap objects that the caller must
// delete.
void register_bmc_engines() {
    Prover::set_factory("bmc", make_bmc);
    Prover::set_factory("ind", make_ind);
}

}  // namespace grendal
