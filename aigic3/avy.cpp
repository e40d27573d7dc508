// The Avy engine and its IC3 pass.
#include "aigic3/avy.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <memory>
#include <unordered_set>

#include "aigic3/cnf.h"
#include "aigic3/itp.h"
#include "aigic3/model.h"
#include "aigic3/proofsat.h"
#include "base/Sort.h"

namespace grendal {

// ---------------------------------------------------------------------------
// AvyIC3

AvyIC3::AvyIC3(Options opts, Model* m, uint64_t prop) : IC3(opts, m, prop) {
    options.ic3_unroll = 0;
    options.ic3_single_trans_solver = true;
    if (verbosity > 0) --verbosity;
}

Aig AvyIC3::frame(uint64_t k) {
    if (k == 0) return model->init_relation();
    AigManager& A = model->aigmgr();
    Aig r = A.aig_true();
    for (uint64_t l = k; l < frames.size(); ++l)
        for (const FrameCube& fc : frames[l]) {
            if (!fc.active) continue;
            Aig c = A.aig_true();
            for (Aig x : fc.cube) c = A.aig_and(c, x);
            r = A.aig_and(r, AigManager::aig_not(c));
        }
    return r;
}

void AvyIC3::reset_prop_solver(uint64_t i, const std::vector<Aig>& itps) {
    AigManager& A = model->aigmgr();
    Aig P = AigManager::aig_not(A.aig_and(AigManager::aig_not(frame(i - 1)), AigManager::aig_not(itps[i - 1])));
    Property& pr = model->properties()[prop_index];
    // The property solver is built for P in place of the property; the
    // model's own property comes back however the build ends (a solver or
    // resource error thrown part way must not leave P in the model).
    struct RestoreProperty {
        Property& pr;
        Aig saved;
        ~RestoreProperty() { pr.aig = saved; }
    };
    {
        RestoreProperty restore{pr, pr.aig};
        pr.aig = P;
        IC3Solver& s = solvers.back();
        fresh_solver(s, false);
        s.acts.clear();
        send_statevars(s);
        send_inputvars(s);
        // The constraint goes behind a label, as in IC3's own property solver:
        // the model generalisation of a bad state then keeps the literals that
        // make the constraint hold. As a plain unit clause it let generalised
        // cubes take in states that break the constraint, some of them
        // reachable; their blocking failed and left frames that were empty yet
        // no invariant.
        constraint_label = get_prop_constraint_label(s);
        send_constraint(s, options.ic3_unroll, nullptr, constraint_label);
        prop_lit = get_prop(s, unroller, options.ic3_unroll, true);
        int v = s.sat_solver->new_var();
        s.sat_solver->set_frozen(v, true);
        s.acts.push_back(v);
        for (uint64_t l = i; l < frames.size(); ++l) send_frame(s, frames[l], v);
        s.cnf->gc();
    }
    depth = i;
    if (!options.ic3_cubegen) coi.init(prop_aig());
}

void AvyIC3::strengthen(uint64_t a, uint64_t b) {
    if (verbosity > 1) std::cout << "forward propagation" << std::endl;
    depth = b;
    for (uint64_t l = a + 1; l <= b; ++l) {
        std::vector<std::pair<Cube, int>> kept;
        for (size_t idx = 0; idx < frames[l - 1].size(); ++idx) {
            if (!frames[l - 1][idx].active) continue;
            Cube cube(frames[l - 1][idx].cube), out;
            int ol = 0;
            if (try_blocking(cube, (int)l, &out, &ol, false, nullptr, false)) kept.emplace_back(std::move(out), ol);
        }
        if (!kept.empty() && verbosity > 1)
            std::cout << "propagating " << kept.size() << "/" << frames[l - 1].size() << " cubes from " << l - 1
                      << " to " << l << std::endl;
        for (auto& [c, ol] : kept) add_blocked_cube(c, ol);
    }
}

bool AvyIC3::mksafe(std::vector<std::vector<Cube>>& eframes, uint64_t k, const std::vector<Aig>& itps) {
    while (frames.size() < eframes.size()) {
        size_t m = frames.size();
        new_frame();
        depth = 0;
        for (const Cube& c : eframes[m]) add_frame_clause((int)m, FrameCube(c));
    }
    bool result = true;
    const uint64_t N = eframes.size();
    for (uint64_t i = k + 1; i < N; ++i) {
        reset_prop_solver(i, itps);
        Cube c;
        while (get_bad_cube(c)) {
            if (!rec_block_cube(c, (int)i)) {
                result = false;
                break;
            }
            c.clear();
        }
        strengthen(i, N - 1);
    }
    for (uint64_t b = 1; b < N; ++b) {
        eframes[b].clear();
        for (const FrameCube& fc : frames[b])
            if (fc.active) eframes[b].push_back(fc.cube);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Avy

Avy::Avy(Options opts, Model* m, uint64_t prop) : options(std::move(opts)), model(m), property(prop) {
    verbosity = options.verb;
    factory = SatSolverFactory::get(options.solver);
    if (!factory) throw Prover::error("unknown SAT solver " + options.solver);
    // The parts are owned here until all of them exist, so that a throw on
    // the way (no proof-producing solver, no memory) releases those made
    // before it: the destructor does not run for a half-built engine.
    std::unique_ptr<ItpUnroll> u(new ItpUnroll(model));
    std::unique_ptr<SatSolver> s(new_proof_satsolver(options.solver));
    if (!s) throw Prover::error("no proof generation available for solver " + options.solver);
    std::unique_ptr<ItpManager> im(new ItpManager(&u->own(), s.get(), options.cnf_algo));
    im->set_member_log(&new_members);
    unroller = u.release();
    solver = s.release();
    itp = im.release();
}

Avy::~Avy() {
    delete itp;
    delete solver;
    delete unroller;
}

bool Avy::setup_init_trans() {
    if (!init) {
        init = model->init_relation();
        if (init_has_inputs()) {
            if (verbosity) std::cout << "Avy does not support inputs in init" << std::endl;
            return false;
        }
    }
    if (!trans) trans = model->trans_relation();
    prop = model->prop_formula(property);
    return true;
}

// Depth-first walk over the initial-state relation: does it read an input
// variable? (The relation holds the model's invariant constraint, so a
// constraint over inputs counts.)
bool Avy::init_has_inputs() {
    std::vector<Aig> st{AigManager::node(init)};
    std::unordered_set<Aig> visited;
    while (!st.empty()) {
        Aig n = st.back();
        st.pop_back();
        if (!visited.insert(n).second) continue;
        if (model->is_inputvar(n)) return true;
        if (!model->aigmgr().is_const(n) && AigManager::is_and(n)) {
            st.push_back(AigManager::node(AigManager::right(n)));
            st.push_back(AigManager::node(AigManager::left(n)));
        }
    }
    return false;
}

bool Avy::check_init() {
    TimeKeeper ct(clausify_time);
    std::unique_ptr<SatSolver> s(factory->new_satsolver(false));
    std::unique_ptr<CnfConv> conv(new CnfConv(&model->aigmgr(), s.get(), options.cnf_algo, false, false));
    s->add_clause(conv->clausify(init));
    s->add_clause(-conv->clausify(prop));
    TimeKeeper st(solve_time);
    bool sat = s->solve({});
    if (sat) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            SatLit l = conv->lookup(v);
            if (l == satLit_Undef) return;
            SatValue val = s->get_model_value(l);
            if (val == satValue_True) step.push_back(v);
            else if (val == satValue_False) step.push_back(AigManager::aig_not(v));
        };
        for (Aig v : model->statevars()) add(v);
        for (Aig v : model->inputs()) add(v);
        trux::sortimpl::sort(step.data(), step.size(), aig_lt);
        trace.assign(1, step);
    }
    conv.reset();
    s.reset();
    return !sat;
}

namespace {

// The conjunction of the negated cubes: the clauses of a frame.
Aig frame_clauses(AigManager& m, const std::vector<Cube>& cubes, Aig acc) {
    for (const Cube& c : cubes) {
        Aig conj = m.aig_true();
        for (Aig l : c) conj = m.aig_and(conj, l);
        acc = m.aig_and(acc, AigManager::aig_not(conj));
    }
    return acc;
}

}  // namespace

bool Avy::debug_check_safe(const std::vector<Aig>& seq) {
    if (!init && !setup_init_trans()) return false;
    if (seq.empty()) return true;
    std::unique_ptr<SatSolver> s(factory->new_satsolver(false));
    ItpUnroll u(model);
    AigManager& m = u.own();
    CnfConv conv(&m, s.get(), options.cnf_algo, false, false);
    auto refuted = [&](Aig a, Aig b, Aig c) { return !s->solve({conv.clausify(m.aig_and(m.aig_and(a, b), c))}); };
    if (!refuted(u.unroll(init, 0), AigManager::aig_not(u.unroll(seq[0], 0)), m.aig_true())) return false;
    for (size_t j = 1; j < seq.size(); ++j)
        if (!refuted(u.unroll(seq[j - 1], 0), u.unroll(trans, 0), AigManager::aig_not(u.unroll(seq[j], 1))))
            return false;
    return refuted(u.unroll(seq.back(), 0), AigManager::aig_not(u.unroll(prop, 0)), m.aig_true());
}

bool Avy::debug_check_trace(const std::vector<std::vector<Cube>>& fs) {
    if (fs.empty()) return true;
    if (!fs[0].empty()) return false;
    if (!init && !setup_init_trans()) return false;
    AigManager& m = model->aigmgr();
    std::vector<Aig> seq(fs.size());
    seq[0] = init;
    Aig acc = m.aig_true();
    for (size_t i = fs.size(); i-- > 1;) seq[i] = acc = frame_clauses(m, fs[i], acc);
    return debug_check_safe(seq);
}

bool Avy::debug_check_interpolants(const std::vector<Aig>& itps) {
    if (!init && !setup_init_trans()) return false;
    const size_t N = frames.size();
    if (N == 0) return true;
    std::unique_ptr<SatSolver> s(factory->new_satsolver(false));
    ItpUnroll u(model);
    AigManager& m = u.own();
    CnfConv conv(&m, s.get(), options.cnf_algo, false, false);
    // Step j's part, switched by sw[j]; init(0) itself switches step 0.
    std::vector<SatLit> sw(N);
    sw[0] = conv.clausify(u.unroll(init, 0));
    Aig lemmas = model->aigmgr().aig_true();
    std::vector<Aig> above(N);
    for (size_t j = N; j-- > 1;) above[j] = lemmas = frame_clauses(model->aigmgr(), frames[j], lemmas);
    for (size_t j = 0; j < N; ++j) {
        Aig part = j > 0 ? u.unroll(above[j], (int)j) : m.aig_true();
        part = m.aig_and(part, j + 1 < N ? u.unroll(trans, (int)j) : AigManager::aig_not(u.unroll(prop, (int)j)));
        if (j > 0) sw[j] = s->new_var();
        s->add_clause({-sw[j], conv.clausify(part)});
    }
    for (size_t j = 1; j <= itps.size() && j < N; ++j) {
        SatLit e = conv.clausify(u.unroll(itps[j - 1], (int)j));
        std::vector<SatLit> a(sw.begin(), sw.begin() + (long)j), b(sw.begin() + (long)j, sw.end());
        a.push_back(-e);
        b.push_back(e);
        if (s->solve(a) || s->solve(b)) return false;
    }
    return true;
}

SatLit Avy::clausify(Aig f, size_t j) { return itp->clausify(unroller->unroll(f, (int)j), step_groups[j]); }

void Avy::new_frame() {
    size_t N = frames.size();
    frames.emplace_back();
    seen_lists.emplace_back();
    step_groups.push_back(itp->new_group());
    group_step.resize((size_t)step_groups.back() + 1, -1);
    group_step[(size_t)step_groups.back()] = (int)N;
    SatLit a = solver->new_var();
    itp->set_group(a, step_groups[N]);
    step_acts.push_back(a);
    clause.assign({-a, clausify_trans(N)});
    solver->add_clause(clause);
}

// The transition relation at step 1 is converted once and kept; a later
// step gets the same clauses over its own latch and input copies (those of
// step 1 shifted by the same number of steps), since its unrolling is the
// same formula with these copies substituted.
SatLit Avy::clausify_trans(size_t N) {
    if (N == 0) return clausify(trans, 0);
    if (N == 1) {
        SatLit r = itp->clausify_recorded(unroller->unroll(trans, 1), step_groups[1], trans_template);
        trans_leaves.clear();
        for (Aig n : trans_template.leaves) {
            if (!trans_template.valid) break;
            Aig d = unroller->base(n);
            if (unroller->unroll(d, 1) == n) trans_leaves.emplace_back(d, 0);
            else if (model->is_statevar(d) && unroller->unroll(d, 2) == n) trans_leaves.emplace_back(d, 1);
            else trans_template.valid = false;
        }
        return r;
    }
    if (!trans_template.valid) return clausify(trans, N);
    leaf_scratch.clear();
    for (const auto& [d, off] : trans_leaves) leaf_scratch.push_back(unroller->unroll(d, (int)N + off));
    return itp->clausify_replayed(trans_template, leaf_scratch, step_groups[N]);
}

bool Avy::seen(const Cube& c, size_t i) const {
    for (const Cube& x : seen_lists[i])
        if (x == c) return true;
    return false;
}

void Avy::unroll_frames() {
    TimeKeeper t(clausify_time);
    for (size_t i = frames.size() - 1; i >= 1; --i)
        for (const Cube& c : frames[i]) {
            if (seen(c, i)) continue;
            seen_lists[i].push_back(c);
            for (size_t j = 1; j <= i; ++j) {
                clause.clear();
                for (Aig l : c) clause.push_back(-clausify(l, j));
                clause.push_back(-step_acts[j]);
                solver->add_clause(clause);
            }
        }
}

int Avy::get_interpolants() {
    unroll_frames();
    size_t N = frames.size();
    SatLit b = solver->new_var();
    itp->set_group(b, step_groups[N - 1]);
    clause.assign({-b, -clausify(prop, N - 1)});
    solver->add_clause(clause);
    assumptions.assign(1, b);
    // A query with the steps i .. N-1 switched on decides only the
    // variables of those steps' groups (a variable ranks as the last group
    // that holds it). Each clause of a switched-off step defines one of its
    // own gates or sits behind an activation literal nothing assumes, so
    // any conflict-free assignment of the switched-on steps extends to a
    // model. The query with every step on, whose model makes the
    // counterexample, decides everything. Ranks only grow (groups gain
    // variables, never lose them): those of the variables that joined a
    // group since the last query are brought up to date.
    ProofSatSolver* ps = dynamic_cast<ProofSatSolver*>(solver);
    if (ps)
        for (const auto& [v, g] : new_members) {
            int r = group_step[(size_t)g];
            if ((size_t)v >= var_rank.size()) var_rank.resize((size_t)v + 1, INT_MIN);
            if (r > var_rank[(size_t)v]) {
                var_rank[(size_t)v] = r;
                ps->set_decision_rank(v, r);
            }
        }
    new_members.clear();
    int k = -1;
    for (int i = (int)N - 1; i >= 0; --i) {
        assumptions.push_back(step_acts[i]);
        if (ps) ps->set_min_decision_rank(i > 0 ? i : INT_MIN);
        bool sat;
        {
            TimeKeeper t(solve_time);
            sat = solver->solve(assumptions);
        }
        if (!sat) {
            k = i;
            break;
        }
    }
    if (ps) ps->set_min_decision_rank(INT_MIN);
    if (k < 0) {
        extract_cex();
        return -1;
    }
    if (verbosity) std::cout << "[" << k << "] " << std::flush;
    interpolants.assign((size_t)k, model->aigmgr().aig_true());
    std::vector<int> B;
    for (int j = (int)N - 1; j >= k + 1; --j) B.push_back(step_groups[j]);
    uint64_t proof = solver->get_unsat_proof();
    TimeKeeper t(itp_time);
    for (int j = k + 1; j <= (int)N - 1; ++j) {
        ++num_interpolants;
        interpolants.push_back(itp->interpolant_base(proof, B, unroller));
        B.pop_back();
    }
    return k;
}

void Avy::extract_cex() {
    trace.clear();
    size_t N = frames.size();
    for (size_t i = 0; i < N; ++i) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            // Read from the group of its own step; a variable that step
            // never converted is left out.
            SatLit l = itp->lookup(unroller->unroll(v, (int)i), step_groups[i]);
            if (l == satLit_Undef) return;
            SatValue val = solver->get_model_value(l);
            if (val == satValue_True) step.push_back(v);
            else if (val == satValue_False) step.push_back(AigManager::aig_not(v));
        };
        for (Aig v : model->statevars()) add(v);
        for (Aig v : model->inputs()) add(v);
        trux::sortimpl::sort(step.data(), step.size(), aig_lt);
        trace.push_back(step);
    }
}

