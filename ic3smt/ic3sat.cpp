// IC3 for purely Boolean models, with its modules: the initializer (one
// incremental solver holding the initial formula, the transition relation
// and the negated property, each under an activation label), the model
// extractor (values of the state and input variables), model generalisation
// by unsat cores, the counterexample handler (obligation chains replayed on
// an unrolling), and the liveness handler (absorbing monitors with a BMC
// falsifier, or liveness to safety).
#include "ic3smt/ic3sat.h"

#include "ic3smt/bmc.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"

#include <algorithm>
#include <deque>
#include <iomanip>
#include <iostream>
#include <queue>
#include <sstream>

namespace trux::ic3 {

namespace {

void sort_cube(Cube &c)
{
    std::sort(c.begin(), c.end(), tlit_lt);
    c.erase(std::unique(c.begin(), c.end()), c.end());
}

bool contains(const Cube &c, const TheoryLit &l) { return std::find(c.begin(), c.end(), l) != c.end(); }

// 48-bit linear congruential generator of the model generaliser (its draws
// decide nothing yet; the state advances as literals are shuffled).
uint64_t lcg_next(uint64_t s) { return (s * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1); }

} // namespace

class IC3SatLiveHandler;

struct IC3Sat::Impl {
    ModelManager *model;
    OptionsManager *opts;
    TermManager *tm;
    const SearchBoundCallback *const *bound_cb = nullptr;

    // The run's working state: the property under proof (state.prop: the
    // safety question in force, the property or the liveness handler's
    // reduction of it), the frames, the scratch assumptions, the
    // counterexample (obligation cubes, initial state first), the seed of
    // model generalisation and the counters and times.
    // It also owns the solver and holds the activation labels (positive
    // literals of the labelled solver).
    IC3State state;
    // The labelled solver of the run, owned by the state (state.solver is
    // its adapter to the solver interface, through which queries run).
    IC3TruxSolver *solver = nullptr;
    // Switches on the property itself (model generalisation of bad cubes).
    const Term_ *prop_label = nullptr;
    bool have_cex = false;
    // Fixpoint: the frame whose cubes all moved up (0: none yet).
    int fixpoint = 0;
    Witness initial_clauses;
    // Literals that generalisation found it cannot drop.
    hsh::HashSet<TheoryLit> required;
    std::unique_ptr<IC3SatLiveHandler> live;

    // Statistics beside those of the state.
    unsigned long num_obligations = 0, num_propagated = 0;

    Impl(ModelManager *m, OptionsManager *o) : model(m), opts(o), tm(m->term_manager())
    {
        state.model = m;
        state.options = o;
    }
    ~Impl();

    int top() const { return static_cast<int>(state.frames.size()) - 1; }
    static TheoryLit on(const Term_ *label) { return TheoryLit(label, false); }

    TheoryLit primed(const TheoryLit &l) { return TheoryLit(model->next(l.atom()), l.negated()); }

    const Term_ *clause_term(const Cube &cube)
    {
        const Term_ *f = tm->false_term;
        for (const TheoryLit &l : cube) f = tm->make_or(f, lit_to_term(tm, ~l));
        return f;
    }
    const Term_ *cube_term(const Cube &cube)
    {
        const Term_ *f = tm->true_term;
        for (const TheoryLit &l : cube) f = tm->make_and(f, lit_to_term(tm, l));
        return f;
    }

    // approx: a query of which only a refutation is used; with
    // ic3core.solve_approx_limit it gives up after that many decisions and
    // an undecided answer counts as satisfiable.
    bool solve(bool approx = false) { return state.solve(state.assumptions, approx); }

    // --- initializer ---

    void setup()
    {
        delete state.solver;
        auto *adapter = new IC3TruxSolverAdapter(tm, 1000);
        state.solver = adapter;
        state.reset_frequency = 1000;
        solver = &adapter->trux();
        state.frames.clear();
        state.frame_labels.clear();
        state.frame_inactive.clear();
        fixpoint = 0;
        state.init_label = TheoryLit(solver->new_var(), false);
        state.trans_label = TheoryLit(solver->new_var(), false);
        state.bad_label = TheoryLit(solver->new_var(), false);
        state.cex.clear();
        have_cex = false;
        solver->add_labelled(state.init_label.atom(), model->init());
        solver->add_labelled(state.trans_label.atom(), model->trans());
        solver->add_labelled(state.bad_label.atom(), tm->make_not(state.prop));
        prop_label = solver->new_var();
        solver->add_labelled(prop_label, state.prop);
    }

    // The liveness handler's new question: t are the bad states. The old
    // bad formula (and its property) are switched off for good.
    void add_new_bad(const Term_ *t)
    {
        solver->kill(state.bad_label.atom());
        state.bad_label = TheoryLit(solver->new_var(), false);
        solver->add_labelled(state.bad_label.atom(), t);
        state.prop = tm->make_not(t);
        solver->kill(prop_label);
        prop_label = solver->new_var();
        solver->add_labelled(prop_label, state.prop);
    }
    void add_init(const Term_ *f) { solver->add_labelled(state.init_label.atom(), f); }
    void add_trans(const Term_ *f) { solver->add_labelled(state.trans_label.atom(), f); }

