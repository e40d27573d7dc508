#include "aigic3/aic3.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

namespace {

inline int var_of(SatLit l) { return l < 0 ? -l : l; }

// The concrete engine of the refinement by an inner run: IC3 itself, with
// the steps the outer engine drives made reachable. Its frames come from
// the outer run, whose top frame still holds bad states, so a chain may
// reach an initial state above level 0; blocking such a cube would give a
// lemma that excludes an initial state. Such a chain is concrete: it is the
// counterexample. With IC3's own test (level 0 only) the circuit
// "aag 3 0 2 0 1 1 / 2 0 1 / 4 2 / 4 / 6 4 5" (latch a falls from 1, b
// copies a, bad b) is wrongly proved under -aic3-ref-bmc 0.
class RefIC3 : public IC3 {
public:
    RefIC3(const Options& o, Model* m, uint64_t p) : IC3(o, m, p) {}
    bool is_cex(ProofObligationQueue& q) override {
        const ProofObligation* o = q.top();
        return o->level == 0 || is_initial(*o->cube);
    }
    using IC3::add_blocked_cube;
    using IC3::depth;
    using IC3::extend_k_liveness;
    using IC3::frames;
    using IC3::gc_enabled;
    using IC3::get_bad_cube;
    using IC3::initialize;
    using IC3::klive;
    using IC3::klive_given;
    using IC3::new_frame;
    using IC3::rec_block_cube;
};

std::string fixed3(double v) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(3) << v;
    return s.str();
}

}  // namespace

// The abstraction keeps the property solver as IC3 builds it, without
// variable elimination.
AbsIC3::AbsIC3(const Options& o, Model* m, uint64_t p) : IC3(o, m, p) {}

AbsIC3::~AbsIC3() { delete bmc_sink; }

void AbsIC3::new_frame() {
    IC3::new_frame();
    if (visible.empty()) visible.emplace_back();
    else visible.push_back(visible.back());
}

void AbsIC3::get_next(const Cube& c, std::vector<Aig>& out, int frame) {
    const std::unordered_set<Aig>* vis =
        frame >= 0 && (size_t)frame < visible.size() ? &visible[(size_t)frame] : nullptr;
    for (Aig l : c) {
        Aig v = AigManager::node(l);
        if (vis && vis->count(v)) out.push_back(model->next_value(v) ^ (l & 1));
        else out.push_back(model->aigmgr().aig_true());
    }
}

bool AbsIC3::is_cex(ProofObligationQueue& q) {
    ProofObligation* o = q.top();
    if (o->level != 0 && !is_initial(*o->cube)) return false;
    if (depth + 1 >= o->length()) {
        if (!refine_cex(o)) return true;
    }
    q.clear();
    return false;
}

bool AbsIC3::refine_cex(ProofObligation* o) {
    return options.aic3_ref_bmc ? refine_cex_bmc(o) : refine_cex_ic3(o);
}

int AbsIC3::extend_k_liveness() {
    delete bmc_sink;
    bmc_sink = nullptr;
    trans_lits.clear();
    return IC3::extend_k_liveness();
}

void AbsIC3::make_visible(size_t latch, size_t from) {
    Aig l = model->statevars()[latch];
    for (size_t f = from; f < visible.size(); ++f) visible[f].insert(l);
}

// ---------------------------------------------------------------------------
// Refinement by a backward bounded unrolling

int AbsIC3::tvar(Aig x) {
    int& t = bmc_sink->var_of(AigManager::var_index(x));
    if (t == 0) t = bmc_sink->new_var();
    return t;
}

void AbsIC3::init_bmc_sink() {
    if (bmc_sink) return;
    bmc_sink = new BmcCnfSink();
    AigManager& A = model->aigmgr();
    CnfConv conv(&A, bmc_sink, options.cnf_algo, false, false);
    for (Aig l : model->statevars()) {
        conv.set_label(l, tvar(l));
        Aig n = model->next(l);
        conv.set_label(n, tvar(n));
    }
    for (Aig x : model->inputs()) conv.set_label(x, tvar(x));
    trans_lits.clear();
    for (Aig l : model->statevars()) {
        Aig n = model->next(l), f = model->next_value(l);
        Aig both_false = A.aig_and(AigManager::aig_not(n), AigManager::aig_not(f));
        Aig both_true = A.aig_and(n, f);
        Aig e = AigManager::aig_not(A.aig_and(AigManager::aig_not(both_true), AigManager::aig_not(both_false)));
        trans_lits.push_back(conv.clausify(e));
    }
}

