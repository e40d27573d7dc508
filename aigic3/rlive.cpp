/*
 * Decides a liveness property by searching depth-first for a run that reaches the same state twice
 * at the ends of its segments. An IC3 run from the initial states supplies a first segment; from
 * its last state a fresh IC3 instance, or a bounded search before it, looks for the next one. When
 * a state has no continuation, the invariant of the failed search becomes a shoal, a set of states
 * excluded from later searches. A repeated end state gives a lasso counterexample, while an
 * initial check that is proved outside the shoals proves the property. The shoal disjunction must
 * stay in step with main_ic3, the dead-state solver and the bounded solver.
 */
#include "aigic3/rlive.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>

#include "aigic3/invreduce.h"
#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

namespace {

// Literals are signed integers whose sign is the polarity, so 7 and -7 both give variable 7, the
// form set_frozen is called with.
inline int var_of(SatLit l) { return l < 0 ? -l : l; }

}  // namespace

// Forwards a bound only when it exceeds the largest one forwarded so far. Do_prove keeps one such
// object across resets, so a new IC3 instance that starts again at low bounds repeats nothing:
// once 5 has been passed on, 1 to 5 are swallowed and 6 goes through.
int RLive::PrintCB::operator()(int bound) const {
    if (verbosity == 1) {
        std::cout << "." << std::flush;
    }
    if (next && bound > last) {
        last = bound;
        return (*next)(bound);
    }
    return 0;
}

RLive::RLive(Options o, Model* m, uint64_t p)
    : options(std::move(o)), model(m), prop_index(p), verbosity(options.verb), inner_options(options),
      rng((uint64_t)options.seed) {
    inner_options.verb = std::max(0, verbosity - 1);
    inner_options.ic3_unroll = 0;
    solver_factory = SatSolverFactory::get(options.solver);
    unroller.reset(new ModelUnroll(model, true));
}

// The converters hold raw pointers to their solvers, and bounded_conv also to the unroller's
// manager, so they go first and the unroller last.
RLive::~RLive() {
    dead_conv.reset();
    bounded_conv.reset();
    dead_solver.reset();
    bounded_solver.reset();
    main_ic3.reset();
    unroller.reset();
}

// Keeps the pointer, not a copy, so the callback must outlive the proof. Do_prove reads it once at
// its start, so it has to be set before prove() is called.
bool RLive::set_search_bound_callback(const SearchBoundCallback* cb) {
    search_bound_callback = cb;
    return true;
}

// The return value is the index in the trace at which the loop starts, or -2 after a do_prove that
// built no lasso.
int RLive::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    *out = cex;
    return cex_loop;
}