    // --- model extractor ---

    void extract(Cube &cur, Cube &inputs)
    {
        for (const Term_ *v : model->statevars()) {
            lbool b = solver->model_value(v);
            if (b != l_Undef) cur.push_back(TheoryLit(v, b == l_False));
        }
        for (const Term_ *v : model->inputs()) {
            lbool b = solver->model_value(v);
            if (b != l_Undef) inputs.push_back(TheoryLit(v, b == l_False));
        }
    }

    // --- model generalizer ---

    // Shrinks a state cube to the literals an unsat core needs: with a
    // successor cube (in next-state form), those that with the inputs force
    // every transition into it; without, those that force the violation of
    // the property. False when a check is satisfiable (the cube does not
    // force it, e.g. in a relational model).
    bool generalize_model_uc(int frame, const Cube &cube, const Cube &inputs, const Cube *next, Cube &out)
    {
        state.assumptions.clear();
        const Term_ *act = nullptr;
        if (next) {
            act = solver->new_var();
            const Term_ *f = tm->false_term;
            for (const TheoryLit &l : *next) f = tm->make_or(f, lit_to_term(tm, ~l));
            solver->add_labelled(act, f);
        }
        out = cube;
        sort_cube(out);
        if (frame == 0) state.assumptions.push_back(state.init_label);
        if (next) {
            state.assumptions.push_back(state.trans_label);
            state.assumptions.push_back(on(act));
        } else {
            state.assumptions.push_back(on(prop_label));
        }
        size_t base = state.assumptions.size();
        bool result = true;
        uint64_t maxfail = static_cast<uint64_t>(static_cast<int64_t>(opts->ic3core.genmodel_maxfail));
        uint64_t maxiter = static_cast<uint64_t>(static_cast<int64_t>(opts->ic3core.genmodel_maxiter));
        if (maxfail != 0) {
            uint64_t iter = 0, fails = 0;
            for (;;) {
                if (iter >= maxiter) break;
                state.assumptions.resize(base);
                size_t size = out.size();
                if (iter > 0) {
                    for (size_t i = 0; i < out.size() + (next ? inputs.size() : 0); ++i) state.seed = lcg_next(state.seed);
                }
                if (next) state.assumptions.insert(state.assumptions.end(), inputs.begin(), inputs.end());
                state.assumptions.insert(state.assumptions.end(), out.begin(), out.end());
                if (solve()) {
                    result = false;
                    break;
                }
                Cube kept;
                for (const TheoryLit &l : out) {
                    if (solver->in_core(l)) kept.push_back(l);
                }
                out.swap(kept);
                if (out.size() == size) ++fails;
                ++iter;
                if (fails >= maxfail) break;
            }
        }
        if (act) solver->kill(act);
        sort_cube(out);
        return result;
    }

    void generalize_model(int frame, const Cube &cube, const Cube &inputs, const Cube *next, Cube &out)
    {
        double t0 = get_cpu_time_sec();
        // In a relational model a state may have no successor with these
        // inputs: keeping only the literals that force the successor cube
        // could admit such states, so predecessors stay whole.
        if (next && !model->is_functional()) {
            out = cube;
        } else if (!generalize_model_uc(frame, cube, inputs, next, out)) {
            out = cube;
        }
        state.generalize_model_time += get_cpu_time_sec() - t0;
    }

    // --- frames ---

    void new_frame()
    {
        state.frames.emplace_back();
        state.frame_inactive.push_back(0);
        state.frame_labels.push_back(TheoryLit(solver->new_var(), false));
    }

    void gc_frame(int i)
    {
        ++state.num_gc_frame;
        std::vector<FrameCube> &f = state.frames[i];
        f.erase(std::remove_if(f.begin(), f.end(), [](const FrameCube &c) { return !c.active; }), f.end());
        state.frame_inactive[i] = 0;
    }

    void add_frame_clause(int i, const FrameCube &fc)
    {
        solver->add_labelled(state.frame_labels[i].atom(), clause_term(fc.lits));
        state.frames[i].push_back(fc);
    }

    void add_blocked_cube(Cube cube, int level)
    {
        sort_cube(cube);
        FrameCube fc(cube);
        for (int i = 1; i <= level && i <= top(); ++i) {
            if (state.frames[i].empty()) {
                gc_frame(i);
                continue;
            }
            for (FrameCube &g : state.frames[i]) {
                if (g.active && fc.subsumes(g)) {
                    g.active = false;
                    ++state.frame_inactive[i];
                    ++state.num_subsumed_cubes;
                }
            }
            if (2 * state.frame_inactive[i] >= state.frames[i].size()) gc_frame(i);
        }
        add_frame_clause(std::min(level, top()), fc);
        ++state.num_added_cubes;
    }

    size_t active_count(int i) const { return state.frames[i].size() - state.frame_inactive[i]; }

    // --- blocking queries ---