void AbsIC3::refine_bmc_add_frame(SatSolver* s, CnfConv* c, int k) {
    if (k == 0) {
        for (Aig l : model->statevars()) s->add_clause(c->clausify(model->init_formula(l)));
        return;
    }
    std::vector<SatLit> cl;
    for (size_t j = (size_t)k; j < frames.size(); ++j)
        for (const FrameCube& fc : frames[j]) {
            if (!fc.active) continue;
            cl.clear();
            for (Aig x : fc.cube) cl.push_back(-c->clausify(x));
            s->add_clause(cl);
        }
}

bool AbsIC3::refine_cex_bmc(ProofObligation* o) {
    ++num_refinements;
    TimeKeeper tk(refinement_time);
    const int L = (int)o->length(), K = options.ic3_unroll;
    const auto& sv = model->statevars();
    const auto& ins = model->inputs();
    const size_t N = sv.size(), V = visible.size();
    std::unique_ptr<SatSolver> S(solver_factory->new_satsolver(false));
    init_bmc_sink();
    AigManager& A = model->aigmgr();
    Aig con = model->constraint();
    bool constrained = con != A.aig_true();
    auto frozen = [&]() {
        int v = S->new_var();
        S->set_frozen(v, true);
        return v;
    };
    std::vector<std::vector<int>> X(1), U(1);
    for (size_t i = 0; i < N; ++i) X[0].push_back(frozen());
    for (size_t i = 0; i < ins.size(); ++i) U[0].push_back(frozen());
    auto label_row = [&](CnfConv& c, size_t r) {
        for (size_t i = 0; i < N; ++i) c.set_label(sv[i], X[r][i]);
        for (size_t i = 0; i < ins.size(); ++i) c.set_label(ins[i], U[r][i]);
    };
    {
        CnfConv c(&A, S.get(), options.cnf_algo, true, false);
        label_row(c, 0);
        S->add_clause(-c.clausify(prop_aig()));
        if (constrained) S->add_clause(c.clausify(con));
    }
    assumptions.clear();
    // One block of N entries per step built below the number of frames,
    // the step nearest the violation first.
    std::vector<SatLit> B;
    std::vector<SatLit> cl;
    int n_fail = 0;
    auto translate = [&](SatLit c) {
        int& v = bmc_sink->step_var(var_of(c));
        if (v == 0) v = S->new_var();
        return c < 0 ? -v : v;
    };
    for (int n = L + K - 1; n >= 1; --n) {
        size_t r = (size_t)(L + K - n);
        CnfConv c(&A, S.get(), options.cnf_algo, true, false);
        std::fill(bmc_sink->step_map.begin(), bmc_sink->step_map.end(), 0);
        X.emplace_back();
        U.emplace_back();
        for (size_t i = 0; i < N; ++i) {
            bmc_sink->step_var(tvar(model->next(sv[i]))) = X[r - 1][i];
            int x = frozen();
            X[r].push_back(x);
            bmc_sink->step_var(tvar(sv[i])) = x;
        }
        for (size_t i = 0; i < ins.size(); ++i) {
            int u = frozen();
            U[r].push_back(u);
            bmc_sink->step_var(tvar(ins[i])) = u;
        }
        label_row(c, r);
        refine_bmc_add_frame(S.get(), &c, n - 1);
        if (constrained) S->add_clause(c.clausify(con));
        for (const auto& tc : bmc_sink->clauses) {
            cl.clear();
            for (SatLit x : tc) cl.push_back(translate(x));
            S->add_clause(cl);
        }
        for (size_t i = 0; i < N; ++i) {
            SatLit a = translate(trans_lits[i]);
            if ((size_t)n < V && !visible[(size_t)n - 1].count(sv[i])) {
                S->set_frozen(var_of(a), true);
                B.push_back(a);
                assumptions.push_back(a);
            } else {
                S->add_clause(a);
                if ((size_t)n < V) B.push_back(satLit_Undef);
            }
        }
        if (!S->solve(assumptions)) {
            n_fail = n;
            break;
        }
    }
    if (n_fail == 0) {
        if (S->solve(assumptions)) {
            cex_trace.clear();
            cex_complete = true;
            cex_code = -1;
            for (size_t r = X.size(); r-- > 0;) {
                std::vector<Aig> step;
                auto add = [&](Aig v, int sat) {
                    SatValue x = S->get_model_value(sat);
                    if (x == satValue_True) step.push_back(v);
                    else if (x == satValue_False) step.push_back(AigManager::aig_not(v));
                };
                for (size_t i = 0; i < ins.size(); ++i) add(ins[i], U[r][i]);
                for (size_t i = 0; i < N; ++i) add(sv[i], X[r][i]);
                trux::sortimpl::sort(step.data(), step.size(), cube_lt);
                cex_trace.push_back(step);
            }
            return false;
        }
        n_fail = 1;
    }
    SatLitSet core;
    S->get_unsat_core(core);
    int maxiter = options.aic3_ref_bmc_maxiter;
    if (maxiter != 1) {
        for (int c = 1;; ++c) {
            if (assumptions.empty()) break;
            size_t before = assumptions.size();
            assumptions.erase(std::remove_if(assumptions.begin(), assumptions.end(),
                                             [&](SatLit a) { return !core.count(-a); }),
                              assumptions.end());
            if (assumptions.size() == before) break;
            core.clear();
            size_t m = assumptions.size();
            for (size_t i = 0; i < m; ++i) {
                size_t j = i + random_draw(random_state) % (m - i);
                std::swap(assumptions[i], assumptions[j]);
            }
            S->solve(assumptions);
            S->get_unsat_core(core);
            if (maxiter > 0 && c + 1 >= maxiter) break;
        }
    }
    // The blocks, the one nearest the violation first, make their core
    // latches visible from frame L - 2 downwards. A refutation within the
    // steps that follow the chain (the property's unrolling) has none to
    // walk.
    size_t made = 0;
    if (L - 1 >= n_fail) {
        size_t off = 0;
        for (int f = L - 2; off < B.size(); --f) {
            for (size_t i = 0; i < N; ++i) {
                SatLit a = B[off + i];
                if (a != satLit_Undef && core.count(-a)) {
                    make_visible(i, (size_t)f);
                    ++made;
                }
            }
            off += N;
            if (f < n_fail) break;
        }
    }
    // A refutation that makes no latch visible (it rests on the frames, the
    // visible latches or the steps past the chain) would leave everything as
    // it was, and the same chain would come back for ever: the abstraction
    // is given up instead.
    if (made == 0)
        for (size_t i = 0; i < N; ++i) make_visible(i, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Refinement by an inner concrete run

Aig AbsIC3::get_frame_formula(const std::vector<std::vector<FrameCube>>& fr, int k, bool primed) {
    AigManager& A = model->aigmgr();
    Aig r = A.aig_true();
    if (k == 0) {
        for (Aig l : model->statevars()) r = A.aig_and(r, model->init_formula(l));
        return r;
    }
    if ((size_t)(unsigned)k >= fr.size()) return r;
    for (size_t j = (size_t)k; j < fr.size(); ++j)
        for (const FrameCube& fc : fr[j]) {
            if (!fc.active) continue;
            Aig c = A.aig_false();
            for (Aig x : fc.cube) {
                Aig y = primed ? model->next(AigManager::node(x)) ^ (x & 1) : x;
                c = AigManager::aig_not(A.aig_and(AigManager::aig_not(c), y));
            }
            r = A.aig_and(r, c);
        }
    return r;
}

bool AbsIC3::refine_cex_ic3(ProofObligation*) {
    ++num_refinements;
    TimeKeeper tk(refinement_time);
    Options io(options);
    io.ic3_single_trans_solver = true;
    io.ic3_klive_bmc = false;
    // The inner run looks for the outer engine's bad states: those that
    // fail the property within the outer unrolling (-ic3-unroll is kept).
    // With fewer steps it could block all of its own and leave the outer
    // bad cube in place: with -ic3-unroll 0 here the justice circuit
    // "aag 6 1 3 0 2 0 0 1 / 2 / 4 12 1 / 6 4 / 8 6 / 1 / 3 / 10 1 0 /
    // 12 4 9" under -aic3-ref-bmc 0 refines for ever.
    io.verb = 0;
    std::unique_ptr<RefIC3> inner(new RefIC3(io, model, prop_index));
    inner->gc_enabled = false;
    // A liveness property is checked for the outer counter itself: a
    // counter of the inner engine's own (raised to the outer count by
    // extend_k_liveness) would be a different safety property, which the
    // outer frames do not describe; the justice circuit "aag 11 1 2 0 8 0 0
    // 1 / 2 / 4 19 / 6 2 1 / 2 / 2 / 5 / 8 7 7 / 10 7 5 / 12 8 9 / 14 7 1 /
    // 16 3 15 / 18 11 12 / 20 12 13 / 22 16 16" under -aic3-ref-bmc 0 and
    // -ic3-klive-max 6 then refines for ever.
    inner->klive = klive;
    inner->klive_given = true;
    inner->initialize();
    for (size_t i = 0; i < frames.size(); ++i) inner->new_frame();
    for (size_t i = 1; i < frames.size(); ++i)
        for (const FrameCube& fc : frames[i])
            if (fc.active) {
                Cube c(fc.cube);
                inner->add_blocked_cube(c, (int)i);
            }
    std::vector<size_t> sizes;
    for (const auto& f : inner->frames) sizes.push_back(f.size());
    Cube bad;
    while (inner->get_bad_cube(bad)) {
        if (!inner->rec_block_cube(bad, (int)inner->depth)) {
            cex_trace.clear();
            cex_code = inner->get_counterexample_trace(&cex_trace);
            cex_complete = true;
            return false;
        }
    }
    std::unique_ptr<SatSolver> S(solver_factory->new_satsolver(false));
    S->set_random_seed(options.seed);
    AigManager& A = model->aigmgr();
    CnfConv C(&A, S.get(), options.cnf_algo, false, false);
    assumptions.clear();
    const auto& sv = model->statevars();
    for (Aig l : sv) {
        Aig n = model->next(l), f = model->next_value(l);
        S->set_frozen(var_of(C.clausify(l)), true);
        S->set_frozen(var_of(C.clausify(n)), true);
        Aig both_false = A.aig_and(AigManager::aig_not(n), AigManager::aig_not(f));
        Aig both_true = A.aig_and(n, f);
        assumptions.push_back(
            C.clausify(AigManager::aig_not(A.aig_and(AigManager::aig_not(both_true), AigManager::aig_not(both_false)))));
    }
    const size_t nl = sv.size();
    SatLitSet core, part;
    for (size_t i = inner->frames.size(); i-- > 0;) {
        if (inner->frames[i].size() <= sizes[i]) continue;
        // Frame -1 is outside the list, so at i = 0 the query starts from
        // TRUE; its core joins the others, but no entry lies below frame 0.
        SatLit a = C.clausify(get_frame_formula(inner->frames, (int)i - 1, false));
        SatLit b = C.clausify(get_frame_formula(inner->frames, (int)i, true));
        assumptions.push_back(a);
        assumptions.push_back(-b);
        S->solve(assumptions);
        part.clear();
        S->get_unsat_core(part);
        core.insert(part.begin(), part.end());
        assumptions.resize(nl);
        if (i > 0)
            for (size_t u = 0; u < nl; ++u)
                if (core.count(-assumptions[u])) make_visible(u, i - 1);
        // The inner top frame has no outer frame: its lemmas go to the
        // outer top frame. A lemma needs to be inductive only relative to
        // the frame it is in (every fixpoint below it is a stronger set),
        // and the outer top frame now holds every lemma of the inner one.
        // Dropped, or kept back for the outer engine's next frame, they
        // leave the outer bad cube in place, and the justice circuit named
        // at the inner engine's counter above refines for ever.
        int level = (int)std::min<size_t>(i, depth);
        for (size_t j = sizes[i]; j < inner->frames[i].size(); ++j) {
            const FrameCube& fc = inner->frames[i][j];
            if (fc.active && level >= 1) {
                Cube c(fc.cube);
                add_blocked_cube(c, level);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

Stats AbsIC3::get_stats() {
    Stats s = IC3::get_stats();
    Stats tail;
    for (int i = 0; i < 2 && !s.empty(); ++i) {
        tail.insert(tail.begin(), s.back());
        s.pop_back();
    }
    size_t mn = visible.empty() ? 0 : visible.front().size(), mx = visible.empty() ? 0 : visible.back().size();
    double avg = 0;
    for (const auto& v : visible) avg += (double)v.size();
    if (!visible.empty()) avg = std::ceil(avg / (double)visible.size());
    s.push_back({"num_refinements", std::to_string(num_refinements)});
    s.push_back({"refinement_time", fixed3(refinement_time)});
    s.push_back({"min_refinement_vars", std::to_string(mn)});
    s.push_back({"max_refinement_vars", std::to_string(mx)});
    s.push_back({"avg_refinement_vars", std::to_string((uint64_t)avg)});
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

namespace {
Prover* make_aic3(const std::string&, const Options& o, Model* m, uint64_t p) { return new AbsIC3(o, m, p); }
}  // namespace

void register_aic3_engine() { Prover::set_factory("aic3", make_aic3); }

}  // namespace grendal