// Shoals from dead-state pruning are counted in num_shoals as well, because they pass through
// add_shoal too. The num_prove_bounded entry counts successful bounded searches, not attempts.
Stats RLive::get_stats() {
    Stats s;
    add_stat(s, "num_initial_prove_checks", num_initial_prove_checks);
    add_stat(s, "num_sequence_prove_checks", num_sequence_prove_checks);
    add_stat(s, "num_shoals", num_shoals);
    add_stat(s, "num_dead_pruning_calls", num_dead_pruning_calls);
    add_stat(s, "num_dead_pruning_shoals", num_dead_pruning_shoals);
    add_stat(s, "num_dead_pruning_blocked", num_dead_pruning_blocked);
    add_stat(s, "max_sequence_length", max_sequence_length);
    add_stat(s, "num_shoal_enlargements", num_shoal_enlargements);
    add_stat(s, "num_prove_bounded", num_prove_bounded);
    add_stat(s, "num_resets", num_resets);
    add_stat(s, "initial_prove_time", initial_prove_time);
    add_stat(s, "sequence_prove_time", sequence_prove_time);
    add_stat(s, "dead_pruning_time", dead_pruning_time);
    add_stat(s, "shoal_enlargement_time", shoal_enlargement_time);
    add_stat(s, "prove_bounded_time", prove_bounded_time);
    add_stat(s, "reset_time", reset_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", (uint64_t)(get_mem_used_bytes() >> 20));
    return s;
}

Aig RLive::OR(Aig a, Aig b) {
    AigManager& A = model->aigmgr();
    return AigManager::aig_not(A.aig_and(AigManager::aig_not(a), AigManager::aig_not(b)));
}

// Drops input literals so that a step names a state by latches alone. The repeat test in do_prove
// and the cube of the next query both rely on this.
void RLive::remove_inputs(Model* m, std::vector<Aig>& step) {
    step.erase(std::remove_if(step.begin(), step.end(),
                              [&](Aig l) { return !m->is_statevar(AigManager::node(l)); }),
               step.end());
}

// Returns 0 for a counterexample, 1 for a proof and 2 when undecided or when the property is not a
// liveness one.
int RLive::prove() {
    Property& P = model->properties()[prop_index];
    if (P.kind != Property::LIVENESS) {
        if (verbosity) std::cout << "RLive supports only liveness properties" << std::endl;
        return 2;
    }
    if (verbosity) std::cout << "proving via rlive" << std::endl;
    Aig p = P.aig;
    // Does p read an input?
    bool reads_input = false;
    {
        // Walks the AND nodes below p with an explicit stack and stops at latches, since only
        // inputs read in the same step matter. The seen map keeps shared nodes from being expanded
        // again.
        std::vector<Aig> st{AigManager::node(p)};
        std::unordered_map<Aig, bool> seen;
        while (!st.empty() && !reads_input) {
            Aig n = st.back();
            st.pop_back();
            if (seen[n]) continue;
            seen[n] = true;
            if (model->is_inputvar(n)) reads_input = true;
            else if (AigManager::is_and(n)) {
                st.push_back(AigManager::node(AigManager::left(n)));
                st.push_back(AigManager::node(AigManager::right(n)));
            }
        }
    }
    if (reads_input) {
        // A latch that holds the value p had one step earlier: every state
        // of the search is then decided by latches alone.
        Aig L = model->new_var();
        model->add_aiger_latch(L, model->aigmgr().aig_true(), p);
        model->properties()[prop_index].aig = L;
    }
    int r = do_prove();
    // Only the property's literal is put back; a latch added above stays in the model.
    model->properties()[prop_index].aig = p;
    return r;
}

// Returns the reset time accumulated so far, this reset included.
double RLive::do_reset(RLiveData& D, bool first) {
    {
        // The inner scope ends this timer before reset_time is read for the return value.
        TimeKeeper tk(reset_time);
        if (!first) ++num_resets;
        main_ic3.reset();
        main_ic3.reset(new IC3(inner_options, model, prop_index));
        main_ic3->set_rlive(D);
        // The converter is released before the solver it points to. The new solver starts empty,
        // so everything it must know is added again below.
        dead_conv.reset();
        dead_solver.reset();
        dead_solver.reset(solver_factory->new_satsolver(false));
        dead_solver->set_random_seed(options.seed);
        dead_conv.reset(new CnfConv(model->aig_manager_ptr(), dead_solver.get(), options.cnf_algo, false, false));
        const int N = options.rlive_prove_bounded;
        if (N > 0) {
            bounded_conv.reset();
            bounded_solver.reset();
            bounded_solver.reset(solver_factory->new_satsolver(false));
            bounded_solver->set_random_seed(options.seed);
            bounded_conv.reset(
                new CnfConv(&unroller->dest(), bounded_solver.get(), options.cnf_algo, false, false));
            // Each of the frames 0 to N gets the constraint. Latches and inputs are converted and
            // frozen here because prove_bounded later looks them up, assumes them and reads their
            // model values; without freezing, the solver's simplification could eliminate them.
            for (int i = 0; i <= N; ++i) {
                bounded_solver->add_clause(bounded_conv->clausify(unroller->unroll(model->constraint(), i)));
                for (Aig x : model->statevars())
                    bounded_solver->set_frozen(var_of(bounded_conv->clausify(unroller->unroll(x, i))), true);
                for (Aig x : model->inputs())
                    bounded_solver->set_frozen(var_of(bounded_conv->clausify(unroller->unroll(x, i))), true);
            }
        }
        // Maps each latch to its next-state function, which turns a formula about the current
        // state into one about the successor: a AND NOT b becomes next(a) AND NOT next(b).
        next_subst.clear();
        for (Aig l : model->statevars()) {
            next_subst[l] = model->next(l);
            dead_solver->set_frozen(var_of(dead_conv->clausify(l)), true);
            dead_solver->set_frozen(var_of(dead_conv->clausify(model->next(l))), true);
        }
        // Asserted permanently, so every model of this solver is one step of the system.
        dead_solver->add_clause(dead_conv->clausify(model->trans_relation()));
        // The new solvers know no shoals yet. D.shoals holds all found so far as one disjunction,
        // so a single exclusion restores them.
        if (!first) {
            add_dead_exclusion(D.shoals);
            add_bounded_exclusion(D.shoals);
        }
        shoals_at_reset = num_shoals;
    }
    return reset_time;
}

// Asserts NOT g at every frame from 0 to one past the search bound. Does nothing when bounded
// search is switched off and no solver exists.
void RLive::add_bounded_exclusion(Aig g) {
    if (!bounded_solver) return;
    for (int i = 0; i <= options.rlive_prove_bounded + 1; ++i)
        bounded_solver->add_clause(-bounded_conv->clausify(unroller->unroll(g, i)));
}

// Looks for a state violating p that is 1 to N steps away from D.cube, nearest first. False means
// only that none lies within N steps, so prove_aux then runs the full prover.
bool RLive::prove_bounded(RLiveData& D, Trace& out) {
    TimeKeeper tk(prove_bounded_time);
    std::vector<SatLit> A;
    for (Aig c : D.cube) A.push_back(bounded_conv->lookup(unroller->unroll(c, 0)));
    Aig p = model->properties()[prop_index].aig;
    for (int i = 1; i <= options.rlive_prove_bounded; ++i) {
        A.push_back(bounded_conv->clausify(AigManager::aig_not(unroller->unroll(p, i))));
        bool sat = bounded_solver->solve(A);
        // The target is an assumption that is withdrawn after each frame, so one solver serves all
        // depths and keeps what it has learnt.
        A.pop_back();
        if (!sat) continue;
        ++num_prove_bounded;
        out.clear();
        // A signal without a definite false value is reported as true.
        auto val = [&](Aig x, int j) {
            SatLit l = bounded_conv->lookup(unroller->unroll(x, j));
            return l != satLit_Undef && bounded_solver->get_model_value(l) == satValue_False ? AigManager::aig_not(x) : x;
        };
        // Frame 0 is left out because it is the cube, which already ends the previous segment. A
        // hit at i = 3 gives three steps: frames 1 and 2 with inputs, frame 3 with latches alone.
        for (int j = 1; j <= i; ++j) {
            out.emplace_back();
            for (Aig x : model->statevars()) out.back().push_back(val(x, j));
            if (j < i)
                for (Aig x : model->inputs()) out.back().push_back(val(x, j));
        }
        return true;
    }
    return false;
}

// Forbids steps that lead into g, not states inside g. A state for which the solver is then
// unsatisfiable has no successor outside the shoals.
void RLive::add_dead_exclusion(Aig g) {
    dead_solver->add_clause(dead_conv->clausify(AigManager::aig_not(model->aigmgr().apply_subst(g, next_subst))));
}

int RLive::do_prove() {
    TimeKeeper tk(prove_time);
    cex_loop = -2;
    RLiveData D;
    D.options = &options;
    D.manager = model->aig_manager_ptr();
    D.shoals = model->aigmgr().aig_false();
    do_reset(D, true);
    PrintCB P1, P2;
    // P1 alone is given the caller's callback, so bounds reached by the nested queries, which use
    // P2, are not reported as progress of the whole proof.
    P1.next = search_bound_callback;
    P1.verbosity = P2.verbosity = verbosity;
    main_ic3->set_search_bound_callback(&P1);
    auto progress = [&](const char* c) {
        if (verbosity == 1) std::cout << c << std::flush;
    };
    const int R = options.rlive_reset;
    std::vector<Trace> stack;
    for (;;) {
        // An empty cube marks the check from the initial states; prove_aux then skips the bounded
        // search and asks for no invariant.
        D.cube.clear();
        progress("^");
        stack.clear();
        stack.emplace_back();
        int r = prove_aux(main_ic3.get(), initial_prove_time, D, stack.back());
        ++num_initial_prove_checks;
        if (r != 0) {
            progress("\n");
            return r;
        }
        max_sequence_length = std::max(max_sequence_length, (int)stack.size());
        remove_inputs(model, stack.back().back());
        bool first = true;
        while (!stack.empty()) {
            // After R new shoals the solvers are rebuilt and the search restarts from the initial
            // states. The stack is dropped but D.shoals survives, so no finished work is lost. R
            // of 0 or less disables this.
            if (R > 0 && num_shoals - shoals_at_reset >= R) {
                do_reset(D, false);
                main_ic3->set_search_bound_callback(&P1);
                stack.clear();
                break;
            }
            std::vector<Aig> s = stack.back().back();
            if (verbosity > 1) {
                std::cout << "rlive - reached: " << aiglist2str(s);
                if (!first) std::cout << " [" << stack.size() << "]";
                std::cout << std::endl;
            }
            // Compares the top state with the end states of all earlier segments. With three
            // segments k takes 1 and 0; with one segment the test fails at once. Vectors are
            // compared element by element, so literal order matters.
            for (size_t k = stack.size() - 1; k-- > 0;) {
                if (stack[k].back() == s) {
                    build_cex(k, stack);
                    progress("\n");
                    return 0;
                }
            }
            std::vector<Aig> L;
            bool dead = prune_dead(s, L);
            for (Aig g : L) {
                if (verbosity > 2) std::cout << "rlive - shoal: " << model->aigmgr().aig2str(g) << std::endl;
                add_shoal(D, g);
                ++num_dead_pruning_shoals;
            }
            if (dead) {
                progress("*");
                stack.pop_back();
                first = false;
                continue;
            }
            progress(L.empty() ? "-" : "+");
            ++num_sequence_prove_checks;
            // The cube must be set before set_rlive(D) and prove_aux, which both take the starting
            // state of the query from D. The empty trace pushed next receives either the new
            // segment or the invariant.
            D.cube = s;
            stack.emplace_back();
            IC3 Q(inner_options, model, prop_index);
            Q.set_rlive(D);
            Q.set_search_bound_callback(&P2);
            r = prove_aux(&Q, sequence_prove_time, D, stack.back());
            if (r == 2) {
                progress("\n");
                return 2;
            }
            first = false;
            if (r == 0) {
                remove_inputs(model, stack.back().back());
                max_sequence_length = std::max(max_sequence_length, (int)stack.size());
                continue;
            }
            // The state s itself joins the shoal: every path from it runs
            // through the invariant's states. Its successors may all be
            // dead ends of the constraint, and the invariant then be empty.
            // With the invariant's shoal alone s stays outside every shoal
            // and the initial check finds it again without end: the models
            // of RLive.ShoalStatesWithDeadEndSuccessorsAreNotReachedAgain,
            // whose accepting states have only successors that break the
            // constraint, never finish then.
            Aig g = get_shoal(stack.back(), D);
            {
                // Builds the cube of s and joins it to the invariant: for s = {a, NOT b} the shoal
                // becomes g OR (a AND NOT b).
                AigManager& A = model->aigmgr();
                Aig c = A.aig_true();
                for (Aig l : s) c = A.aig_and(c, l);
                g = OR(g, c);
            }
            // This pop removes the entry holding the invariant; the second one below removes the
            // segment that ended in s. The search then resumes at the preceding state, or with a
            // new initial check if none is left.
            stack.pop_back();
            if (verbosity > 2) std::cout << "rlive - shoal: " << model->aigmgr().aig2str(g) << std::endl;
            // Needed separately because add_shoal leaves the dead-state solver alone; prune_dead
            // makes this call itself for the shoals it finds.
            add_dead_exclusion(g);
            add_shoal(D, g);
            stack.pop_back();
            progress("_");
        }
        progress("\n");
    }
}

// A new shoal goes to the instance of the initial checks, to the shoal
// disjunction and to the bounded search (the dead-state solver has it
// already).
void RLive::add_shoal(RLiveData& D, Aig g) {
    main_ic3->add_rlive_shoal(g);
    D.shoals = OR(D.shoals, g);
    add_bounded_exclusion(g);
    ++num_shoals;
}

// Fills out according to the result: 0 leaves a trace in it, 1 with a non-empty cube leaves the
// invariant's clauses. If the prover cannot deliver what its answer needs, the answer is lowered
// to 2. A hit in the bounded search returns without running the prover.
int RLive::prove_aux(RLiveProver* prover, double& timer, RLiveData& D, Trace& out) {
    TimeKeeper tk(timer);
    out.clear();
    if (!D.cube.empty() && bounded_solver && prove_bounded(D, out)) return 0;
    int r = prover->prove();
    if (r == 0) return prover->get_counterexample_trace(&out) == -2 ? 2 : 0;
    if (r == 1 && !D.cube.empty()) return prover->get_final_invariant(&out) ? 1 : 2;
    return r;
}

// Reads inv as a conjunction of clauses, after the reducer has had a chance to change it in place:
// {{a, b}, {NOT c}} becomes (a OR b) AND NOT c. An empty list yields true and an empty clause
// yields false.
Aig RLive::get_shoal(Trace& inv, RLiveData& D) {
    if (options.rlive_enlarge_shoals) {
        TimeKeeper tk(shoal_enlargement_time);
        Options o(options);
        o.verb = std::max(0, o.verb - 1);
        InvariantReducer red(o, model, &D);
        if (red.reduce((int)prop_index, inv)) ++num_shoal_enlargements;
    }
    AigManager& A = model->aigmgr();
    Aig g = A.aig_true();
    for (const auto& c : inv) {
        Aig d = A.aig_false();
        for (Aig l : c) d = OR(d, l);
        g = A.aig_and(g, d);
    }
    return g;
}

// ---------------------------------------------------------------------------
// Dead-state pruning

void RLive::widen(std::vector<Aig>& C, std::vector<SatLit>& X, int effort) {
    SatLitSet core;
    for (;;) {
        core.clear();
        dead_solver->get_unsat_core(core);
        std::vector<Aig> keptC;
        std::vector<SatLit> keptX;
        for (size_t j = 0; j < C.size(); ++j)
            if (core.count(-X[j])) {
                keptC.push_back(C[j]);
                keptX.push_back(X[j]);
            }
        bool removed = keptC.size() < C.size();
        C.swap(keptC);
        X.swap(keptX);
        if (!removed || effort <= 2) return;
        // A new order can lead the solver to a different, smaller core. X is rebuilt to match the
        // shuffled C, and the solve stays unsatisfiable because C is already a core. Rounds end
        // once nothing is removed.
        random_shuffle(C, rng);
        X.clear();
        for (Aig c : C) X.push_back(dead_conv->lookup(c));
        dead_solver->solve(X);
    }
}

// Returns true when every successor of s lies in a shoal. Otherwise it takes one successor from
// the model and tests it in turn: if that one can still step outside the shoals, s is kept; if
// not, it becomes a shoal and s is tried again. L receives the new shoals even when the result is
// false. An effort of 0 turns pruning off and a negative one counts as 1.
bool RLive::prune_dead(const std::vector<Aig>& s, std::vector<Aig>& L) {
    int E = options.rlive_prune_dead;
    if (E == 0) return false;
    if (E < 0) E = 1;
    TimeKeeper tk(dead_pruning_time);
    L.clear();
    AigManager& A = model->aigmgr();
    auto make_shoal = [&](std::vector<Aig>& C) {
        // Sorting undoes the shuffling in widen, so the conjunction is built in an order that
        // depends on the literals alone.
        trux::sortimpl::sort(C.data(), C.size(), aig_lt);
        Aig g = A.aig_true();
        for (Aig c : C) g = A.aig_and(g, c);
        L.push_back(g);
        if (verbosity > 2) std::cout << "rlive - dead pruning shoal: " << A.aig2str(g) << std::endl;
        // Must happen before the next solve, which could otherwise return the same successor
        // again. Each round removes at least that one state, so the loop ends.
        add_dead_exclusion(g);
    };
    std::vector<SatLit> As;
    for (Aig l : s) As.push_back(dead_conv->clausify(l));
    for (;;) {
        ++num_dead_pruning_calls;
        if (!dead_solver->solve(As)) {
            ++num_dead_pruning_blocked;
            if (E <= 1) return true;
            std::vector<Aig> C(s);
            std::vector<SatLit> X(As);
            widen(C, X, E);
            make_shoal(C);
            return true;
        }
        std::vector<SatLit> B;
        std::vector<Aig> C;
        for (Aig l : model->statevars()) {
            // The next-state values of this model, rewritten as literals over the current latches,
            // describe the successor so that it can be assumed as a starting state.
            bool pos = dead_solver->get_model_value(dead_conv->lookup(model->next(l))) != satValue_False;
            B.push_back(pos ? dead_conv->lookup(l) : -dead_conv->lookup(l));
            C.push_back(pos ? l : AigManager::aig_not(l));
        }
        if (dead_solver->solve(B)) return false;
        widen(C, B, E);
        make_shoal(C);
    }
}

// ---------------------------------------------------------------------------
// Lasso

void RLive::build_cex(size_t k, const std::vector<Trace>& stack) {
    cex.clear();
    size_t loop = 0;
    for (size_t i = 0; i <= k; ++i) loop += stack[i].size();
    cex_loop = (int)loop - 1;
    std::unique_ptr<SatSolver> S(solver_factory->new_satsolver(false));
    CnfConv conv(model->aig_manager_ptr(), S.get(), options.cnf_algo, false, false);
    S->add_clause(conv.clausify(model->trans_relation()));
    for (Aig x : model->statevars()) S->set_frozen(var_of(conv.clausify(x)), true);
    for (Aig x : model->inputs()) S->set_frozen(var_of(conv.clausify(x)), true);
    std::vector<SatLit> as;
    for (size_t i = 1; i < stack.size(); ++i) {
        const Trace& prev = stack[i - 1];
        // The last step of a segment has lost its inputs, so it is held back here and appended
        // below once suitable ones are known.
        cex.insert(cex.end(), prev.begin(), prev.end() - 1);
        as.clear();
        for (Aig l : prev.back()) as.push_back(conv.clausify(l));
        // Requires the step from the end of the previous segment to land in the first state of
        // this one. Input literals of that state are skipped, as they belong to the step after.
        for (Aig m : stack[i].front()) {
            Aig v = AigManager::node(m);
            if (!model->is_statevar(v)) continue;
            SatLit n = conv.clausify(model->next(v));
            S->set_frozen(var_of(n), true);
            as.push_back(AigManager::is_neg(m) ? -n : n);
        }
        S->solve(as);
        std::vector<Aig> step(prev.back());
        for (Aig x : model->inputs())
            step.push_back(S->get_model_value(conv.lookup(x)) == satValue_False ? AigManager::aig_not(x) : x);
        cex.push_back(step);
    }
    cex.insert(cex.end(), stack.back().begin(), stack.back().end());
    // The final state repeats the one at cex_loop, so it is dropped rather than listed twice.
    cex.pop_back();
}

namespace {
Prover* make_rlive(const std::string&, const Options& o, Model* m, uint64_t p) { return new RLive(o, m, p); }
}  // namespace

// Makes the engine available under the name "rlive". The factory hands out a plain new object, so
// whoever requests it has to delete it.
void register_rlive_engine() { Prover::set_factory("rlive", make_rlive); }

}  // namespace grendal