    bool is_initial(const Cube &c, bool approx = false)
    {
        state.assumptions.clear();
        state.assumptions.push_back(state.init_label);
        state.assumptions.insert(state.assumptions.end(), c.begin(), c.end());
        return solve(approx);
    }

    // Is c inductive relative to F_(k-1) (k >= 1)? Blocked: true, with the
    // core-reduced cube (disjoint from the initial states) in out and the
    // highest level it is known blocked at in out_level. Not blocked:
    // false, with the generalised predecessor in pred when asked.
    bool try_block(const Cube &c, int k, Cube *out, int *out_level, Cube *pred)
    {
        double t0 = get_cpu_time_sec();
        ++state.num_try_blocking;
        struct Timer {
            double t0;
            double *acc;
            ~Timer() { *acc += get_cpu_time_sec() - t0; }
        } timer{t0, &state.try_blocking_time};
        state.assumptions.clear();
        state.assumptions.push_back(state.trans_label);
        if (k == 1) state.assumptions.push_back(state.init_label);
        for (int i = std::max(k - 1, 0); i <= top(); ++i) state.assumptions.push_back(state.frame_labels[i]);
        Cube s = c;
        sort_cube(s);
        Cube p;
        for (const TheoryLit &l : s) p.push_back(primed(l));
        const Term_ *act = nullptr;
        if (opts->ic3core.use_relind) {
            act = solver->new_var();
            solver->add_labelled(act, clause_term(s));
            state.assumptions.push_back(on(act));
        }
        state.assumptions.insert(state.assumptions.end(), p.begin(), p.end());
        if (solve(pred == nullptr)) {
            if (pred) {
                Cube cur, inputs;
                extract(cur, inputs);
                if (act) solver->kill(act);
                pred->clear();
                generalize_model(k - 1, cur, inputs, &p, *pred);
            } else if (act) {
                solver->kill(act);
            }
            return false;
        }
        if (!out) {
            if (act) solver->kill(act);
            return true;
        }
        Cube r;
        for (size_t i = 0; i < s.size(); ++i) {
            if (solver->in_core(p[i])) r.push_back(s[i]);
        }
        int n = top();
        int level = n;
        if (k - 1 < n) {
            for (int i = k - 1; i < n; ++i) {
                if (solver->in_core(state.frame_labels[i])) {
                    level = i + 1;
                    break;
                }
                if (i == 0 && solver->in_core(state.init_label)) {
                    level = 1;
                    break;
                }
            }
        }
        std::vector<bool> needed(s.size());
        for (size_t i = 0; i < s.size(); ++i) needed[i] = solver->in_core(p[i]);
        if (act) solver->kill(act);
        if (!is_initial(r, true)) {
            *out = r;
            *out_level = level;
            return true;
        }
        // The core meets the initial states: put literals back. Starting
        // from the whole cube (disjoint from them), drop each literal the
        // core did not use while what remains stays disjoint.
        std::vector<bool> kept(s.size(), true);
        for (bool again = true; again;) {
            again = false;
            for (size_t i = 0; i < s.size(); ++i) {
                if (!kept[i] || needed[i]) continue;
                Cube w;
                for (size_t j = 0; j < s.size(); ++j) {
                    if (kept[j] && j != i) w.push_back(s[j]);
                }
                if (!is_initial(w, true)) {
                    kept[i] = false;
                    again = true;
                    break;
                }
            }
        }
        out->clear();
        for (size_t i = 0; i < s.size(); ++i) {
            if (kept[i]) out->push_back(s[i]);
        }
        *out_level = k;
        return true;
    }

    bool is_blocked(const Cube &c, int level)
    {
        FrameCube fc(c);
        for (int j = level; j <= top(); ++j) {
            for (const FrameCube &g : state.frames[j]) {
                if (g.active && g.subsumes(fc)) return true;
            }
        }
        return false;
    }

    // --- generalisation ---

    void generalize(Cube &cube, int &level)
    {
        Cube list = cube;
        size_t n = list.size();
        int maxiter = opts->ic3core.indgen_maxiter;
        int drops = 0;
        size_t start = 0;
        while (cube.size() > 1) {
            bool dropped = false;
            for (size_t i = 0; i < n; ++i) {
                size_t pos = (start + i) % n;
                const TheoryLit l = list[pos];
                if (required.count(l) || !contains(cube, l)) continue;
                Cube cand;
                for (const TheoryLit &m : cube) {
                    if (m != l) cand.push_back(m);
                }
                if (is_initial(cand, true)) {
                    required.insert(l);
                    continue;
                }
                Cube out;
                int nl;
                if (!try_block(cand, level, &out, &nl, nullptr)) continue;
                if (opts->verbosity >= 5) {
                    std::cerr << "[generalize:767] generalized from size " << cube.size() << " at depth " << level
                              << " to size " << out.size() << " at depth " << nl << "\n";
                }
                cube = out;
                level = nl;
                ++drops;
                start = pos + 1;
                dropped = true;
                break;
            }
            if (!dropped || (maxiter > 0 && drops >= maxiter)) break;
        }
        for (const TheoryLit &l : list) required.erase(l);
    }