void Avy::print_frames() {
    for (const auto& f : frames) std::cout << f.size() << " ";
    std::cout << std::flush;
}

int Avy::prove() {
    TimeKeeper pt(prove_time);
    if (model->properties()[property].kind == Property::LIVENESS) {
        if (verbosity) std::cout << "Avy does not support liveness properties yet" << std::endl;
        return 2;
    }
    if (!setup_init_trans()) return 2;
    if (!check_init()) return 0;
    new_frame();
    new_frame();
    clause.assign({-step_acts[0], clausify(init, 0)});
    solver->add_clause(clause);
    status = 2;
    reached_depth = 0;
    // The pass lives for this call only; its frames carry over from one
    // iteration to the next.
    AvyIC3 pass(options, model, property);
    pass.init();
    while (status == 2) {
        if (verbosity) std::cout << reached_depth << ": " << std::flush;
        if (callback) (*callback)(reached_depth);
        ++reached_depth;
        int k = get_interpolants();
        if (k < 0) {
            if (verbosity) std::cout << "*" << std::endl;
            status = 0;
            break;
        }
        {
            TimeKeeper t(ic3_time);
            pass.mksafe(frames, (uint64_t)k, interpolants);
        }
        if (verbosity) {
            print_frames();
            std::cout << std::endl;
        }
        if (fixpoint()) status = 1;
        new_frame();
    }
    return status;
}

