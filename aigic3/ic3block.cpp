// IC3 main loop, initial check, bad-cube search, predecessor generalisation,
// recursive blocking of proof obligations, inductive generalisation and
// forward propagation.
#include <algorithm>
#include <iostream>
#include <memory>

#include "aigic3/cnf.h"
#include "aigic3/ic3.h"
#include "aigic3/model.h"
#include "base/ScopeGuard.h"
#include "base/Sort.h"

namespace grendal {

// ---------------------------------------------------------------------------
// Activity

void IC3::ActManager::decay() {
    for (auto& e : *activity) e.second *= 0.99f;
}

void IC3::ActManager::count(const Cube& c) {
    for (Aig l : c) (*activity)[AigManager::node(l)] += 1.0f;
}

bool IC3::ActLt::operator()(Aig a, Aig b) const {
    float x = (*activity)[AigManager::node(a)];
    float y = (*activity)[AigManager::node(b)];
    return descending ? y < x : x < y;
}

bool IC3::ParentLt::operator()(const Cube& x, const Cube& y) const {
    auto avg = [this](const Cube& c) {
        float sum = 0;
        for (Aig l : c) sum += (*activity)[AigManager::node(l)];
        return sum / (float)c.size();
    };
    return avg(x) > avg(y);
}

void IC3::reward(const Cube& c) {
    if (!good_lemmas_branching && !good_lemmas_refer_skipping) return;
    act_manager.decay();
    act_manager.count(c);
}

void IC3::actsort(Cube& c, bool descending) { std::stable_sort(c.begin(), c.end(), ActLt{&activity, descending}); }

void IC3::parents(const Cube& c, int k, std::vector<Cube>& out, bool all) {
    if (!good_lemmas_branching && !good_lemmas_refer_skipping && !all) return;
    out.clear();
    size_t m = 0;
    if (k < 0 || (size_t)k >= frames.size()) return;
    for (const FrameCube& f : frames[(size_t)k]) {
        if (m > 0 && !all && f.cube.size() > m) continue;
        if (subsumes(f.cube, c, false)) {
            out.push_back(f.cube);
            m = f.cube.size();
        }
    }
    if (!out.empty() && !all) std::stable_sort(out.begin(), out.end(), ParentLt{&activity});
}

// Refer-skipping: the first parent lemma of the cube that is itself blocked
// at the level replaces it. MIC tells the solver the parent's cone before
// each query; the iterative form tells it the new cube's cone afterwards.
bool IC3::block_by_parent(const Cube& order, Cube& c, int& level, bool mic) {
    std::vector<Cube> ps;
    parents(order, level - 1, ps, false);
    for (const Cube& p : ps) {
        Cube out;
        int ol = level;
        if (mic) set_sat_relevant(level - 1, p);
        if (try_blocking(p, level, &out, &ol, false, nullptr, false)) {
            c = p;
            level = ol;
            if (!mic) set_sat_relevant(level - 1, c);
            reward(c);
            return true;
        }
    }
    return false;
}

std::unordered_set<Aig> IC3::parent(const Cube& c, int level) {
    std::unordered_set<Aig> s;
    int o = options.ic3_indgen_order;
    if (o != 3 && o != 4 && o != 5) return s;
    std::vector<Cube> ps;
    parents(c, level, ps, false);
    if (!ps.empty()) s.insert(ps[0].begin(), ps[0].end());
    return s;
}

// ---------------------------------------------------------------------------
// Implicates of the initial states

void IC3::implicate_init(const Cube& c, Cube& out) {
    assumptions.clear();
    std::vector<Aig> B;
    SatLitSet K;
    if (rlive_mode()) {
        // The initial states of a check from a state live on the next-state
        // variables of the initial-state solver (its latches hold the start
        // state), as is_initial asks them.
        std::vector<Aig> P;
        for (Aig l : c) P.push_back(model->next(AigManager::node(l)) ^ (l & 1));
        implicate_rec(solvers[0], B, c, P, out, K);
    } else {
        implicate_rec(solvers[0], B, c, c, out, K);
    }
    trux::sortimpl::sort(out.data(), out.size(), cube_lt);
}

// Keeps the elements of v (and of the parallel w) whose assumed literal in s
// took part in the refutation whose core is K.
static void implicate_filter(const SatLitSet& K, IC3Solver& s, std::vector<Aig>& v, std::vector<Aig>* w) {
    size_t k = 0;
    for (size_t j = 0; j < v.size(); ++j) {
        if (!K.count(-s.cnf->lookup(v[j]))) continue;
        v[k] = v[j];
        if (w) (*w)[k] = (*w)[j];
        ++k;
    }
    v.resize(k);
    if (w) w->resize(k);
}

// Appends to out a part of C that, with B and the assumptions already
// pushed, keeps the query unsatisfiable (divide and conquer over halves; P
// holds the literals assumed for C, position by position). With
// "-ic3-indgen-core" a refuting half is first cut down to its core, and so
// is B. When neither half suffices alone, the part of C1 needed beside all
// of C2 is found first, then the part of C2 needed beside it; the second
// search runs on the background of this call, saved beforehand since the
// first may have cut B down by cores of queries that held all of P2.
// Cutting B down to P2's literals instead drops the background of the
// call and leaves P2 in it for the search over C2, which then succeeds at
// once: with four free latches, an initial constraint forbidding latches 0
// and 1 both true, "-ic3-indgen-core" on and the all-positive cube, the
// implicate came out as a cube that meets the initial states
// (Ic3Implicates.StayDisjointFromTheInitialStates).
void IC3::implicate_rec(IC3Solver& s, std::vector<Aig>& B, const Cube& C, const std::vector<Aig>& P, Cube& out,
                        SatLitSet& K) {
    if (C.size() <= 1) {
        if (!C.empty()) out.push_back(C[0]);
        return;
    }
    const bool use_core = options.ic3_indgen_core;
    Cube C1, C2;
    std::vector<Aig> P1, P2;
    for (size_t i = 0; i < C.size(); ++i) {
        (i % 2 ? C1 : C2).push_back(C[i]);
        (i % 2 ? P1 : P2).push_back(P[i]);
    }
    // The half (C, P) refutes the query: recurse on it, cut to its core.
    auto refuted = [&](Cube& Ch, std::vector<Aig>& Ph, size_t start) {
        assumptions.resize(start);
        if (use_core) {
            K.clear();
            s.sat_solver->get_unsat_core(K);
            implicate_filter(K, s, B, nullptr);
            implicate_filter(K, s, Ph, &Ch);
            if (Ch.empty()) return;
        }
        implicate_rec(s, B, Ch, Ph, out, K);
    };
    size_t start = assumptions.size();
    for (Aig b : B) assumptions.push_back(s.cnf->clausify(b));
    size_t mid = assumptions.size();
    for (Aig p : P1) assumptions.push_back(s.cnf->clausify(p));
    if (!solve(s, false, false)) return refuted(C1, P1, start);
    assumptions.resize(mid);
    for (Aig p : P2) assumptions.push_back(s.cnf->clausify(p));
    if (!solve(s, false, false)) return refuted(C2, P2, start);
    assumptions.resize(start);
    size_t bsize = B.size(), osize = out.size();
    std::vector<Aig> saved;
    if (use_core) saved.assign(B.begin(), B.end());
    B.insert(B.end(), P2.begin(), P2.end());
    implicate_rec(s, B, C1, P1, out, K);
    if (use_core) B.swap(saved);
    else B.resize(bsize);
    // The elements found for C1, as the literals assumed for them.
    for (size_t j = osize; j < out.size(); ++j)
        for (size_t i = 0; i < C1.size(); ++i)
            if (C1[i] == out[j]) {
                B.push_back(P1[i]);
                break;
            }
    implicate_rec(s, B, C2, P2, out, K);
}

// Linear deletion: candidate i is kept when the query without it, with the
// candidates kept before it and all those after it, is satisfiable. The
// result is irredundant: without any one of its elements the query (with
// fewer assumptions than when that element was tried) is satisfiable. B
// and the literals of the kept candidates stay in the assumptions.
void IC3::implicate_rec_slow(IC3Solver& s, const std::vector<Aig>& B, const Cube& C, const std::vector<Aig>& P,
                             Cube& out) {
    for (Aig b : B) assumptions.push_back(s.cnf->clausify(b));
    for (size_t i = 0; i < C.size(); ++i) {
        const size_t n = assumptions.size();
        for (size_t j = i + 1; j < P.size(); ++j) assumptions.push_back(s.cnf->clausify(P[j]));
        const bool sat = solve(s, false, false);
        assumptions.resize(n);
        if (sat) {
            assumptions.push_back(s.cnf->clausify(P[i]));
            out.push_back(C[i]);
        }
    }
}

// ---------------------------------------------------------------------------
// Predecessor generalisation

void IC3::get_model_necessary(int, const Cube& s, const Cube& inputs, const std::vector<Aig>* next, Cube& out) {
    out.clear();
    if (!next || (constraint_label == satLit_Undef && !rlive_data)) return;
    IC3Solver& g = gen_solver;
    // In rlive mode every state of the cube must also lie outside the shoals.
    Aig a = rlive_data ? rlive_state_constraint() : model->constraint();
    SatLit con = g.cnf->clausify(a);
    if (options.ic3_sat_relevant) {
        TimeKeeper tr(set_sat_relevant_time);
        relevant_list.assign(1, &g.cnf->relevant(a));
        g.sat_solver->set_relevant(relevant_list);
    }
    assumptions.clear();
    for (Aig x : inputs) assumptions.push_back(g.cnf->lookup(x));
    assumptions.push_back(-con);
    size_t pos = assumptions.size();
    for (Aig x : s) assumptions.push_back(g.cnf->lookup(x));
    solve(g, false, false);
    core.clear();
    g.sat_solver->get_unsat_core(core);
    for (size_t i = 0; i < s.size(); ++i)
        if (core.count(-assumptions[pos + i])) out.push_back(s[i]);
}

void IC3::generalize_model(int level, const Cube& s, const Cube& inputs, const std::vector<Aig>* succ, Cube& out) {
    TimeKeeper tk(generalize_model_time);
    if (!cubegen_enabled) {
        out = s;
        if (prop_kind() != Property::LIVENESS && !rlive_data) coi.filter(out, succ);
        return;
    }
    Cube& N = gm_necessary;
    get_model_necessary(level, s, inputs, succ, N);
    assumptions.clear();
    IC3Solver* S;
    bool scope = false;
    if (succ) {
        set_sat_relevant(level, s, *succ);
        S = &gen_solver;
        S->sat_solver->push();
        scope = true;
        add_cube_as_clause(*S, *succ, satLit_Undef);
        S->tmp_clauses++;
    } else {
        S = &get_prop_solver(false);
        if (constraint_label != satLit_Undef) {
            assumptions.pop_back();
            S->sat_solver->push();
            scope = true;
            SatLit rc = satLit_Undef;
            if (rlive_data) {
                // A bad state needs a successor outside the shoals. The
                // definitions written here go with the scope while the
                // converter keeps their literals; a later call that meets
                // such a literal finds it free. It stands for the condition
                // positively, so a free one only lets the query be satisfied
                // sooner: that call keeps more of its cube, never less.
                TimeKeeper tk2(clausify_time);
                AigManager& A = model->aigmgr();
                rc = S->cnf->clausify(
                    A.aig_and(model->trans_relation(), AigManager::aig_not(rlive_next(rlive_data->shoals))));
            }
            std::vector<SatLit>& c = S->sat_solver->clause;
            c.clear();
            c.push_back(prop_lit);
            if (rlive_data) c.push_back(-rc);
            else for (int i = 0; i <= options.ic3_unroll; ++i) {
                c.push_back(-S->cnf->lookup(unroller.unroll(model->constraint(), i)));
            }
            S->sat_solver->add_clause(c);
        }
    }
    Cube& fixed = gm_fixed;
    fixed.assign(inputs.begin(), inputs.end());
    fixed.insert(fixed.end(), N.begin(), N.end());
    int maxfail = std::max(1, options.ic3_cubegen_maxfail);
    int maxiter = std::max(1, options.ic3_cubegen_maxiter);
    out = s;
    size_t b = assumptions.size();
    int passes = 0, fails = 0;
    for (;;) {
        assumptions.resize(b);
        size_t old = out.size();
        if (passes > 0) {
            if (good_lemmas_branching) actsort(out, true);
            else random_shuffle(out, random_state);
            random_shuffle(fixed, random_state);
        }
        for (Aig x : fixed) assumptions.push_back(S->cnf->lookup(x));
        size_t start = assumptions.size();
        for (Aig x : out) assumptions.push_back(S->cnf->lookup(x));
        if (solve(*S, false, false)) break;
        core.clear();
        S->sat_solver->get_unsat_core(core);
        size_t k = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (core.count(-assumptions[start + i])) out[k++] = out[i];
        out.resize(k);
        if (out.size() >= old) ++fails;
        ++passes;
        if (fails >= maxfail || passes >= maxiter) break;
    }
    if (scope) S->sat_solver->pop();
    out.insert(out.end(), N.begin(), N.end());
    trux::sortimpl::sort(out.data(), out.size(), cube_lt);
    if (!N.empty()) out.erase(std::unique(out.begin(), out.end()), out.end());
}

// ---------------------------------------------------------------------------
// Blocking

bool IC3::try_blocking(const Cube& c, int i, Cube* out, int* out_level, bool want_pred, Cube* out_inputs,
                       bool want_succ) {
    ++num_try_blocking;
    TimeKeeper tk(try_blocking_time);
    if (i == 1 && rlive_mode()) return try_blocking_rlive_aux(c, out, out_level, want_pred, out_inputs);
    assumptions.clear();
    IC3Solver& S = frame_solver(i - 1);
    push_frame_acts(S, i);
    Cube& cube = tb_cube;
    cube.assign(c.begin(), c.end());
    if (good_lemmas_branching) actsort(cube, true);
    std::vector<Aig>& next = next_scratch;
    next.clear();
    get_next(cube, next, i - 1);
    {
        TimeKeeper tc(clausify_time);
        for (Aig x : next) assumptions.push_back(S.cnf->clausify(x));
    }
    bool relind = options.ic3_relind;
    if (relind) {
        S.sat_solver->push();
        add_cube_as_clause(S, cube, satLit_Undef);
        S.tmp_clauses++;
    }
    if (solve(S, !want_pred, true)) {
        if (want_pred) {
            if (want_succ) {
                extract_succ(i - 1, *out);
                if (relind) S.sat_solver->pop();
            } else {
                Cube& m = tb_model;
                Cube& in = tb_inputs;
                m.clear();
                in.clear();
                extract_model(i - 1, m, in);
                if (relind) S.sat_solver->pop();
                out->clear();
                generalize_model(i - 1, m, in, &next, *out);
                if (out_inputs) out_inputs->assign(in.begin(), in.end());
            }
        } else if (relind) {
            S.sat_solver->pop();
        }
        return false;
    }
    return try_blocking_reduce_aux(S, i, cube, next, out, out_level);
}

bool IC3::try_blocking_reduce_aux(IC3Solver& S, int i, const Cube& cube, const std::vector<Aig>& next, Cube* out,
                                  int* out_level) {
    bool relind = options.ic3_relind;
    if (!out) {
        if (relind) S.sat_solver->pop();
        return true;
    }
    bool use_core = options.ic3_indgen_core;
    core.clear();
    if (use_core) S.sat_solver->get_unsat_core(core);
    if (relind) S.sat_solver->pop();
    Cube& reduced = tb_reduced;
    reduced.clear();
    if (use_core) {
        for (size_t j = 0; j < cube.size(); ++j)
            if (core.count(-S.cnf->lookup(next[j]))) reduced.push_back(cube[j]);
    } else {
        reduced.assign(cube.begin(), cube.end());
    }
    int level = i;
    if (is_initial(reduced)) {
        Cube res(reduced);
        ensure_not_initial(S, res, cube, next, core);
        *out = std::move(res);
    } else {
        out->assign(reduced.begin(), reduced.end());
        if (use_core && options.ic3_single_trans_solver) {
            level = (int)depth;
            for (size_t j = (size_t)(i - 1); j + 2 <= frames.size(); ++j)
                if (core.count(-S.acts[j + act_offset()])) {
                    level = std::min((int)j + 1, (int)depth);
                    break;
                }
        }
    }
    if (out_level) *out_level = level;
    return true;
}

void IC3::ensure_not_initial(IC3Solver& S, Cube& out, const Cube& cube, const std::vector<Aig>& next,
                             SatLitSet& cr) {
    if (rlive_mode()) {
        // out holds the reduced cube. Complete it with the rest of the cube
        // and keep, of the added literals, those the initial-state solver
        // needs to refute it.
        size_t reduced = out.size();
        for (Aig l : cube)
            if (std::find(out.begin(), out.begin() + (long)reduced, l) == out.begin() + (long)reduced)
                out.push_back(l);
        is_initial(out);
        cr.clear();
        IC3Solver& init = solvers[0];
        init.sat_solver->get_unsat_core(cr);
        size_t k = reduced;
        for (size_t j = reduced; j < out.size(); ++j) {
            Aig l = out[j];
            SatLit x = init.cnf->lookup(model->next(AigManager::node(l)));
            if (AigManager::is_neg(l)) x = -x;
            if (cr.count(-x)) out[k++] = l;
        }
        out.resize(k);
        return;
    }
    size_t n = cube.size();
    std::vector<char> dropped(n, 0);
    IC3Solver& init = solvers[0];
    size_t k = 0;
    while (k < n) {
        if (dropped[k] || cr.count(-S.cnf->lookup(next[k]))) {
            ++k;
            continue;
        }
        assumptions.clear();
        for (size_t j = 0; j < n; ++j)
            if (j != k && !dropped[j]) assumptions.push_back(init.cnf->clausify(cube[j]));
        if (!solve(init, true, false)) {
            dropped[k] = 1;
            k = 0;
        } else {
            ++k;
        }
    }
    out.clear();
    for (size_t j = 0; j < n; ++j)
        if (!dropped[j]) out.push_back(cube[j]);
}

bool IC3::try_blocking_rlive_aux(const Cube& c, Cube* out, int* out_level, bool want_pred, Cube* out_inputs) {
    Cube& cube = tb_cube;
    cube.assign(c.begin(), c.end());
    if (good_lemmas_branching) actsort(cube, true);
    std::vector<Aig>& next = next_scratch;
    next.clear();
    get_next(cube, next, 0);
    IC3Solver& S = solvers[1];
    IC3Solver& init = solvers[0];
    const bool relind = options.ic3_relind;
    const size_t r = act_offset();
    Cube& m = tb_model;
    Cube& in = tb_inputs;
    std::vector<Aig> succ;
    for (;;) {
        assumptions.clear();
        if (options.ic3_single_trans_solver)
            for (size_t j = r; j < S.acts.size(); ++j) assumptions.push_back(S.acts[j]);
        assumptions.push_back(S.acts[0]);
        for (Aig x : next) assumptions.push_back(S.cnf->clausify(x));
        if (relind) {
            S.sat_solver->push();
            add_cube_as_clause(S, cube, satLit_Undef);
            S.tmp_clauses++;
        }
        if (!solve(S, !want_pred, true)) return try_blocking_reduce_aux(S, 1, cube, next, out, out_level);
        m.clear();
        in.clear();
        extract_model(0, m, in);
        succ.clear();
        for (Aig l : m) succ.push_back(model->next(AigManager::node(l)) ^ (l & 1));
        if (relind) S.sat_solver->pop();
        assumptions.clear();
        for (Aig x : succ) assumptions.push_back(init.cnf->clausify(x));
        if (solve(init, false, false)) {
            // The predecessor is one of the initial states of this check.
            if (want_pred) {
                out->assign(m.begin(), m.end());
                if (out_inputs) out_inputs->assign(in.begin(), in.end());
                trux::sortimpl::sort(out->data(), out->size(), cube_lt);
            }
            return false;
        }
        // The predecessor lies outside the initial states: frame 0 loses the
        // part of it that the refutation needs, and the query is repeated.
        Cube b;
        if (options.ic3_indgen_core) {
            core.clear();
            init.sat_solver->get_unsat_core(core);
            for (size_t j = 0; j < m.size(); ++j)
                if (core.count(-assumptions[j])) b.push_back(m[j]);
        } else {
            b = m;
        }
        add_frame_clause(0, FrameCube(b));
    }
}

void IC3::add_blocked_cube(Cube& c, int level) {
    trux::sortimpl::sort(c.data(), c.size(), cube_lt);
    FrameCube fc(c);
    for (int j = 1; j <= level; ++j) {
        auto& f = frames[(size_t)j];
        for (FrameCube& x : f) {
            if (!x.active || !fc.subsumes(x)) continue;
            x.active = false;
            ++num_subsumed_cubes;
            ++inactive_count[(size_t)j];
            if (options.ic3_single_trans_solver) {
                solvers[1].tmp_clauses += frames.size() - (size_t)j;
            } else {
                for (size_t l = (size_t)j; l < frames.size(); ++l) frame_solver((int)l).tmp_clauses++;
            }
            if (options.ic3_indgen_order == 1)
                for (Aig l : x.cube) activity[AigManager::node(l)] -= 1.0f;
        }
        if (gc_enabled && !f.empty() && 2 * inactive_count[(size_t)j] >= f.size()) gc_frame(j);
    }
    add_frame_clause(level, fc);
    ++num_added_cubes;
}

bool IC3::rec_block_cube(const Cube& bad, int level) {
    TimeKeeper tk(rec_block_cube_time);
    std::vector<std::unique_ptr<ProofObligation>> obligations;
    std::vector<std::unique_ptr<Cube>> cubes;
    ProofObligationQueue q;
    int next_id = 1;
    obligations.emplace_back(new ProofObligation(&bad, level, next_id++));
    q.push(obligations.back().get());
    bool first = true;
    for (;;) {
        if (block_iterations == 200) {
            block_iterations = 0;
            print_frames(0);
        } else {
            ++block_iterations;
        }
        if (reset_period != 0) {
            for (uint64_t j = 0; j < depth; ++j) {
                IC3Solver& s = frame_solver((int)j);
                if ((int64_t)s.tmp_clauses >= reset_period) reset_trans_solver(s, j);
            }
        }
        if (is_cex(q)) break;
        // A derived engine may drop the whole queue (a refined
        // abstraction): the blocking ends as if it had succeeded.
        if (q.empty()) return true;
        ProofObligation* o = q.top();
        if (!first && is_blocked(*o->cube, o->level)) {
            if (verbosity > 2)
                std::cout << "cube of size " << o->cube->size() << " at depth " << o->level
                          << " is already blocked, dequeuing" << std::endl;
            q.pop();
            if (q.empty()) return true;
            continue;
        }
        first = false;
        std::unique_ptr<Cube> out(new Cube());
        int out_level = 0;
        Cube in;
        set_sat_relevant(o->level - 1, *o->cube);
        if (try_blocking(*o->cube, o->level, out.get(), &out_level, true, &in, false)) {
            q.pop();
            generalize_and_push_forward(*out, out_level);
            add_blocked_cube(*out, out_level);
            if (!options.ic3_stack && (uint64_t)o->level < depth) {
                obligations.emplace_back(new ProofObligation(o->cube, o->level + 1, next_id++));
                obligations.back()->parent = o->parent;
                obligations.back()->inputs = o->inputs;
                q.push(obligations.back().get());
            }
        } else {
            if (verbosity > 2)
                std::cout << "enqueuing proof obligation for cube of size " << out->size() << " at depth "
                          << o->level - 1 << std::endl;
            obligations.emplace_back(new ProofObligation(out.get(), o->level - 1, next_id++));
            obligations.back()->parent = o;
            obligations.back()->inputs = std::move(in);
            cubes.push_back(std::move(out));
            q.push(obligations.back().get());
        }
        if (q.empty()) return true;
    }
    if (verbosity > 1) std::cout << "found counterexample" << std::endl;
    if (!cex_complete) {
        cex_trace.clear();
        const ProofObligation* o = q.top();
        Cube step(*o->cube);
        step.insert(step.end(), o->inputs.begin(), o->inputs.end());
        cex_trace.push_back(step);
        for (const ProofObligation* p = o->parent; p; p = p->parent) cex_trace.push_back(p->inputs);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Inductive generalisation

void IC3::order_literals(const Cube& c, Cube& order) {
    order = c;
    int o = options.ic3_indgen_order;
    if (o == 1) std::stable_sort(order.begin(), order.end(), ActLt{&activity, false});
    else if (o == 2) random_shuffle(order, random_state);
    else if (good_lemmas_branching) actsort(order, false);
}

void IC3::generalize_and_push_forward(Cube& c, int& level) {
    TimeKeeper tk(generalize_and_push_time);
    if (generalize_predict(c, level)) {
        // a parent lemma, possibly with one literal more, was predicted
    } else if (options.ic3_indgen_mic) {
        if (options.ic3_indgen_mic_iter) {
            Cube copy(c);
            generalize_iter(copy, level);
            push_forward(copy, level);
            add_blocked_cube(copy, level);
        }
        generalize_mic(c, level, 0);
    } else {
        generalize_iter(c, level);
    }
    push_forward(c, level);
}

Cube IC3::diff_set(const Cube& a, const Cube& b) {
    std::unordered_set<Aig> in_b(b.begin(), b.end());
    Cube out;
    for (Aig x : a)
        if (in_b.count(AigManager::aig_not(x))) out.push_back(x);
    return out;
}

// Lemma prediction: a lemma of the frame below that subsumes the cube was
// stopped from moving up by a successor state; when that state violates
// the cube, the lemma itself, or the lemma with one of the cube's literals
// that the state violates, may already be inductive at this level.
bool IC3::generalize_predict(Cube& c, int& level) {
    if (!predict_enabled) return false;
    TimeKeeper tk(indgen_predict_time);
    ++num_indgen_predict_calls;
    set_sat_relevant(level - 1, c);
    std::vector<Cube> ps;
    parents(c, level - 1, ps, true);
    if (ps.empty()) return false;
    auto& ctp = ctp_map[(size_t)(level - 1)];
    for (const Cube& p : ps) {
        Aig key = cube2aig(p);
        auto it = ctp.find(key);
        if (it == ctp.end()) continue;
        Cube D = diff_set(c, it->second);
        Cube out;
        int ol = level;
        if (D.empty()) {
            if (try_blocking(p, level, &out, &ol, true, nullptr, true)) {
                c = p;
                ++num_indgen_predict_good;
                return true;
            }
            ctp[key] = out;
            continue;
        }
        std::vector<char> cleared(D.size(), 0);
        for (size_t j = 0; j < D.size(); ++j) {
            if (cleared[j]) continue;
            Cube cand(p);
            cand.push_back(D[j]);
            if (try_blocking(cand, level, &out, &ol, true, nullptr, true)) {
                c = cand;
                ++num_indgen_predict_good;
                return true;
            }
            Cube D2 = diff_set(c, out);
            for (size_t k = j + 1; k < D.size(); ++k)
                if (std::find(D2.begin(), D2.end(), D[k]) == D2.end()) cleared[k] = 1;
        }
    }
    return false;
}

// Minimal inductive sub-clause search with counterexamples to
// generalisation:
// a literal is dropped when the rest is still inductive relative to the
// frame below; a predecessor that blocks the drop is itself blocked one
// level lower when possible, otherwise the candidate keeps only the
// literals it shares with it.
void IC3::generalize_mic(Cube& c, int& level, int rec) {
    up(c, level);
    Cube order;
    order_literals(c, order);
    uint8_t mask = (uint8_t)(1u << rec);
    if (options.ic3_indgen_mic_up == 0) {
        Cube imp;
        implicate_init(order, imp);
        for (Aig x : imp) var_mark(x) |= mask;
    }
    auto clear_marks = [&] {
        for (Aig x : order) var_mark(x) &= (uint8_t)~mask;
    };
    if (good_lemmas_refer_skipping && block_by_parent(order, c, level, true)) {
        clear_marks();
        return;
    }
    int F = options.ic3_indgen_mic_down;
    bool ctg = options.ic3_indgen_mic_ctg;
    int fails = 0;
    Cube t;
    for (size_t pos = 0; pos < order.size() && c.size() > 1;) {
        Aig x = order[pos];
        auto it = std::find(c.begin(), c.end(), x);
        if (it == c.end()) {
            ++pos;
            continue;
        }
        t.assign(c.begin(), it);
        t.insert(t.end(), it + 1, c.end());
        ++num_mic_down_calls;
        bool ok;
        if (ctg) {
            ok = do_ctg_down(t, level, rec, 3, 0);
        } else {
            int lc = level;
            ok = do_ctg_down(t, lc, 0, 0, -1);
        }
        if (ok) {
            ++num_mic_down_good;
            c = t;
            up(c, level);
            fails = 0;
        } else {
            var_mark(x) |= mask;
            ++fails;
            ++pos;
        }
        if (F != 0 && fails == F) {
            ++num_mic_abort;
            break;
        }
    }
    clear_marks();
}

bool IC3::do_ctg_down(Cube& t, int& level, int rec, int max_ctgs, int max_rec) {
    int ctgs = 0;
    uint8_t mask = (uint8_t)(1u << rec);
    for (;;) {
        if (is_initial(t)) return false;
        bool gen = options.ic3_indgen_mic_cubegen || (rec <= max_rec && ctgs < max_ctgs && level > 0);
        Cube out;
        int ol = level;
        bool blocked;
        {
            // One cube-generation pass per query, given back also when the
            // query throws (an interrupt, a solver failure).
            ScopedValue cubegen(cubegen_enabled, gen);
            ScopedValue one_pass(options.ic3_cubegen_maxiter, 1);
            set_sat_relevant(level - 1, t);
            blocked = try_blocking(t, level, &out, &ol, true, nullptr, false);
        }
        if (blocked) {
            t.swap(out);
            level = ol;
            return true;
        }
        if (rec > max_rec) return false;
        Cube& s = out;
        trux::sortimpl::sort(s.data(), s.size(), cube_lt);
        // A counterexample to generalisation is blocked one level lower.
        // At level 1 the predecessor comes from the initial frame and meets
        // the initial states, so it is never queried at level 0.
        if (ctgs < max_ctgs && level > 0) {
            TimeKeeper tc(ctg_time);
            if (!is_initial(s)) {
                Cube s2;
                int sl = level - 1;
                set_sat_relevant(level - 2, s);
                if (try_blocking(s, level - 1, &s2, &sl, false, nullptr, false)) {
                    ++num_added_ctgs;
                    ++ctgs;
                    push_forward(s2, sl);
                    generalize_mic(s2, sl, rec + 1);
                    add_blocked_cube(s2, sl);
                    continue;
                }
            }
        }
        trux::sortimpl::sort(t.data(), t.size(), cube_lt);
        size_t a = 0, b = 0, k = 0;
        while (a < t.size() && b < s.size()) {
            if (t[a] == s[b]) {
                t[k++] = t[a++];
                ++b;
            } else if (AigManager::id(t[a]) < AigManager::id(s[b])) {
                if (var_mark(t[a]) & mask) return false;
                ++a;
            } else {
                ++b;
            }
        }
        t.resize(k);
        ctgs = 0;
    }
}

void IC3::up(Cube& c, int level) {
    int N = options.ic3_indgen_mic_up;
    if (N <= 0 || (int)c.size() < N) return;
    TimeKeeper tk(mic_up_time);
    ++num_mic_up_calls;
    size_t before = c.size();
    Cube g, p, rest;
    implicate_init(c, g);
    std::vector<Aig> ng, nr;
    for (;;) {
        assumptions.clear();
        set_sat_relevant(level - 1, g);
        IC3Solver& S = frame_solver(level - 1);
        push_frame_acts(S, level);
        S.sat_solver->push();
        add_cube_as_clause(S, g, satLit_Undef);
        S.tmp_clauses++;
        ng.clear();
        get_next(g, ng, level - 1);
        p = g;
        trux::sortimpl::sort(p.data(), p.size(), cube_lt);
        rest.clear();
        for (Aig x : c)
            if (std::find(p.begin(), p.end(), x) == p.end()) rest.push_back(x);
        if (!rest.empty()) {
            size_t base = assumptions.size();
            for (Aig x : ng) assumptions.push_back(S.cnf->clausify(x));
            if (solve(S, false, false)) {
                assumptions.resize(base);
                nr.clear();
                get_next(rest, nr, level);
                std::vector<Aig> B(ng);
                SatLitSet none;
                implicate_rec(S, B, rest, nr, p, none);
            }
        }
        S.sat_solver->pop();
        if (p.size() == g.size()) break;
        g = p;
    }
    trux::sortimpl::sort(p.data(), p.size(), cube_lt);
    c = p;
    if (c.size() < before) ++num_mic_up_good;
}

void IC3::push_forward(Cube& c, int& l) {
    while ((uint64_t)(int64_t)l < depth - 1) {
        Cube out;
        int ol = l;
        set_sat_relevant(l, c);
        if (!try_blocking(c, l + 1, &out, &ol, predict_enabled, nullptr, true)) {
            if (predict_enabled) ctp_map[(size_t)l][cube2aig(c)] = out;
            break;
        }
        if (verbosity > 2)
            std::cout << "pushed forward from size " << c.size() << " at depth " << l << " to size " << out.size()
                      << " at depth " << ol << std::endl;
        c = std::move(out);
        l = ol;
        if ((uint64_t)(int64_t)l >= depth - 1) break;
    }
    std::unordered_set<Aig> S = parent(c, l - 1);
    bool all = true;
    for (Aig x : c)
        if (!S.count(x)) all = false;
    if (all) reward(c);
}

void IC3::generalize_iter(Cube& c, int& level) {
    set_sat_relevant(level - 1, c);
    Cube order;
    order_literals(c, order);
    size_t n = order.size();
    if (options.ic3_indgen_mic_up >= 0) {
        Cube imp;
        implicate_init(order, imp);
        for (Aig x : imp) var_mark(x) = 1;
    }
    auto clear_marks = [&] {
        for (Aig x : order) var_mark(x) = 0;
    };
    if (good_lemmas_refer_skipping && block_by_parent(order, c, level, false)) {
        clear_marks();
        return;
    }
    size_t k = 0, start = 0;
    Cube t, out;
    while (k < n && c.size() > 1) {
        Aig x = order[(start + k) % n];
        size_t pos_x = (start + k) % n;
        ++k;
        if (var_mark(x)) continue;
        auto it = std::find(c.begin(), c.end(), x);
        if (it == c.end()) continue;
        t.assign(c.begin(), it);
        t.insert(t.end(), it + 1, c.end());
        if (is_initial(t)) {
            var_mark(x) = 1;
            continue;
        }
        int ol = level;
        if (try_blocking(t, level, &out, &ol, false, nullptr, false)) {
            c.swap(out);
            level = ol;
            set_sat_relevant(level - 1, c);
            if (!options.ic3_indgen_iter_single) {
                start = pos_x;
                k = 1;
            }
        }
    }
    clear_marks();
}

// ---------------------------------------------------------------------------
// Propagation

bool IC3::propagate_blocked_cubes() {
    TimeKeeper tk(propagate_forward_time);
    if (verbosity > 2) std::cout << "forward propagation" << std::endl;
    ctp_map[0].clear();
    if (depth <= 1) return false;
    std::vector<std::pair<Cube, int>> kept;
    for (uint64_t i = 1;; ++i) {
        kept.clear();
        ctp_map[i].clear();
        size_t total = frames[i].size();
        for (size_t idx = 0; idx < frames[i].size(); ++idx) {
            if (!frames[i][idx].active) continue;
            Cube out;
            int ol = (int)i + 1;
            Cube cube(frames[i][idx].cube);
            set_sat_relevant((int)i, cube);
            if (try_blocking(cube, (int)i + 1, &out, &ol, predict_enabled, nullptr, true)) {
                reward(out);
                kept.emplace_back(std::move(out), ol);
            } else if (predict_enabled) {
                ctp_map[i][cube2aig(cube)] = out;
            }
        }
        if (!kept.empty()) {
            if (verbosity > 2)
                std::cout << "propagating " << kept.size() << "/" << total << " cubes from " << i << " to " << i + 1
                          << std::endl;
            for (auto& [c, l] : kept) add_blocked_cube(c, l);
        }
        if (inactive_count[i] >= frames[i].size()) return true;
        if (i + 1 >= depth) return false;
    }
}

// ---------------------------------------------------------------------------
// Main loop

// A check from a state s0: is there a successor s1 of s0 outside the shoals
// that is accepting and has a successor s2 outside them? Each of the two
// steps holds the constraint under its own inputs, and the trace is s1 with
// the inputs of its step, so that it replays on the model.
bool IC3::check_init_rlive(IC3Solver& s) {
    AigManager& A = model->aigmgr();
    SatSolver* S = s.sat_solver;
    for (Aig l : rlive_data->cube) S->add_clause(s.cnf->clausify(l));
    // T holds the constraint of the step it makes, under that step's inputs.
    Aig T = model->trans_relation();
    S->add_clause(s.cnf->clausify(T));
    // s1 is accepting; the constraint in s1 is that of the next step. (With
    // s1 left free of the shoals and its trace step without the inputs of
    // its step, random circuits gave traces through shoal states that do
    // not replay, and a start state whose successor meets the constraint
    // only under inputs of its own was found to have none.)
    S->add_clause(s.cnf->clausify(AigManager::aig_not(rlive_next(model->properties()[prop_index].aig))));
    S->add_clause(s.cnf->clausify(AigManager::aig_not(rlive_next(rlive_data->shoals))));
    // s1 -> s2: the latches become the next-state variables, and these and
    // the inputs fresh variables.
    AigMap step;
    int32_t v = model->next_var_index;
    for (Aig l : model->statevars()) {
        Aig n = model->next(l);
        S->set_frozen(std::abs(s.cnf->clausify(n)), true);
        step[l] = n;
        step[n] = A.aig_var(v++);
    }
    std::vector<Aig> in1;
    for (Aig x : model->inputs()) {
        in1.push_back(A.aig_var(v++));
        step[x] = in1.back();
    }
    S->add_clause(s.cnf->clausify(A.apply_subst(T, step)));
    AigMap after;
    v = model->next_var_index;
    for (Aig l : model->statevars()) after[l] = A.aig_var(v++);
    S->add_clause(s.cnf->clausify(AigManager::aig_not(A.apply_subst(rlive_data->shoals, after))));
    assumptions.clear();
    if (!solve(s, false, false)) return true;
    cex_trace.emplace_back();
    std::vector<Aig>& st = cex_trace.back();
    for (Aig l : model->statevars()) {
        SatLit x = s.cnf->lookup(model->next(l));
        bool f = x != satLit_Undef && S->get_model_value(x) == satValue_False;
        st.push_back(f ? AigManager::aig_not(l) : l);
    }
    const std::vector<Aig>& ins = model->inputs();
    for (size_t j = 0; j < ins.size(); ++j) {
        SatLit x = s.cnf->lookup(in1[j]);
        if (x == satLit_Undef) continue;
        SatValue val = S->get_model_value(x);
        if (val != satValue_Undef) st.push_back(val == satValue_True ? ins[j] : AigManager::aig_not(ins[j]));
    }
    trux::sortimpl::sort(st.data(), st.size(), cube_lt);
    cex_complete = true;
    cex_code = -1;
    return false;
}

bool IC3::check_init() {
    IC3Solver s;
    fresh_solver(s, false);
    ScopeGuard release{[&] { delete_solver(s); }};
    if (rlive_mode()) return check_init_rlive(s);
    send_init(s, satLit_Undef);
    // A violation at step i needs the constraint at steps 0 to i only: the
    // constraint of step i is added just before step i is checked, so that
    // paths which cannot be extended further are not lost. (With the
    // constraint at all K+1 steps asserted first, a three-bit counter from 0
    // under "below 4", bad at 3, was proved safe under -ic3-unroll 4.) Repeated
    // reachability asks, besides a successor outside the shoals, for an
    // initial state outside them: an initial state that a check from it made
    // a shoal may still have dead-end successors outside every shoal, and it
    // would be found again at every later initial check. (Asking only for a
    // successor outside them gave verdicts that explicit search of the
    // random circuits of the repeated-reachability tests refutes.)
    Aig con = rlive_data ? rlive_prop_constraint() : model->constraint();
    bool constrained = con != model->aigmgr().aig_true();
    for (int i = 0; i <= options.ic3_unroll; ++i) {
        // The rlive constraint reads next-state variables: it is only used
        // with no unrolling (step 0).
        if (constrained) s.sat_solver->add_clause(s.cnf->clausify(rlive_data ? con : unroller.unroll(con, i)));
        SatLit p = get_prop(s, unroller, i, false);
        assumptions.clear();
        assumptions.push_back(-p);
        if (solve(s, false, false)) {
            build_init_cex(s, (unsigned)i);
            return false;
        }
    }
    return true;
}

void IC3::build_init_cex(IC3Solver& s, unsigned k) {
    for (unsigned t = 0; t <= k; ++t) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            SatLit l = s.cnf->lookup(unroller.unroll(v, (int)t));
            if (l == satLit_Undef) return;
            SatValue x = s.sat_solver->get_model_value(l);
            if (x == satValue_Undef) return;
            step.push_back(x == satValue_True ? v : AigManager::aig_not(v));
        };
        for (Aig l : model->statevars()) add(l);
        for (Aig v : model->inputs()) add(v);
        trux::sortimpl::sort(step.data(), step.size(), cube_lt);
        cex_trace.push_back(step);
    }
    cex_complete = true;
    cex_code = -1;
}

bool IC3::get_bad_cube(Cube& out) {
    TimeKeeper tk(get_bad_cube_time);
    assumptions.clear();
    IC3Solver& s = get_prop_solver(true);
    if (!solve(s, false, false)) return false;
    Cube m, in;
    extract_model((int)depth, m, in);
    generalize_model((int)depth, m, in, nullptr, out);
    return true;
}

int IC3::prove() {
    TimeKeeper tk(prove_time);
    proved = false;
    int kind = prop_kind();
    initialize();
    int K = options.ic3_unroll;
    if (depth == 0) {
        if (kind == Property::LIVENESS) {
            for (;;) {
                if (check_init()) break;
                int r = extend_k_liveness();
                if (r < 0) return 2;
                if (r == 0) {
                    if (verbosity > 1) std::cout << "property violated by initial states" << std::endl;
                    return 0;
                }
            }
        } else if (!check_init()) {
            if (verbosity > 1) std::cout << "property violated by initial states" << std::endl;
            return 0;
        }
        if (search_bound_cb) (*search_bound_cb)(K);
        new_frame();
        for (const Cube& c : initial_clauses) add_frame_clause((int)depth, FrameCube(c));
    }
    uint64_t M = (uint64_t)(int64_t)options.maxdepth;
    for (;;) {
        if (M != 0 && M < depth) return 2;
        Cube bad;
        if (get_bad_cube(bad)) {
            if (verbosity > 2) std::cout << "got bad cube of size " << bad.size() << " at depth " << depth << std::endl;
            if (verbosity > 3) std::cout << "   " << cube2str(bad) << std::endl;
            if (!rec_block_cube(bad, (int)depth)) {
                if (kind != Property::LIVENESS) return 0;
                int r = extend_k_liveness();
                if (r == 0) return 0;
                if (r < 0) return 2;
            }
        } else {
            if (verbosity > 2) std::cout << "current frame satisfies the property, propagate forward" << std::endl;
            block_iterations = 0;
            if (search_bound_cb) (*search_bound_cb)(K + (int)depth);
            new_frame();
            bool fix = propagate_blocked_cubes();
            print_frames((int)depth);
            if (fix) {
                cex_trace.clear();
                proved = true;
                return 1;
            }
        }
    }
}

}  // namespace grendal