    void generalize_ctg(Cube &cube, int &level, int depth)
    {
        Cube list = cube;
        int maxfail = opts->ic3core.indgen_down_maxfail;
        int fails = 0;
        for (size_t i = 0; i < list.size() && cube.size() > 1; ++i) {
            const TheoryLit l = list[i];
            if (!contains(cube, l)) continue;
            Cube cand;
            for (const TheoryLit &m : cube) {
                if (m != l) cand.push_back(m);
            }
            int lvl = level;
            if (ctg_down(cand, lvl, depth)) {
                if (opts->verbosity >= 5) {
                    std::cerr << "[generalize_ctg:815] generalized from size " << cube.size() << " at depth " << lvl
                              << " to size " << cand.size() << " at depth " << lvl << "\n";
                }
                cube = cand;
                level = lvl;
                fails = 0;
            } else {
                required.insert(l);
                if (maxfail > 0 && ++fails >= maxfail) break;
            }
        }
        for (const TheoryLit &l : list) required.erase(l);
    }

    // Is the cube (possibly shrunk) blocked at the level? Counterexamples
    // to generalisation that are blocked one level below become frame
    // cubes (at most three per candidate); otherwise the cube is joined
    // with the counterexample.
    bool ctg_down(Cube &cube, int &level, int depth)
    {
        int ctgs = 0;
        for (;;) {
            if (is_initial(cube)) return false;
            Cube s, out;
            int nl;
            if (try_block(cube, level, &out, &nl, &s)) {
                cube = out;
                level = nl;
                return true;
            }
            if (depth > 1) return false;
            // A counterexample of level 1 is an initial state: only from
            // level 2 on can it be blocked below.
            if (ctgs < 3 && level >= 2) {
                double t0 = get_cpu_time_sec();
                Cube so;
                int sl;
                bool blocked = !is_initial(s) && try_block(s, level - 1, &so, &sl, nullptr);
                if (blocked) {
                    ++state.num_added_ctgs;
                    push_forward(so, sl);
                    generalize_ctg(so, sl, depth + 1);
                    add_blocked_cube(so, sl);
                    ++ctgs;
                    state.ctg_time += get_cpu_time_sec() - t0;
                    continue;
                }
                state.ctg_time += get_cpu_time_sec() - t0;
            }
            ctgs = 0;
            Cube joined;
            size_t i = 0, j = 0;
            sort_cube(s);
            while (i < cube.size() && j < s.size()) {
                if (cube[i] == s[j]) {
                    joined.push_back(cube[i]);
                    ++i;
                    ++j;
                } else if (tlit_lt(cube[i], s[j])) {
                    if (required.count(cube[i])) return false;
                    ++i;
                } else {
                    ++j;
                }
            }
            // A join that keeps the whole cube would meet the same
            // counterexample again.
            if (joined.size() == cube.size()) return false;
            cube.swap(joined);
        }
    }

    void push_forward(Cube &cube, int &level)
    {
        while (level < top() - 1) {
            Cube out;
            int nl;
            if (!try_block(cube, level + 1, &out, &nl, nullptr)) break;
            if (opts->verbosity >= 5) {
                std::cerr << "[push_forward:908] pushed forward from size " << cube.size() << " at depth " << level
                          << " to size " << out.size() << " at depth " << nl << "\n";
            }
            cube = out;
            level = nl;
        }
    }

    void generalize_and_push(Cube &cube, int &level)
    {
        double t0 = get_cpu_time_sec();
        if (opts->ic3core.use_ctg) generalize_ctg(cube, level, 1);
        else generalize(cube, level);
        push_forward(cube, level);
        state.generalize_and_push_time += get_cpu_time_sec() - t0;
    }

    // --- main loop ---

    bool is_cex(const ProofObligation &o);

    bool check_init()
    {
        for (;;) {
            state.assumptions.clear();
            state.assumptions.push_back(state.init_label);
            state.assumptions.push_back(state.bad_label);
            if (!solve()) return true;
            Cube cur, inputs;
            extract(cur, inputs);
            cur.insert(cur.end(), inputs.begin(), inputs.end());
            ProofObligation o(&cur, 0, 0);
            if (is_cex(o)) {
                if (opts->verbosity >= 5) std::cerr << "[prove:92] property violated by initial states\n";
                state.cex.assign(1, cur);
                have_cex = true;
                return false;
            }
        }
    }

    bool get_bad_cube(Cube &out)
    {
        state.assumptions.clear();
        if (top() == 0) state.assumptions.push_back(state.init_label);
        state.assumptions.push_back(state.frame_labels[top()]);
        state.assumptions.push_back(state.bad_label);
        if (!solve()) return false;
        Cube cur, inputs;
        extract(cur, inputs);
        generalize_model(top(), cur, inputs, nullptr, out);
        return true;
    }

    void print_frames(int k)
    {
        if (opts->verbosity < 3) return;
        std::ostringstream line;
        if (k != 0) line << std::setw(4) << k << " :";
        else line << " ... :";
        for (int i = 1; i <= top(); ++i) line << " " << active_count(i);
        std::cerr << line.str() << "\n";
    }

