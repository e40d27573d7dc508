// IC3 engine: construction, solvers and frames, queries, statistics.
// The blocking, generalisation and propagation algorithms are in
// ic3block.cpp; counterexamples and the final invariant in ic3trace.cpp.
#include "aigic3/ic3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "aigic3/bmc.h"
#include "aigic3/cnf.h"
#include "aigic3/model.h"

namespace grendal {

IC3::IC3(const Options& o, Model* m, uint64_t p)
    : options(o), model(m), prop_index(p), unroller(m, false), coi(m) {
    random_state = (uint32_t)options.seed;
    act_manager.activity = &activity;
    int ord = options.ic3_indgen_order;
    good_lemmas_branching = ord == 3 || ord == 5;
    good_lemmas_refer_skipping = ord == 3 || ord == 4;
    predict_enabled = options.ic3_indgen_predict;
    verbosity = options.verb;
}

IC3::~IC3() {
    if (owns_rlive_cnf_data) AigManager::delete_CnfData(rlive_cnf_data);
    klive_bmc.reset();
    delete_solver(gen_solver);
    for (IC3Solver& s : solvers) delete_solver(s);
}

void IC3::delete_solver(IC3Solver& s) {
    delete s.cnf;
    delete s.sat_solver;
    s.cnf = nullptr;
    s.sat_solver = nullptr;
    s.acts.clear();
}

int IC3::prop_kind() const {
    if (rlive_data) return Property::INVARIANT;
    return model->properties()[prop_index].kind;
}

Aig IC3::prop_aig() {
    if (prop_kind() != 0) return klive.signal;
    return model->prop_formula(prop_index);
}

bool IC3::set_search_bound_callback(const SearchBoundCallback* cb) {
    search_bound_cb = cb;
    return true;
}

// The clauses may come from another store (the function interface hands
// over literals of the loaded model): they are related to this model's
// latches by variable index. A clause over a variable that is no latch here
// (one the simplifier removed, an input, a constant) is left out; the
// clauses are the caller's claims, so fewer of them is always safe.
// (Taken as literals of this store, the invariant of one run handed to the
// next crashed the engine.)
bool IC3::set_initial_clauses(const std::vector<std::vector<Aig>>& clauses) {
    AigManager& A = model->aigmgr();
    for (const auto& c : clauses) {
        Cube cube;
        bool latches_only = true;
        for (Aig l : c) {
            Aig v = A.aig_var(AigManager::var_index(l));
            if (!model->is_statevar(v)) {
                latches_only = false;
                break;
            }
            cube.push_back(AigManager::aig_not(v ^ (l & 1)));
        }
        if (latches_only) initial_clauses.push_back(cube);
    }
    return true;
}

std::string IC3::cube2str(const Cube& c) const { return aiglist2str(c); }

uint8_t& IC3::var_mark(Aig l) {
    size_t i = (size_t)AigManager::var_index(l);
    if (i >= var_marks.size()) var_marks.resize(i + 1, 0);
    return var_marks[i];
}

bool IC3::initialize() {
    solver_factory = SatSolverFactory::get(options.solver);
    if (!solver_factory) throw Prover::error("unknown solver `" + options.solver + "'");
    cex_trace.clear();
    cex_complete = false;
    cex_code = -2;
    // Under repeated reachability the engine is proved many times and keeps
    // what it built.
    if (rlive_data && !solvers.empty()) return false;
    int k = prop_kind();
    if (k == Property::LIVENESS && !klive_given) klive.init(model, model->prop_formula(prop_index));
    // With repeated-reachability data the shoal clauses and the property
    // solver name the successors of the latches.
    if (rlive_data)
        for (Aig l : model->statevars()) next_state_map[l] = model->next(l);
    solvers.emplace_back();
    reset_init_solver();
    solvers.emplace_back();
    reset_prop_solver();
    reset_period = options.ic3_sat_reset >= 0 ? options.ic3_sat_reset
                                             : solvers.back().sat_solver->reset_frequency();
    if (options.ic3_indgen_order == 1) {
        const auto& sv = model->statevars();
        float n = (float)sv.size();
        for (size_t i = 0; i < sv.size(); ++i)
            activity[AigManager::node(sv[i])] = (float)(sv.size() - 1 - i) / n;
    }
    // The lasso search is made for every property kind; only liveness
    // properties use it.
    if (!rlive_data && options.ic3_klive_bmc) {
        Options o(options);
        o.verb = 0;
        o.maxdepth = 0;
        o.bmc_mindepth = 0;
        o.bmc_incr_unroll = false;
        klive_bmc.reset(new BMC(o, model, prop_index));
    }
    cubegen_enabled = options.ic3_cubegen;
    if (k != Property::LIVENESS && !cubegen_enabled && !rlive_data) coi.init(prop_aig());
    var_marks.assign(model->next_var_index > 0 ? (size_t)model->next_var_index - 1 : 0, 0);
    new_frame();
    delete_solver(gen_solver);
    gen_solver.sat_solver = solver_factory->new_satsolver(false);
    gen_solver.sat_solver->set_random_seed(options.seed);
    gen_solver.cnf = new CnfConv(model->aig_manager_ptr(), gen_solver.sat_solver, options.cnf_algo, false,
                                 options.ic3_sat_relevant);
    gen_solver.tmp_clauses = 0;
    gen_solver.level = 0;
    send_statevars(gen_solver);
    send_inputvars(gen_solver);
    send_trans(gen_solver, satLit_Undef);
    return true;
}

// ---------------------------------------------------------------------------
// Building solvers

void IC3::fresh_solver(IC3Solver& s, bool relevance) {
    delete_solver(s);
    s.sat_solver = solver_factory->new_satsolver(false);
    s.sat_solver->set_random_seed(options.seed);
    s.cnf = new CnfConv(model->aig_manager_ptr(), s.sat_solver, options.cnf_algo, false,
                        relevance && options.ic3_sat_relevant);
    s.tmp_clauses = 0;
    s.level = 0;
}

namespace {
inline int var_of(SatLit l) { return l < 0 ? -l : l; }
SatLit fresh_frozen(IC3Solver& s) {
    int v = s.sat_solver->new_var();
    s.sat_solver->set_frozen(v, true);
    return v;
}
}  // namespace

void IC3::send_statevars(IC3Solver& s) {
    for (Aig l : model->statevars()) s.sat_solver->set_frozen(var_of(s.cnf->clausify(l)), true);
}

void IC3::send_inputvars(IC3Solver& s) {
    for (Aig l : model->inputs()) s.sat_solver->set_frozen(var_of(s.cnf->clausify(l)), true);
}

void IC3::send_trans(IC3Solver& s, SatLit act) {
    TimeKeeper tk(clausify_time);
    if (act != satLit_Undef) s.sat_solver->set_frozen(var_of(act), true);
    for (Aig l : model->statevars())
        s.sat_solver->set_frozen(var_of(s.cnf->clausify(model->next_value(l))), true);
    if (model->properties()[prop_index].kind == Property::LIVENESS)
        s.sat_solver->set_frozen(var_of(s.cnf->clausify(prop_aig())), true);
}

void IC3::send_init(IC3Solver& s, SatLit act) {
    TimeKeeper tk(clausify_time);
    if (act != satLit_Undef) s.sat_solver->set_frozen(var_of(act), true);
    std::vector<SatLit>& c = s.sat_solver->clause;
    for (Aig l : model->statevars()) {
        SatLit x = s.cnf->clausify(model->init_formula(l));
        c.clear();
        if (act != satLit_Undef) c.push_back(-act);
        c.push_back(x);
        s.sat_solver->add_clause(c);
    }
}

void IC3::send_constraint(IC3Solver& s, int K, ModelUnroll* u, SatLit label) {
    Aig con = model->constraint();
    if (con == model->aigmgr().aig_true()) return;
    ModelUnroll& un = u ? *u : unroller;
    std::vector<SatLit>& c = s.sat_solver->clause;
    for (int i = 0; i <= K; ++i) {
        SatLit x = s.cnf->clausify(un.unroll(con, i));
        c.clear();
        if (label != satLit_Undef) c.push_back(-label);
        c.push_back(x);
        s.sat_solver->add_clause(c);
    }
}

void IC3::send_frame(IC3Solver& s, const std::vector<FrameCube>& frame, SatLit act) {
    std::vector<SatLit>& c = s.sat_solver->clause;
    for (const FrameCube& fc : frame) {
        if (!fc.active) continue;
        c.clear();
        if (act != satLit_Undef) c.push_back(-act);
        for (Aig l : fc.cube) c.push_back(-s.cnf->clausify(l));
        s.sat_solver->add_clause(c);
    }
}

void IC3::add_cube_as_clause(IC3Solver& s, const Cube& cube, SatLit lit) {
    std::vector<SatLit>& c = s.sat_solver->clause;
    c.clear();
    if (lit != satLit_Undef) c.push_back(lit);
    for (Aig l : cube) c.push_back(-s.cnf->lookup(l));
    s.sat_solver->add_clause(c);
}

SatLit IC3::get_prop_constraint_label(IC3Solver& s) {
    if (!rlive_data && model->constraint() == model->aigmgr().aig_true()) return satLit_Undef;
    return fresh_frozen(s);
}

SatLit IC3::get_prop(IC3Solver& s, ModelUnroll& u, int K, bool prefix) {
    TimeKeeper tk(clausify_time);
    Aig p = prop_aig();
    if (K > 0) {
        if (prefix && options.ic3_relind) {
            // The property is assumed at the steps before K only where the
            // constraint held up to that step. Bad-cube generalisation lets
            // the constraint fail, and an unconditional prefix would then
            // keep states whose only violation comes after the constraint
            // failed: they reach no bad state, and may be initial (blocking
            // them leaves a reachable state outside the frames).
            Aig con = model->constraint();
            bool constrained = con != model->aigmgr().aig_true();
            std::vector<SatLit> guard, c;
            for (int i = 0; i < K; ++i) {
                if (constrained) {
                    SatLit g = s.cnf->clausify(u.unroll(con, i));
                    s.sat_solver->set_frozen(var_of(g), true);
                    guard.push_back(-g);
                }
                SatLit x = s.cnf->clausify(u.unroll(p, i));
                s.sat_solver->set_frozen(var_of(x), true);
                c = guard;
                c.push_back(x);
                s.sat_solver->add_clause(c);
            }
        }
        p = u.unroll(p, K);
    }
    SatLit r = s.cnf->clausify(p);
    s.sat_solver->set_frozen(var_of(r), true);
    return r;
}

void IC3::reset_init_solver() {
    IC3Solver& s = solvers.back();
    fresh_solver(s, false);
    send_statevars(s);
    send_constraint(s, 0, nullptr, satLit_Undef);
    if (rlive_mode()) {
        // The initial states are the successors of the start state, over the
        // next-state variables: the latches stand for the start state.
        TimeKeeper tk(clausify_time);
        AigManager& A = model->aigmgr();
        s.sat_solver->add_clause(s.cnf->clausify(model->trans_relation()));
        for (Aig l : model->statevars()) s.sat_solver->set_frozen(var_of(s.cnf->clausify(model->next(l))), true);
        for (Aig l : rlive_data->cube) s.sat_solver->add_clause(s.cnf->clausify(l));
        // The successor meets the constraint under some inputs of its own
        // (fresh variables): the inputs of the step into it need not allow
        // it there.
        AigMap sub(next_state_map);
        for (Aig x : model->inputs()) sub[x] = model->new_var();
        s.sat_solver->add_clause(s.cnf->clausify(A.apply_subst(model->constraint(), sub)));
    } else {
        send_init(s, satLit_Undef);
    }
    s.cnf->gc();
}

void IC3::reset_prop_solver() {
    IC3Solver& s = solvers.back();
    fresh_solver(s, false);
    send_statevars(s);
    send_inputvars(s);
    constraint_label = get_prop_constraint_label(s);
    if (!rlive_data) send_constraint(s, options.ic3_unroll, nullptr, constraint_label);
    else {
        // A bad state has a successor outside the shoals and lies outside
        // them itself: a shoal state may have successors outside every
        // shoal that are dead ends (the constraint fails there), and asking
        // only the successor to lie outside finds such a shoal state again
        // after the check that made it a shoal (checks from states of random
        // circuits then gave traces through shoal states and wrong verdicts).
        TimeKeeper tk(clausify_time);
        s.sat_solver->add_clause({-constraint_label, s.cnf->clausify(rlive_prop_constraint())});
    }
    prop_lit = get_prop(s, unroller, options.ic3_unroll, true);
    s.acts.push_back(fresh_frozen(s));
    s.cnf->gc();
}

void IC3::build_frame_solver(IC3Solver& s, uint64_t level, bool gc) {
    fresh_solver(s, true);
    s.level = level;
    const size_t r = act_offset();
    if (rlive_data) s.acts.push_back(fresh_frozen(s));
    for (size_t f = 0; f < frames.size(); ++f)
        s.acts.push_back(options.ic3_single_trans_solver ? fresh_frozen(s) : satLit_Undef);
    send_statevars(s);
    send_inputvars(s);
    send_constraint(s, 0, nullptr, satLit_Undef);
    // A check from a state starts with frame 0 holding every state; the
    // blocking at level 1 refines it (try_blocking_rlive_aux).
    if (level == 0 && !rlive_mode()) send_init(s, s.acts[r]);
    for (uint64_t f = level; f <= depth && f < frames.size(); ++f) send_frame(s, frames[f], s.acts[f + r]);
    // Rlive mode: under the rlive literal no transition leaves a shoal
    // state.
    if (rlive_data) {
        TimeKeeper tk(clausify_time);
        s.sat_solver->add_clause({-s.acts[0], s.cnf->clausify(AigManager::aig_not(rlive_data->shoals))});
    }
    // Preprocessing eliminates the unfrozen variables of the cones sent so
    // far: the whole transition relation goes in first, its next-state
    // functions (and the liveness signal) frozen.
    if (options.sat_preproc) {
        send_trans(s, satLit_Undef);
        TimeKeeper tk(preprocess_time);
        s.sat_solver->preprocess();
    }
    if (gc) s.cnf->gc();
}

void IC3::new_frame() {
    frames.emplace_back();
    depth = frames.size() - 1;
    inactive_count.push_back(0);
    ctp_map.emplace_back();
    frame_relevant.emplace_back();
    for (size_t pos = 1; pos + 1 < solvers.size(); ++pos) solvers[pos].acts.push_back(fresh_frozen(solvers[pos]));
    if (!options.ic3_single_trans_solver || solvers.size() == 2) {
        build_frame_solver(solvers.back(), depth, true);
        solvers.emplace_back();
    } else {
        IC3Solver& s = solvers[1];
        send_frame(s, frames[depth], s.acts[depth + act_offset()]);
        s.cnf->gc();
    }
    reset_prop_solver();
    if (options.ic3_sat_relevant) fill_frame_relevant((int)depth, frame_relevant[depth]);
}

void IC3::reset_trans_solver(IC3Solver& s, uint64_t k) {
    ++num_reset;
    TimeKeeper tk(reset_time);
    if (verbosity > 2) std::cout << "resetting trans solver " << k << std::endl;
    build_frame_solver(s, s.level, false);
    if (options.ic3_single_trans_solver)
        for (uint64_t f = 0; f <= depth; ++f) reset_frame_relevant((int)f);
    else
        reset_frame_relevant((int)k);
}

IC3Solver& IC3::frame_solver(int frame) {
    return options.ic3_single_trans_solver ? solvers[1] : solvers[(size_t)frame + 1];
}

// Activation literals of a query at level i: the frames i-1 and above are
// on. In the per-frame arrangement the literals of frames opened after the
// solver was built guard their lemmas and are switched on as well: left
// off, the query would miss cubes of F_(i-1) and call a cube with no
// predecessor there unblocked (latch y copying latch x, x constant 0, the
// cube x recorded at frame 2 of four: the cube y at level 2;
// Ic3Solvers.QueriesSeeTheCubesOfLaterFrames). With
// repeated-reachability data the rlive literal follows: the query excludes
// the shoal states.
void IC3::push_frame_acts(IC3Solver& s, int i) {
    const size_t r = act_offset();
    for (size_t j = 0; j + r < s.acts.size(); ++j) {
        SatLit a = s.acts[j + r];
        if (a == satLit_Undef) continue;
        if ((int)j < i - 1) {
            if (options.ic3_single_trans_solver) assumptions.push_back(-a);
        } else {
            assumptions.push_back(a);
        }
    }
    if (rlive_data) assumptions.push_back(s.acts[0]);
}

IC3Solver& IC3::get_prop_solver(bool bad) {
    IC3Solver& s = solvers.back();
    if (bad) {
        assumptions.push_back(s.acts[0]);
        if (constraint_label != satLit_Undef) assumptions.push_back(constraint_label);
        assumptions.push_back(-prop_lit);
    } else {
        assumptions.push_back(-s.acts[0]);
        if (constraint_label != satLit_Undef) assumptions.push_back(-constraint_label);
        assumptions.push_back(prop_lit);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Frames

void IC3::add_frame_clause(int k, const FrameCube& fc) {
    frames[(size_t)k].push_back(fc);
    for (size_t pos = 1; pos + 1 < solvers.size(); ++pos) {
        IC3Solver& s = solvers[pos];
        if (s.level > (uint64_t)k) continue;
        SatLit a = s.acts[(size_t)k + act_offset()];
        add_cube_as_clause(s, fc.cube, a == satLit_Undef ? satLit_Undef : -a);
    }
    if ((uint64_t)k == depth) {
        IC3Solver& p = solvers.back();
        add_cube_as_clause(p, fc.cube, -p.acts[0]);
    }
    if (options.ic3_indgen_order == 1)
        for (Aig l : fc.cube) activity[AigManager::node(l)] += 1.0f;
    add_cube_relevant(k, fc.cube);
}

void IC3::gc_frame(int k) {
    ++num_gc_frame;
    auto& f = frames[(size_t)k];
    f.erase(std::remove_if(f.begin(), f.end(), [](const FrameCube& c) { return !c.active; }), f.end());
    inactive_count[(size_t)k] = 0;
    reset_frame_relevant(k);
}

bool IC3::is_blocked(const Cube& c, int k) {
    FrameCube fc(c);
    for (uint64_t f = (uint64_t)k; f <= depth; ++f)
        for (const FrameCube& x : frames[f])
            if (x.active && x.subsumes(fc)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Queries

bool IC3::solve(IC3Solver& s, bool approx, bool track) {
    double start = get_cpu_time_sec();
    int L = options.ic3_sat_approx;
    bool approximate = approx && L != 0;
    bool sat;
    if (approximate) {
        ++num_solve_approx_calls;
        uint64_t limit;
        if (L > 0) {
            limit = (uint64_t)L;
        } else {
            uint64_t N = (uint64_t)-(int64_t)L, n = num_solve_unsat_calls;
            if (n == 0) limit = N;
            else if (n == 1) limit = std::max<uint64_t>(N, (uint64_t)(int)unsat_decisions_mean);
            else
                limit = std::max<uint64_t>(
                    N, (uint64_t)(int)(unsat_decisions_mean + 2 * std::sqrt(unsat_decisions_m2 / (double)(n - 1))));
        }
        sat = s.sat_solver->solve_approx(assumptions, limit) != satValue_False;
    } else {
        sat = s.sat_solver->solve(assumptions);
    }
    double el = std::max(0.0, get_cpu_time_sec() - start);
    solve_time += el;
    ++num_solve_calls;
    if (sat) {
        solve_sat_time += el;
        ++num_solve_sat_calls;
    } else {
        solve_unsat_time += el;
        if (approximate) ++num_solve_approx_unsat_calls;
        if (!approx && track) {
            ++num_solve_unsat_calls;
            double x = (double)s.sat_solver->get_last_decisions();
            double d = x - unsat_decisions_mean;
            unsat_decisions_mean += d / (double)num_solve_unsat_calls;
            unsat_decisions_m2 += d * (x - unsat_decisions_mean);
        }
    }
    num_solve_conflicts += s.sat_solver->get_last_conflicts();
    num_solve_decisions += s.sat_solver->get_last_decisions();
    num_solve_propagations += s.sat_solver->get_last_propagations();
    return sat;
}

bool IC3::is_initial(const Cube& c) {
    assumptions.clear();
    IC3Solver& s = solvers[0];
    if (rlive_mode()) {
        // The initial states live on the next-state variables.
        for (Aig l : c) {
            SatLit x = s.cnf->clausify(model->next(AigManager::node(l)));
            assumptions.push_back(AigManager::is_neg(l) ? -x : x);
        }
    } else {
        for (Aig l : c) assumptions.push_back(s.cnf->lookup(l));
    }
    return solve(s, false, false);
}

namespace {
void read_value(SatSolver* s, SatLit lit, Aig var, std::vector<Aig>& out) {
    if (lit == satLit_Undef) return;
    SatValue v = s->get_model_value(lit);
    if (v == satValue_Undef) return;
    out.push_back(v == satValue_True ? var : AigManager::aig_not(var));
}
}  // namespace

void IC3::extract_model(int k, Cube& cube, Cube& inputs) {
    bool top = (uint64_t)k == depth;
    IC3Solver& s = top ? solvers.back() : frame_solver(k);
    for (Aig l : model->statevars()) read_value(s.sat_solver, s.cnf->lookup(l), l, cube);
    if (top) {
        // The input copies of the unrolled steps, step by step, looked up in
        // the unroller once (the first pass makes the copies, in this order).
        const std::vector<Aig>& ins = model->inputs();
        size_t want = (size_t)(options.ic3_unroll + 1) * ins.size();
        if (top_inputs.size() != want) {
            top_inputs.clear();
            for (int i = 0; i <= options.ic3_unroll; ++i)
                for (Aig x : ins) top_inputs.push_back(AigManager::node(unroller.unroll(x, i)));
        }
        for (Aig u : top_inputs) read_value(s.sat_solver, s.cnf->lookup(u), u, inputs);
    } else {
        for (Aig x : model->inputs()) read_value(s.sat_solver, s.cnf->lookup(x), x, inputs);
    }
}

void IC3::extract_succ(int k, Cube& out) {
    out.clear();
    IC3Solver& s = frame_solver(k);
    for (Aig l : model->statevars()) read_value(s.sat_solver, s.cnf->lookup(model->next_value(l)), l, out);
}

void IC3::get_next(const Cube& c, std::vector<Aig>& out, int) {
    for (Aig l : c) out.push_back(model->next_value(AigManager::node(l)) ^ (l & 1));
}

// ---------------------------------------------------------------------------
// Repeated-reachability mode

void IC3::set_rlive(const RLiveData& d) {
    rlive_data = &d;
    // initialize fills the map again.
    next_state_map.clear();
    if (owns_rlive_cnf_data) AigManager::delete_CnfData(rlive_cnf_data);
    rlive_cnf_data = AigManager::new_CnfData();
    owns_rlive_cnf_data = true;
}

Aig IC3::rlive_next(Aig a) { return model->aigmgr().apply_subst(a, next_state_map); }

Aig IC3::rlive_state_constraint() {
    return model->aigmgr().aig_and(model->constraint(), AigManager::aig_not(rlive_data->shoals));
}

// The transition relation holds the constraint of the step.
Aig IC3::rlive_prop_constraint() {
    AigManager& A = model->aigmgr();
    Aig t = A.aig_and(model->trans_relation(), AigManager::aig_not(rlive_next(rlive_data->shoals)));
    return A.aig_and(AigManager::aig_not(rlive_data->shoals), t);
}

void IC3::add_rlive_shoal(Aig a) {
    if (!rlive_data) throw Prover::error("shoal given to an engine without repeated-reachability data");
    if (solvers.empty()) return;  // built later from the shoals of the data
    TimeKeeper tk(clausify_time);
    shoal_leaves.clear();
    shoal_stack.clear();
    shoal_stack.push_back(a);
    bool is_cube = true;
    while (!shoal_stack.empty() && is_cube) {
        Aig g = shoal_stack.back();
        shoal_stack.pop_back();
        if (AigManager::is_and(AigManager::node(g))) {
            if (AigManager::is_neg(g)) is_cube = false;
            else {
                shoal_stack.push_back(AigManager::right(g));
                shoal_stack.push_back(AigManager::left(g));
            }
        } else {
            shoal_leaves.push_back(g);
        }
    }
    Aig na = AigManager::aig_not(a);
    for (size_t pos = 1; pos + 1 < solvers.size(); ++pos) {
        IC3Solver& s = solvers[pos];
        if (is_cube) {
            std::vector<SatLit>& c = s.sat_solver->clause;
            c.clear();
            for (Aig l : shoal_leaves) c.push_back(-s.cnf->lookup(l));
            s.sat_solver->add_clause(c);
            if (options.ic3_sat_relevant)
                for (auto& r : frame_relevant)
                    for (SatLit x : c) r.insert(std::abs(x));
            continue;
        }
        // A general shoal is encoded by a converter of its own over the
        // solver's latch variables; its variables stay in the solver, which
        // the solver's own converter does not know.
        CnfConv tmp(model->aig_manager_ptr(), s.sat_solver, true, false, options.ic3_sat_relevant);
        tmp.set_cnfdata(rlive_cnf_data);
        for (Aig l : model->statevars()) tmp.set_label(l, std::abs(s.cnf->lookup(l)));
        s.sat_solver->add_clause(tmp.clausify(na));
        if (options.ic3_sat_relevant) {
            const CnfConv::VarSet& v = tmp.relevant(na);
            for (auto& r : frame_relevant) r.insert(v.begin(), v.end());
        }
    }
    // The property solver: the successor of a bad state lies outside the
    // new shoal, and so does the bad state itself (a second clause). Without
    // the second clause a bad state inside the shoal, entered by a
    // transition that the shoal removes, is reported reachable: latches
    // a' = NOT i, b' = b, c' = a OR c, d' = i from (1, 0, 0, 1), accepting
    // NOT (a AND NOT b), shoal NOT a (a cube) or NOT a OR (b AND d)
    // (general), after which (0, 0, 1, 1) is found again; and on the circuit
    // "bad state in a new shoal" of
    // RLive.ShoalStatesWithDeadEndSuccessorsAreNotReachedAgain the
    // repeated-reachability search finds the same cube shoals without end.
    IC3Solver& p = solvers.back();
    std::vector<SatLit>& c = p.sat_solver->clause;
    if (is_cube) {
        c.assign(1, -constraint_label);
        for (Aig l : shoal_leaves) c.push_back(-p.cnf->clausify(rlive_next(l)));
        p.sat_solver->add_clause(c);
        c.assign(1, -constraint_label);
        for (Aig l : shoal_leaves) c.push_back(-p.cnf->clausify(l));
        p.sat_solver->add_clause(c);
        return;
    }
    p.sat_solver->add_clause({-constraint_label, p.cnf->clausify(rlive_next(na))});
    p.sat_solver->add_clause({-constraint_label, p.cnf->clausify(na)});
}

Aig IC3::cube2aig(const Cube& c) {
    AigManager& m = model->aigmgr();
    Aig r = m.aig_true();
    for (Aig l : c) r = m.aig_and(r, l);
    return r;
}

bool IC3::is_cex(ProofObligationQueue& q) { return q.top()->level == 0; }

// ---------------------------------------------------------------------------
// k-liveness

// Searches lassos up to the current depth plus the unrolling, resuming
// where the previous call stopped; the counter latches are left out of the
// trace.
bool IC3::is_liveness_cex() {
    if (!options.ic3_klive_bmc || !klive_bmc) return false;
    int b = options.ic3_unroll + (int)depth;
    while (klive_bmc->get_reached_depth() < b) {
        if (klive_bmc->prove_step() == 0) {
            cex_trace.clear();
            cex_code = klive_bmc->get_counterexample_trace(&cex_trace, &klive.latches);
            cex_complete = true;
            return true;
        }
    }
    return false;
}

int IC3::extend_k_liveness() {
    if (is_liveness_cex()) {
        if (verbosity > 1) std::cout << "found lasso-shape cex for liveness property " << prop_index << std::endl;
        return 0;
    }
    cex_complete = false;
    int m = options.ic3_klive_max;
    if (m > 0 && klive.count >= (uint32_t)m) {
        if (verbosity > 1)
            std::cout << "reached bound on k counter for liveness property " << prop_index << ": " << m << std::endl;
        return -1;
    }
    if (verbosity > 2)
        std::cout << "extending k counter for liveness property " << prop_index << " to " << klive.count + 1
                  << std::endl;
    Aig c = klive.increment(model);
    Aig i = model->init_formula(c);
    for (size_t pos = 0; pos + 1 < solvers.size(); ++pos) {
        IC3Solver& s = solvers[pos];
        s.sat_solver->set_frozen(var_of(s.cnf->clausify(c)), true);
        if (pos > 0) s.sat_solver->set_frozen(var_of(s.cnf->clausify(model->next_value(c))), true);
        if (s.level == 0) {
            std::vector<SatLit>& cl = s.sat_solver->clause;
            SatLit x = s.cnf->clausify(i);
            cl.clear();
            cl.push_back(x);
            if (pos > 0 && !s.acts.empty() && s.acts[0] != satLit_Undef) cl.push_back(-s.acts[0]);
            s.sat_solver->add_clause(cl);
        }
    }
    // The generalisation solver holds every latch and its next-state
    // function as well: model cubes and successor cubes mention the new bit.
    if (gen_solver.sat_solver) {
        gen_solver.sat_solver->set_frozen(var_of(gen_solver.cnf->clausify(c)), true);
        gen_solver.sat_solver->set_frozen(var_of(gen_solver.cnf->clausify(model->next_value(c))), true);
    }
    reset_prop_solver();
    return 1;
}

// ---------------------------------------------------------------------------
// Reporting

void IC3::print_frames(int k) {
    if (verbosity <= 0) return;
    char buf[32];
    if (k != 0) {
        std::snprintf(buf, sizeof buf, "%4d :", k);
        std::cout << buf;
    } else {
        std::cout << " ... :";
    }
    for (uint64_t i = 1; i <= depth; ++i) std::cout << " " << (frames[i].size() - inactive_count[i]);
    if (prop_kind() == Property::LIVENESS) std::cout << " (" << klive.count << ")";
    print_frames_extra();
    std::cout << std::endl;
}

Stats IC3::get_stats() {
    Stats s;
    const Options& o = options;
    bool approx = num_solve_calls > 0 && o.ic3_sat_approx != 0;
    bool mic = o.ic3_indgen_mic;
    auto u32 = [&](const char* n, uint32_t v) { add_stat(s, n, (uint64_t)v); };
    auto ceil_div = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    if (prop_kind() == Property::LIVENESS) u32("live_reached_k", klive.count);
    u32("num_solve_calls", num_solve_calls);
    u32("num_solve_sat_calls", num_solve_sat_calls);
    u32("num_solve_unsat_calls", num_solve_unsat_calls);
    if (approx) {
        u32("num_solve_approx_calls", num_solve_approx_calls);
        u32("num_solve_approx_unsat_calls", num_solve_approx_unsat_calls);
    }
    if (num_solve_calls > 0) {
        add_stat(s, "num_solve_conflicts", num_solve_conflicts);
        add_stat(s, "num_solve_decisions", num_solve_decisions);
        add_stat(s, "num_solve_propagations", num_solve_propagations);
        add_stat(s, "avg_solve_conflicts", ceil_div(num_solve_conflicts, num_solve_calls));
        add_stat(s, "avg_solve_decisions", ceil_div(num_solve_decisions, num_solve_calls));
        add_stat(s, "avg_solve_propagations", ceil_div(num_solve_propagations, num_solve_calls));
    }
    if (approx) {
        add_stat(s, "avg_solve_unsat_decisions", unsat_decisions_mean);
        double n = num_solve_unsat_calls < 2 ? 1.0 : (double)(num_solve_unsat_calls - 1);
        add_stat(s, "stddev_solve_unsat_decisions", std::sqrt(unsat_decisions_m2 / n));
    }
    u32("num_added_cubes", num_added_cubes);
    u32("num_subsumed_cubes", num_subsumed_cubes);
    if (mic) {
        u32("num_mic_down_calls", num_mic_down_calls);
        u32("num_mic_down_good", num_mic_down_good);
        if (o.ic3_indgen_mic_up != 0) {
            u32("num_mic_up_calls", num_mic_up_calls);
            u32("num_mic_up_good", num_mic_up_good);
        }
        if (o.ic3_indgen_mic_down > 0) u32("num_mic_abort", num_mic_abort);
        if (o.ic3_indgen_mic_ctg) u32("num_added_ctgs", num_added_ctgs);
    }
    if (predict_enabled) {
        u32("num_indgen_predict_calls", num_indgen_predict_calls);
        u32("num_indgen_predict_good", num_indgen_predict_good);
    }
    u32("num_gc_frame", num_gc_frame);
    u32("num_reset", num_reset);
    u32("num_try_blocking", num_try_blocking);
    add_stat(s, "get_bad_cube_time", get_bad_cube_time);
    add_stat(s, "rec_block_cube_time", rec_block_cube_time);
    add_stat(s, "propagate_forward_time", propagate_forward_time);
    add_stat(s, "generalize_model_time", generalize_model_time);
    add_stat(s, "generalize_and_push_time", generalize_and_push_time);
    if (mic && o.ic3_indgen_mic_up != 0) add_stat(s, "mic_up_time", mic_up_time);
    if (mic && o.ic3_indgen_mic_ctg) add_stat(s, "ctg_time", ctg_time);
    if (predict_enabled) add_stat(s, "indgen_predict_time", indgen_predict_time);
    add_stat(s, "try_blocking_time", try_blocking_time);
    add_stat(s, "reset_time", reset_time);
    add_stat(s, "clausify_time", clausify_time);
    if (o.sat_preproc) add_stat(s, "preprocess_time", preprocess_time);
    if (o.ic3_sat_relevant) add_stat(s, "set_sat_relevant_time", set_sat_relevant_time);
    add_stat(s, "solve_time", solve_time);
    add_stat(s, "solve_sat_time", solve_sat_time);
    add_stat(s, "solve_unsat_time", solve_unsat_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", (uint64_t)(get_mem_used_bytes() >> 20));
    return s;
}

}  // namespace grendal