// An empty frame i: the frames above it make an inductive invariant.
bool Avy::fixpoint() {
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].empty()) return true;
    return false;
}

int Avy::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (trace.empty()) return -2;
    if (out != &trace) *out = trace;
    return -1;
}

bool Avy::get_final_invariant(std::vector<std::vector<Aig>>* out) {
    if (!trace.empty()) return false;
    bool after = false;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (after) {
            for (const Cube& c : frames[i]) {
                std::vector<Aig> cl;
                for (Aig l : c) cl.push_back(AigManager::aig_not(l));
                out->push_back(cl);
            }
        } else if (frames[i].empty()) {
            after = true;
        }
    }
    return true;
}

Stats Avy::get_stats() {
    Stats s;
    add_stat(s, "reached_depth", reached_depth);
    add_stat(s, "num_interpolants", num_interpolants);
    add_stat(s, "clausify_time", clausify_time);
    add_stat(s, "solve_time", solve_time);
    add_stat(s, "itp_time", itp_time);
    add_stat(s, "ic3_time", ic3_time);
    add_stat(s, "prove_time", prove_time);
    add_stat(s, "memory_used_mb", get_mem_used_bytes() >> 20);
    return s;
}

namespace {
Prover* make_avy(const std::string&, const Options& o, Model* m, uint64_t p) { return new Avy(o, m, p); }
}  // namespace

void register_avy_engine() { Prover::set_factory("avy", make_avy); }

}  // namespace grendal