    bool rec_block_cube(const Cube &bad, int level)
    {
        double t0 = get_cpu_time_sec();
        // The cubes and obligations of this call (stable addresses).
        std::deque<Cube> cubes;
        std::deque<ProofObligation> store;
        ProofObligationQueue queue;
        cubes.push_back(bad);
        store.emplace_back(&cubes.back(), level, 0);
        queue.push(&store.back());
        ++num_obligations;
        bool first = true;
        int d = 1;
        bool result = true;
        for (;;) {
            if (state.blocking_steps == 200) {
                state.blocking_steps = 0;
                print_frames(0);
            } else {
                ++state.blocking_steps;
            }
            if (queue.empty()) break;
            ProofObligation *o = queue.top();
            if (o->level == 0) {
                if (is_cex(*o)) {
                    if (opts->verbosity >= 5) std::cerr << "[rec_block_cube:395] found counterexample\n";
                    state.cex.clear();
                    for (const ProofObligation *p = o; p; p = p->next) state.cex.push_back(*p->cube);
                    have_cex = true;
                    result = false;
                    break;
                }
                // The question was weakened: search again from the top.
                queue.clear();
                break;
            }
            if (!first && is_blocked(*o->cube, o->level)) {
                if (opts->verbosity >= 5) {
                    std::cerr << "[rec_block_cube:456] cube of size " << o->cube->size() << " at depth " << o->level
                              << " is already blocked, dequeuing\n";
                }
                queue.pop();
                continue;
            }
            first = false;
            Cube q, pred;
            int lvl = 0;
            if (!try_block(*o->cube, o->level, &q, &lvl, &pred)) {
                int l = o->level - 1;
                // A predecessor holding an initial state ends the chain: it
                // must never be blocked as if it were unreachable.
                if (l > 0 && is_initial(pred)) l = 0;
                if (opts->verbosity >= 5) {
                    std::cerr << "[rec_block_cube:445] enqueuing proof obligation for cube of size " << pred.size()
                              << " at depth " << l << "\n";
                }
                cubes.push_back(std::move(pred));
                store.emplace_back(&cubes.back(), l, d++);
                store.back().next = o;
                queue.push(&store.back());
                ++num_obligations;
            } else {
                queue.pop();
                generalize_and_push(q, lvl);
                add_blocked_cube(q, lvl);
                if (!opts->ic3core.short_cex && o->level < top()) {
                    store.emplace_back(o->cube, o->level + 1, d++);
                    store.back().next = o->next;
                    queue.push(&store.back());
                }
            }
        }
        state.rec_block_cube_time += get_cpu_time_sec() - t0;
        return result;
    }

    bool propagate()
    {
        double t0 = get_cpu_time_sec();
        if (opts->verbosity >= 5) std::cerr << "[propagate_blocked_cubes:990] forward propagation\n";
        bool fix = false;
        for (int k = 2; k <= top() && !fix; ++k) {
            std::vector<std::pair<Cube, int>> kept;
            size_t total = state.frames[k - 1].size();
            for (size_t i = 0; i < state.frames[k - 1].size(); ++i) {
                if (!state.frames[k - 1][i].active) continue;
                Cube c = state.frames[k - 1][i].lits, out;
                int lvl;
                if (try_block(c, k, &out, &lvl, nullptr)) kept.emplace_back(out, lvl);
            }
            if (!kept.empty() && opts->verbosity >= 5) {
                std::cerr << "[propagate_blocked_cubes:1010] propagating " << kept.size() << "/" << total
                          << " cubes from " << k - 1 << " to " << k << "\n";
            }
            for (auto &kc : kept) {
                add_blocked_cube(kc.first, kc.second);
                ++num_propagated;
            }
            if (active_count(k - 1) == 0) {
                fixpoint = k - 1;
                fix = true;
            }
        }
        state.propagate_forward_time += get_cpu_time_sec() - t0;
        return fix;
    }

    void all_clauses(Witness &out, int first) const
    {
        for (int i = std::max(first, 0); i <= top(); ++i) {
            for (const FrameCube &fc : state.frames[i]) {
                if (!fc.active) continue;
                Cube cl;
                for (const TheoryLit &l : fc.lits) cl.push_back(~l);
                out.push_back(cl);
            }
        }
    }

    bool final_invariant(Witness &out) const
    {
        if (have_cex || fixpoint == 0) return false;
        for (int i = 1; i <= top(); ++i) {
            if (active_count(i) == 0) {
                all_clauses(out, i + 1);
                return true;
            }
        }
        return false;
    }

    lbool run();

    // Replays an obligation chain on an unrolling: the values of the state
    // variables at each step and of the inputs on each transition; -2 when
    // the chain is not a path ending in a bad state.
    int replay(const Witness &chain, Witness &trace)
    {
        trace.clear();
        if (chain.empty()) return -2;
        Configuration config;
        config.model_generation = true;
        Environment env(&config, tm, false);
        Unroller u(model);
        int n = static_cast<int>(chain.size());
        env.assert_formula(u.at_time(model->init(), 0));
        for (int i = 0; i < n; ++i) {
            if (i > 0) env.assert_formula(u.at_time(model->trans(), i - 1));
            env.assert_formula(u.at_time(cube_term(chain[i]), i));
        }
        env.assert_formula(u.at_time(tm->make_not(state.prop), n - 1));
        if (env.check() != 1) return -2;
        for (int i = 0; i < n; ++i) {
            Cube step;
            auto add = [&](const Term_ *v) {
                const Term_ *val = env.get_model_value(u.at_time(v, i));
                if (val == tm->true_term) step.push_back(TheoryLit(v, false));
                else if (val == tm->false_term) step.push_back(TheoryLit(v, true));
            };
            for (const Term_ *v : model->statevars()) add(v);
            if (i + 1 < n) {
                for (const Term_ *v : model->inputs()) {
                    if (!model->is_internal(v)) add(v);
                }
            }
            trace.push_back(step);
        }
        return -1;
    }
};

// The liveness handler: turns "the property's formula holds from some
// point on" into safety questions and judges their counterexamples.
//   live.mode 2: absorbing monitors v_1..v_k; v_j starts true and stays
//     true while the live formula (the formula or'ed with v_1..v_(j-1))
//     holds; the bad states (formula and every monitor false) are those of
//     the (k+1)-th step with the formula false. A counterexample stands
//     only when the BMC falsifier (live.klive_use_bmc) finds a lasso;
//     otherwise one more monitor is added, up to live.klive_max_k.
//   live.mode 1: liveness to safety; every counterexample of the encoding
//     is a lasso of the model, read from its replay.
//   other modes: no support (a counterexample ends the proof in an error).
class IC3SatLiveHandler {
public:
    explicit IC3SatLiveHandler(IC3Sat::Impl *s) : s_(s) {}

    void init()
    {
        ModelManager *model = s_->model;
        OptionsManager *opts = s_->opts;
        mode_ = opts->live.mode;
        k_ = 0;
        last_k_ = 0;
        live_prop_ = model->properties().at(s_->state.prop_idx).formula;
        bmc_.reset();
        encoder_.reset();
        if (mode_ == 1) {
            // An exact encoding: the loop state is remembered on every
            // Boolean state variable, without ranking layers.
            bool saved = opts->live.l2s_use_ranking;
            opts->live.l2s_use_ranking = false;
            try {
                encoder_.reset(new LiveEncoder(model, opts, live_prop_, false));
            } catch (...) {
                opts->live.l2s_use_ranking = saved;
                throw;
            }
            opts->live.l2s_use_ranking = saved;
        } else if (mode_ == 2 && opts->live.klive_use_bmc) {
            bool saved = opts->bmc.use_kliveness;
            opts->bmc.use_kliveness = false;
            try {
                bmc_.reset(new BmcProver(model, opts));
                bmc_->initialize(s_->state.prop_idx);
            } catch (...) {
                opts->bmc.use_kliveness = saved;
                throw;
            }
            opts->bmc.use_kliveness = saved;
        }
    }

    // Once, after the initializer: installs the first safety question.
    void start()
    {
        if (mode_ == 1) {
            hsh::HashSet<const Term_ *> none;
            encoder_->encode(none, {});
            ModelManager *model = s_->model;
            // The encoding joins the model, so that replays and witness
            // checks see the encoded system.
            model->add_init_constraint(encoder_->init_formula());
            model->add_trans_constraint(encoder_->trans_formula());
            s_->add_init(encoder_->init_formula());
            s_->add_trans(encoder_->trans_formula());
            s_->add_new_bad(s_->tm->make_not(encoder_->prop_formula()));
        } else if (mode_ == 2) {
            // The first bound is live.klive_min_k at least.
            do {
                increment_klive();
            } while (k_ < s_->opts->live.klive_min_k);
        }
    }

    // A counterexample chain from o (initial end) to the bad cube.
    lbool judge(const ProofObligation &o)
    {
        if (mode_ == 1) {
            Witness chain;
            for (const ProofObligation *p = &o; p; p = p->next) chain.push_back(*p->cube);
            Witness trace;
            if (s_->replay(chain, trace) == -2) return l_Undef;
            int li = loop_of(trace);
            if (li < 0) return l_Undef;
            lasso_ = trace;
            loop_index_ = li;
            return l_False;
        }
        if (mode_ == 2) {
            if (check_cex(o.length())) return l_False;
            int max_k = s_->opts->live.klive_max_k;
            if (max_k > 0 && k_ >= max_k) {
                throw Prover::error("exceeded maximum K for K-liveness: " + std::to_string(k_), -4);
            }
            increment_klive();
            last_k_ = k_;
            return l_True;
        }
        return l_Undef;
    }

    int trace(Witness &out)
    {
        if (mode_ == 1) {
            if (loop_index_ < 0) return -2;
            out = lasso_;
            return loop_index_;
        }
        if (mode_ == 2 && bmc_) return bmc_->counterexample(out);
        return -2;
    }

    void diverging_vars(std::vector<const Term_ *> &out)
    {
        if (bmc_) bmc_->get_counterexample_diverging_vars(out);
    }

    void stats(Stats &out) const
    {
        if (mode_ == 2) add_stat(out, "klive_k", static_cast<unsigned long>(k_));
    }

    int k() const { return k_; }

private:
    // One more monitor: v' = live formula and v, v initially true.
    const Term_ *increment_klive()
    {
        TermManager *tm = s_->tm;
        ModelManager *model = s_->model;
        ++k_;
        const Term_ *v = model->new_state_var("sv");
        const Term_ *init = tm->true_term;
        const Term_ *next =
            tm->make_and(tm->make_or(tm->make_not(live_prop_), v), tm->make_or(live_prop_, tm->false_term));
        const Term_ *vn = model->next(v);
        const Term_ *fi = tm->make_iff(v, init), *ft = tm->make_iff(vn, next);
        model->add_init_constraint(fi);
        model->add_trans_constraint(ft);
        live_prop_ = tm->make_or(live_prop_, v);
        s_->add_init(fi);
        s_->add_trans(ft);
        s_->add_new_bad(tm->make_not(live_prop_));
        return v;
    }

    // Steps the falsifier up to the bound; true on a real lasso.
    bool check_cex(int bound)
    {
        if (!s_->opts->live.klive_use_bmc || !bmc_) return false;
        while (bmc_->reached_k() < bound) {
            lbool r = bmc_->step();
            if (r == l_False) return true;
            if (r == l_True) return false;  // no path is that long
        }
        return false;
    }

    // The loop start of a replayed encoding counterexample: the first step
    // whose values of the model's own variables repeat in the last step,
    // with the property false from there on at least once.
    int loop_of(const Witness &trace)
    {
        int n = static_cast<int>(trace.size());
        if (n < 2) return -2;
        ModelManager *model = s_->model;
        const Term_ *p = model->properties().at(s_->state.prop_idx).formula;
        auto visible = [&](const Cube &c) {
            Cube out;
            for (const TheoryLit &l : c) {
                if (model->is_statevar(l.atom()) && !model->is_internal(l.atom())) out.push_back(l);
            }
            sort_cube(out);
            return out;
        };
        Cube last = visible(trace[n - 1]);
        TermManager *tm = s_->tm;
        std::vector<bool> violated(n);
        for (int i = 0; i < n; ++i) {
            hsh::HashMap<const Term_ *, const Term_ *> values;
            for (const TheoryLit &l : trace[i]) values[l.atom()] = l.negated() ? tm->false_term : tm->true_term;
            std::vector<bool> marks;
            violated[i] = tm->substitute(p, values, marks, false) == tm->false_term;
        }
        for (int i = 0; i + 1 < n; ++i) {
            if (visible(trace[i]) != last) continue;
            for (int j = i; j < n; ++j) {
                if (violated[j]) return i;
            }
        }
        return -2;
    }

    IC3Sat::Impl *s_;
    int mode_ = 0;
    int last_k_ = 0;
    int k_ = 0;
    const Term_ *live_prop_ = nullptr;
    std::unique_ptr<BmcProver> bmc_;
    std::unique_ptr<LiveEncoder> encoder_;
    Witness lasso_;
    int loop_index_ = -2;
};

IC3Sat::Impl::~Impl() = default;

// The counterexample handler accepts every chain that reaches the initial
// states; for a liveness property the liveness handler decides.
bool IC3Sat::Impl::is_cex(const ProofObligation &o)
{
    if (o.level != 0) return false;
    if (!live) return true;
    lbool r = live->judge(o);
    if (r == l_False) return true;
    if (r == l_Undef) throw Prover::error("live refinement failure", -5);
    return false;
}

lbool IC3Sat::Impl::run()
{
    setup();
    if (live) {
        live->init();
        live->start();
    }
    new_frame();
    if (!check_init()) return l_False;
    for (;;) {
        Cube bad;
        if (get_bad_cube(bad)) {
            if (opts->verbosity >= 5) {
                std::cerr << "[prove:101] got bad cube of size " << bad.size() << " at depth " << top() << "\n";
            }
            if (!rec_block_cube(bad, top())) return l_False;
            continue;
        }
        if (opts->verbosity >= 5) {
            std::cerr << "[prove:108] current frame satisfies the property, propagate forward\n";
        }
        state.blocking_steps = 0;
        if (*bound_cb && !(**bound_cb)(top())) return l_Undef;
        new_frame();
        if (top() == 1 && !initial_clauses.empty()) {
            for (const Cube &cl : initial_clauses) {
                Cube c;
                for (const TheoryLit &l : cl) c.push_back(~l);
                sort_cube(c);
                add_frame_clause(1, FrameCube(c));
            }
            initial_clauses.clear();
        }
        bool fix = propagate();
        print_frames(top());
        if (fix) return l_True;
        int max_frames = opts->ic3core.max_frames;
        if (max_frames > 0 && static_cast<size_t>(max_frames) < state.frames.size()) return l_Undef;
    }
}

IC3Sat::IC3Sat(ModelManager *model, OptionsManager *opts) : impl_(new Impl(model, opts))
{
    impl_->bound_cb = &search_bound_cb_;
}

IC3Sat::~IC3Sat() = default;

lbool IC3Sat::prove(int prop_idx)
{
    Impl &s = *impl_;
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= s.model->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    s.state.prop_idx = prop_idx;
    const Property &p = s.model->properties()[prop_idx];
    s.state.prop = p.formula;
    s.live.reset(p.kind == Property::LIVENESS ? new IC3SatLiveHandler(&s) : nullptr);
    double t0 = get_cpu_time_sec();
    lbool r;
    try {
        r = s.run();
    } catch (...) {
        s.state.prove_time += get_cpu_time_sec() - t0;
        throw;
    }
    s.state.prove_time += get_cpu_time_sec() - t0;
    return r;
}

int IC3Sat::counterexample(Witness &trace)
{
    trace.clear();
    if (impl_->live) return impl_->live->trace(trace);
    if (!impl_->have_cex) return -2;
    return impl_->replay(impl_->state.cex, trace);
}

bool IC3Sat::invariant(Witness &clauses)
{
    Witness w;
    if (!impl_->final_invariant(w)) return false;
    clauses.swap(w);
    // For a liveness property the invariant implies the final safety
    // question (at most k steps with the formula false), stated as one
    // clause.
    if (impl_->live) clauses.push_back({term_to_lit(impl_->tm, impl_->state.prop)});
    return true;
}

void IC3Sat::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (impl_->live) impl_->live->diverging_vars(out);
}

Prover::LearntInfo *IC3Sat::get_learnt_info()
{
    IC3SatLearntInfo *info = new IC3SatLearntInfo();
    if (!impl_->final_invariant(info->clauses)) {
        info->clauses.clear();
        if (!impl_->state.frames.empty()) impl_->all_clauses(info->clauses, impl_->top());
    }
    return info;
}

void IC3Sat::set_learnt_info(const LearntInfo *info)
{
    const IC3SatLearntInfo *i = dynamic_cast<const IC3SatLearntInfo *>(info);
    if (i) impl_->initial_clauses = i->clauses;
}

int IC3Sat::num_frames() const { return static_cast<int>(impl_->state.frames.size()); }

void IC3Sat::get_stats(Stats &out) const
{
    const Impl &s = *impl_;
    if (s.live) s.live->stats(out);
    add_stat(out, "num_frames", static_cast<unsigned long>(s.state.frames.size()));
    add_stat(out, "num_proof_obligations", s.num_obligations);
    add_stat(out, "num_solve_calls", s.state.num_solve_calls);
    add_stat(out, "num_solve_sat_calls", s.state.num_solve_sat_calls);
    add_stat(out, "num_solve_unsat_calls", s.state.num_solve_unsat_calls);
    add_stat(out, "num_added_cubes", s.state.num_added_cubes);
    add_stat(out, "num_subsumed_cubes", s.state.num_subsumed_cubes);
    if (s.opts->ic3core.use_ctg) add_stat(out, "num_added_ctgs", s.state.num_added_ctgs);
    add_stat(out, "num_gc_frame", s.state.num_gc_frame);
    add_stat(out, "num_reset_main", s.solver ? s.solver->num_resets() : 0ul);
    add_stat(out, "num_try_blocking", s.state.num_try_blocking);
    add_stat(out, "num_propagated", s.num_propagated);
    add_stat(out, "rec_block_cube_time", s.state.rec_block_cube_time);
    add_stat(out, "propagate_forward_time", s.state.propagate_forward_time);
    add_stat(out, "generalize_model_time", s.state.generalize_model_time);
    add_stat(out, "generalize_and_push_time", s.state.generalize_and_push_time);
    if (s.opts->ic3core.use_ctg) add_stat(out, "ctg_time", s.state.ctg_time);
    add_stat(out, "try_blocking_time", s.state.try_blocking_time);
    add_stat(out, "solve_time", s.state.solve_time);
    add_stat(out, "solve_sat_time", s.state.solve_sat_time);
    add_stat(out, "solve_unsat_time", s.state.solve_unsat_time);
    add_stat(out, "prove_time", s.state.prove_time);
}

// --- debugger ---

IC3SatDebugger::~IC3SatDebugger() { delete unroller; }

void IC3SatDebugger::init(IC3State *st)
{
    IC3Debugger::init(st);
    delete unroller;
    unroller = new Unroller(st->model);
}

IC3SatSolver *IC3SatDebugger::new_satsolver()
{
    return get_factory()->new_satsolver(state->model, state->options, true, true);
}

const Term_ *IC3SatDebugger::at_time(const Term_ *t, int k) { return unroller->at_time(t, k); }
const Term_ *IC3SatDebugger::get_init() { return state->model->init(); }
const Term_ *IC3SatDebugger::get_trans() { return state->model->trans(); }
IC3SolverFactory *IC3SatDebugger::get_factory() { return IC3SolverFactory::get(state->options); }

} // namespace trux::ic3
