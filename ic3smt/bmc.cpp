// Bounded model checking and k-induction over the model's unrolling.
#include "ic3smt/bmc.h"
#include "smt/utils/configuration.h"
#include <cstdlib>

#include "ic3smt/ic3solver.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"

#include <algorithm>
#include <iostream>

namespace trux::ic3 {

Cube model_step_values(ModelManager *model, Unroller &u, IC3TruxSolver &solver, int step, bool inputs)
{
    TermManager *tm = model->term_manager();
    Cube out;
    auto add = [&](const Term_ *v) {
        const Term_ *val = solver.value(u.at_time(v, step));
        if (!val) return;
        const Term_ *eq = v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, val) : tm->make_equal(v, val);
        out.push_back(term_to_lit(tm, eq));
    };
    for (const Term_ *v : model->statevars()) add(v);
    if (inputs) {
        for (const Term_ *v : model->inputs()) {
            if (!model->is_internal(v)) add(v);
        }
    }
    return out;
}

namespace {
const Property &invariant_property(ModelManager *model, int prop_idx, const char *engine)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    const Property &p = model->properties()[prop_idx];
    if (p.kind != Property::INVARIANT) throw Prover::error(std::string(engine) + " supports only INVAR properties");
    return p;
}
} // namespace

namespace {
// The predicates of a diverging variable, by term id.
std::vector<const Term_ *> sorted_diverging_preds(ModelManager *model, const Term_ *x)
{
    std::vector<const Term_ *> qs;
    for (const Term_ *q : model->diverging_var_predicates().find(x)->second) qs.push_back(q);
    std::sort(qs.begin(), qs.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    return qs;
}
} // namespace

// --- BMC -----------------------------------------------------------------------------------------

BmcProver::BmcProver(ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), num_statevars_(model->statevars().size()), max_k_(opts->bmc.max_k)
{
}

BmcProver::~BmcProver() = default;

void BmcProver::clear()
{
    solver_.reset();
    unroller_.reset();
    live_mode_ = LIVE_OFF;
    reached_k_ = -1;
    prop_ = trans_ = nullptr;
    assumptions_.clear();
    live_reached_k_ = -1;
    solve_time_ = 0;
    excluded_vars_.clear();
    time_guard_ = nullptr;
    have_cex_ = false;
}

bool BmcProver::use_kzeno() const { return model_->kzeno_time_var() && opts_->live.use_kzeno; }

const Term_ *BmcProver::fresh() { return solver_->new_var(); }

// Whether shifting time forward keeps transitions and the property: for
// every d >= 0, trans(s, i, s') implies trans(s + d, i, s' + d) and prop(s)
// equals prop(s + d), where "+ d" moves the time variable and the k-zeno
// copies of it (current and next). A lasso whose loop lets time advance is
// a real infinite path only then; a guard such as t >= 5 breaks it (the
// repeated loop would cross 5 and change the model's behaviour). When the
// shift keeps them only for states with time beyond every numeral of the
// transitions and the property, that condition becomes `time_guard_`,
// which every state of a loop must satisfy.
bool BmcProver::time_shift_invariant()
{
    TermManager *tm = model_->term_manager();
    const Term_ *T = model_->kzeno_time_var();
    // The shift has the type of time: an integer time moves by integers.
    const Term_ *d = model_->aux_var(".{kz-bmc-shift}" + std::to_string(prop_->id), T->symbol->get_output_type());
    std::vector<const Term_ *> from, to;
    auto shift = [&](const Term_ *v) {
        if (!v) return;
        for (const Term_ *x : {v, model_->next(v)}) {
            from.push_back(x);
            to.push_back(tm->make_plus(x, d));
        }
    };
    shift(T);
    for (size_t i = 0; i < model_->properties().size(); ++i) {
        if (model_->properties()[i].kind == Property::LIVENESS) {
            shift(model_->get_klive_data(static_cast<int>(i)).time_copy);
        }
    }
    const Term_ *trans_s = tm->substitute(trans_, from, to);
    const Term_ *prop_s = tm->substitute(prop_, from, to);
    const Term_ *differs =
        tm->make_or(tm->make_and(trans_, tm->make_not(trans_s)), tm->make_not(tm->make_iff(prop_, prop_s)));
    time_guard_ = nullptr;
    {
        IC3TruxSolver check(tm);
        check.add(tm->make_leq(tm->make_number(0), d));
        check.add(differs);
        if (check.solve({}) == l_False) return true;
    }
    // The largest numeral of the transitions and the property.
    QNumber top(0), q;
    bool any = false;
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> todo{trans_, prop_};
    while (!todo.empty()) {
        const Term_ *t = todo.back();
        todo.pop_back();
        if (!seen.insert(t).second) continue;
        if (tm->is_number(t->symbol, &q)) {
            if (!any || top < q) top = q;
            any = true;
        }
        for (uint64_t i = 0; i < t->arity(); ++i) todo.push_back(t->children[i]);
    }
    const Term_ *guard = tm->make_not(tm->make_leq(T, tm->make_number(top)));
    IC3TruxSolver check(tm);
    check.add(tm->make_leq(tm->make_number(0), d));
    check.add(guard);
    check.add(differs);
    if (check.solve({}) != l_False) return false;
    time_guard_ = guard;
    return true;
}

void BmcProver::add_clause(std::initializer_list<const Term_ *> lits)
{
    TermManager *tm = model_->term_manager();
    const Term_ *c = tm->false_term;
    for (const Term_ *l : lits) c = tm->make_or(c, l);
    solver_->add(c);
}

// The variable at step k equal to its untimed copy, the saved loop state.
const Term_ *BmcProver::timed_eq(const Term_ *v, int k) { return model_->make_eq(v, unroller_->at_time(v, k)); }

void BmcProver::initialize(int index)
{
    clear();
    const Property &p = model_->properties().at(index);
    if (p.kind != Property::LIVENESS) {
        initialize(p.formula, LIVE_OFF, ModelManager::KLiveData());
        return;
    }
    LiveMode mode = opts_->bmc.use_kliveness ? LIVE_KLIVE : LIVE_LASSO;
    ModelManager::KLiveData rec = model_->get_klive_data(index);
    // A record set up by an earlier run on the same model is reused.
    if (mode == LIVE_KLIVE && !rec.initialized) {
        model_->setup_klive(index, use_kzeno(), true);
        rec = model_->get_klive_data(index);
    } else if (mode == LIVE_LASSO && use_kzeno() && !rec.initialized) {
        model_->setup_klive(index, true, true);
        rec = model_->get_klive_data(index);
    }
    initialize(p.formula, mode, rec);
}

void BmcProver::initialize(const Term_ *formula, LiveMode mode, const ModelManager::KLiveData &klive)
{
    clear();
    TermManager *tm = model_->term_manager();
    live_mode_ = mode;
    prop_ = formula;
    klive_ = klive;
    live_reached_k_ = mode == LIVE_KLIVE ? 0 : -1;
    // The plain-check role's configuration (the solver keeps its models).
    // On a non-linear model the solver keeps the arithmetic
    // simplifications (bit 16 of preprocessor.simplification), which every
    // role switches off: they bring products into the normal form the
    // non-linear solver works on, and without them the falsification
    // queries of k-zeno checks over non-linear hybrid models ran for tens
    // of minutes instead of seconds.
    Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
    if (model_->features() & FEAT_NONLINEAR) config.preprocessor.simplification |= 16;
    solver_.reset(new IC3TruxSolver(tm, 1000, &config));
    unroller_.reset(new Unroller(model_));
    const Term_ *init = model_->init();
    trans_ = model_->trans();
    loop_time_var_ = nullptr;
    if (use_kzeno()) {
        loop_time_var_ =
            model_->new_state_var(tm->real_type, ".{kz-bmc-loop-time-start}" + std::to_string(prop_->id));
        init = tm->make_and(init, tm->make_equal(loop_time_var_, tm->make_number(0)));
    }
    solver_->add(unroller_->at_time(init, 0));
    reached_k_ = -1;
    if (live_mode_ == LIVE_LASSO) init_liveness();
}

void BmcProver::init_liveness()
{
    TermManager *tm = model_->term_manager();
    loop_vars_.clear();
    loop_selectors_.clear();
    if (use_kzeno()) {
        excluded_vars_.insert(loop_time_var_);
        // The time variable may differ between the loop's ends only when
        // repeating the loop with time shifted stays a path: either the
        // diverging predicates of time pin down every time-dependent
        // choice, or the model does not depend on absolute time at all.
        if (model_->diverging_var_predicates().count(model_->kzeno_time_var()) || time_shift_invariant()) {
            excluded_vars_.insert(model_->kzeno_time_var());
        }
    }
    for (size_t i = 0; i < model_->properties().size(); ++i) {
        if (model_->properties()[i].kind != Property::LIVENESS) continue;
        ModelManager::KLiveData d = model_->get_klive_data(static_cast<int>(i));
        for (const Term_ *v : {d.counter, d.time_copy, d.bound_copy, d.bound}) {
            if (v) excluded_vars_.insert(v);
        }
    }
    for (size_t i = 0; i < num_statevars_ && i < model_->statevars().size(); ++i) {
        // The library's own variables observe the model without steering it
        // (counters, monitors, encodings of earlier proofs): a lasso of the
        // caller's model need not repeat them.
        const Term_ *v = model_->statevars()[i];
        if (!excluded_vars_.count(v) && !model_->is_internal(v)) loop_vars_.push_back(v);
    }
    const Term_ *l0 = fresh();
    loop_selectors_.push_back(l0);
    diverging_vars_.clear();
    for (const auto &e : model_->diverging_var_predicates()) diverging_vars_.push_back(e.first);
    std::sort(diverging_vars_.begin(), diverging_vars_.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    auto sorted_preds = [&](const Term_ *x) { return sorted_diverging_preds(model_, x); };
    for (const Term_ *x : diverging_vars_) {
        if (x == model_->kzeno_time_var()) {
            for (const Term_ *q : sorted_preds(x)) add_clause({tm->make_not(l0), unroller_->at_time(q, 0)});
        } else {
            const Term_ *d = fresh();
            diverging_lits_[x] = d;
            for (const Term_ *q : sorted_preds(x)) {
                add_clause({tm->make_not(d), tm->make_not(l0), unroller_->at_time(q, 0)});
            }
        }
    }
    if (time_guard_) add_clause({tm->make_not(l0), unroller_->at_time(time_guard_, 0)});
    const Term_ *f = fresh();
    solver_->add(tm->make_not(f));
    in_loop_ = live_seen_ = f;
    if (use_kzeno()) sv_seen_ = time_seen_ = f;
    for (const Term_ *v : loop_vars_) {
        auto it = diverging_lits_.find(v);
        if (it != diverging_lits_.end()) add_clause({tm->make_not(l0), timed_eq(v, 0), it->second});
        else add_clause({tm->make_not(l0), timed_eq(v, 0)});
    }
}

void BmcProver::step_liveness()
{
    TermManager *tm = model_->term_manager();
    int n = reached_k_ + 1;
    const Term_ *L = loop_selectors_.back(), *I = in_loop_, *F = live_seen_;
    const Term_ *P = unroller_->at_time(tm->make_not(prop_), n);
    const Term_ *s = fresh(), *A = fresh(), *B = fresh();
    const Term_ *ns = tm->make_not(s);
    for (const Term_ *v : loop_vars_) {
        auto it = diverging_lits_.find(v);
        if (it != diverging_lits_.end()) add_clause({ns, timed_eq(v, n), it->second});
        else add_clause({ns, timed_eq(v, n)});
    }
    const Term_ *outside = tm->make_and(ns, tm->make_not(A));
    if (time_guard_) add_clause({outside, unroller_->at_time(time_guard_, n)});
    for (const Term_ *x : diverging_vars_) {
        for (const Term_ *q : sorted_diverging_preds(model_, x)) {
            if (x == model_->kzeno_time_var()) {
                add_clause({outside, unroller_->at_time(q, n)});
            } else {
                add_clause({tm->make_not(diverging_lits_[x]), outside, unroller_->at_time(q, n)});
            }
        }
    }
    // A <-> (I or L).
    add_clause({tm->make_not(I), A});
    add_clause({tm->make_not(L), A});
    add_clause({tm->make_not(A), I, L});
    // Y <-> (X or (I and C)), the pattern of the "seen" flags.
    auto seen = [&](const Term_ *Y, const Term_ *X, const Term_ *C) {
        add_clause({tm->make_not(Y), X, I});
        add_clause({tm->make_not(Y), X, C});
        add_clause({tm->make_not(X), Y});
        add_clause({Y, tm->make_not(I), tm->make_not(C)});
    };
    seen(B, F, P);
    if (use_kzeno()) {
        const Term_ *T = model_->kzeno_time_var();
        int k = n - 1;
        const Term_ *Z2 = fresh(), *G2 = fresh(), *W = fresh();
        solver_->add(tm->make_iff(W, unroller_->at_time(klive_.save_var ? klive_.save_var : tm->true_term, n)));
        seen(Z2, sv_seen_, W);
        add_clause({tm->make_not(L), unroller_->at_time(tm->make_equal(T, loop_time_var_), k)});
        add_clause({tm->make_not(A),
                    unroller_->at_time(tm->make_equal(model_->next(loop_time_var_), loop_time_var_), k)});
        const Term_ *tp = tm->make_not(
            tm->make_leq(tm->make_plus(T, tm->make_times(tm->make_number(-1), loop_time_var_)), tm->make_number(0)));
        seen(G2, time_seen_, unroller_->at_time(tp, n));
        sv_seen_ = Z2;
        time_seen_ = G2;
    }
    loop_selectors_.push_back(s);
    in_loop_ = A;
    live_seen_ = B;
}

const Term_ *BmcProver::extend_k_liveness()
{
    TermManager *tm = model_->term_manager();
    ++live_reached_k_;
    return tm->make_leq(klive_.counter, tm->make_number(live_reached_k_));
}

lbool BmcProver::step()
{
    TermManager *tm = model_->term_manager();
    ++reached_k_;
    int k = reached_k_;
    assumptions_.clear();
    const Term_ *v = nullptr;
    const bool incremental = opts_->bmc.incremental;
    if (incremental) {
        // The observation of time k, asserted once; observations that no
        // path of the model satisfies leave nothing to violate.
        auto &steps = model_->step_constraints();
        auto it = steps.find(k);
        if (it == steps.end()) {
            if (opts_->verbosity >= 5) std::cerr << "[BmcProver::step] no new step_constraint injected\n";
        } else if (it->second) {
            const Term_ *c = it->second;
            it->second = nullptr;
            solver_->add(unroller_->at_time(c, k));
            if (opts_->verbosity >= 5) {
                std::cerr << "[BmcProver::step] adding new step_constraint (at time " << k << "): " << c->to_str()
                          << "\n";
            }
            const lbool r = solver_->solve({});
            if (r == l_Undef) throw Prover::error("BMC: the SMT solver answered unknown", -4);
            if (r == l_False) {
                if (opts_->verbosity >= 5) {
                    std::cerr << "[BmcProver::step] early termination: init + step_constraints is already UNSAT\n";
                }
                return l_True;
            }
        }
    }
    if (live_mode_ == LIVE_LASSO) {
        assumptions_.push_back(TheoryLit(loop_selectors_.back(), false));
        assumptions_.push_back(TheoryLit(live_seen_, false));
        if (use_kzeno()) {
            assumptions_.push_back(TheoryLit(sv_seen_, false));
            assumptions_.push_back(TheoryLit(time_seen_, false));
        }
    } else {
        v = fresh();
        add_clause({tm->make_not(v), tm->make_not(unroller_->at_time(prop_, k))});
        assumptions_.push_back(TheoryLit(v, false));
    }
    double t0 = get_cpu_time_sec();
    // Bounds before the last observation are not asked: the caller wants
    // the violations that its observations allow.
    const bool skip = incremental && k < min_k_;
    if (skip && opts_->verbosity >= 5) {
        std::cerr << "[BmcProver::step] skipped the SMT solving because reached_k (" << k
                  << ") is smaller than min_k (" << min_k_ << ").\n";
    }
    lbool r = skip ? l_False : solver_->solve(assumptions_);
    if (r == l_Undef) {
        solve_time_ += get_cpu_time_sec() - t0;
        throw Prover::error("BMC: the SMT solver answered unknown", -4);
    }
    if (opts_->verbosity >= 3) std::cerr << "BMC: " << k << (r == l_True ? " sat" : "") << "\n";
    if (r == l_True && live_mode_ != LIVE_KLIVE) {
        have_cex_ = true;
        solve_time_ += get_cpu_time_sec() - t0;
        if (incremental && live_mode_ == LIVE_OFF) {
            // The trace is read now; the bound is then retired and backed
            // off, so that the next proof asks it again under the
            // observations added meanwhile.
            cex_.clear();
            for (int u = 0; u <= k; ++u) cex_.push_back(model_step_values(model_, *unroller_, *solver_, u, u < k));
            solver_->add(tm->make_not(v));
            if (opts_->verbosity >= 5) std::cerr << "[BmcProver::step] on SAT, backing off reached_k from " << k << "\n";
            --reached_k_;
        }
        return l_False;
    }
    if (r == l_True) prop_ = extend_k_liveness();
    if (live_mode_ == LIVE_OFF) solver_->add(tm->make_not(v));
    solver_->add(unroller_->at_time(trans_, k));
    if (live_mode_ == LIVE_LASSO) step_liveness();
    // No path of k + 1 transitions: nothing is left to violate. On a
    // non-linear model the question is not asked: finding any path there can
    // cost more than every lasso query before it (a rate that is a
    // parameter, x' = x + r * delta), and a model whose paths all end still
    // leaves each later query unsatisfiable.
    lbool result = l_Undef;
    const bool nonlinear = (model_->features() & (FEAT_NONLINEAR | FEAT_TRANSCENDENTAL)) != 0;
    if (!nonlinear && !skip && solver_->solve({}) == l_False) result = l_True;
    solve_time_ += get_cpu_time_sec() - t0;
    return result;
}

lbool BmcProver::prove(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model_->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    double t0 = get_cpu_time_sec();
    lbool r = l_Undef;
    try {
        if (!prop_ || !opts_->bmc.incremental) {
            initialize(prop_idx);
        } else if (opts_->verbosity >= 5) {
            std::cerr << "[BmcProver::prove] skip an initialize()\n";
        }
        if (opts_->bmc.incremental) {
            // Observations of steps already passed are asserted at once.
            for (auto &e : model_->step_constraints()) {
                if (!e.second || e.first > reached_k_) continue;
                solver_->add(unroller_->at_time(e.second, e.first));
                e.second = nullptr;
            }
            min_k_ = model_->max_step();
        }
        have_cex_ = false;
        cex_.clear();
        if (opts_->verbosity >= 5) {
            static const char *names[] = {"LIVE_OFF", "LIVE_LASSO", "LIVE_KLIVE"};
            std::cerr << "[BmcProver::prove] live mode = " << names[live_mode_] << "\n"
                      << "[BmcProver::prove] use_kzeno() = " << (use_kzeno() ? "true" : "false") << "\n";
        }
        for (int c = reached_k_;;) {
            if (opts_->bmc.max_k > 0 && max_k_ <= c) break;
            r = step();
            if (r != l_Undef) break;
            if (search_bound_cb_ && !(*search_bound_cb_)(reached_k_)) break;
            ++c;
        }
    } catch (...) {
        prove_time_ += get_cpu_time_sec() - t0;
        throw;
    }
    ++max_k_;
    prove_time_ += get_cpu_time_sec() - t0;
    return r;
}

int BmcProver::counterexample(Witness &trace)
{
    if (!have_cex_ || !solver_) return -2;
    trace.clear();
    if (!cex_.empty()) {
        trace = cex_;
        return -1;
    }
    TermManager *tm = model_->term_manager();
    int loop = -1;
    for (int u = 0; u <= reached_k_; ++u) {
        if (live_mode_ == LIVE_LASSO && loop < 0 && solver_->model_value(loop_selectors_[u]) == l_True) loop = u;
        trace.push_back(model_step_values(model_, *unroller_, *solver_, u, u < reached_k_));
    }
    if (live_mode_ != LIVE_LASSO) return -1;
    if (loop < 0) return -2;
    // The lasso closes: the last state repeats the loop state in the
    // variables the search compared (the library's monitor variables, such
    // as the k-zeno save and freeze flags, need not repeat).
    for (const Term_ *v : loop_vars_) {
        auto it = diverging_lits_.find(v);
        if (it != diverging_lits_.end() && solver_->model_value(it->second) == l_True) continue;
        const Term_ *last = solver_->value(unroller_->at_time(v, reached_k_));
        if (!last) continue;
        const Term_ *first = solver_->value(unroller_->at_time(v, loop));
        if (!first || first != last) return -2;
    }
    (void)tm;
    return loop;
}

bool BmcProver::invariant(Witness &) { return false; }

void BmcProver::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (!solver_) return;
    for (size_t i = 0; i < num_statevars_ && i < model_->statevars().size(); ++i) {
        const Term_ *v = model_->statevars()[i];
        auto it = diverging_lits_.find(v);
        if (it != diverging_lits_.end() && solver_->model_value(it->second) == l_True) out.push_back(v);
    }
}

void BmcProver::get_stats(Stats &out) const
{
    out.emplace_back("reached_k", std::to_string(reached_k_));
    add_stat(out, "solve_time", solve_time_);
    add_stat(out, "prove_time", prove_time_);
    if (live_reached_k_ >= 0) add_stat(out, "live_reached_k", static_cast<unsigned long>(live_reached_k_));
}

// --- k-induction ---------------------------------------------------------------------------------

KInductionProver::KInductionProver(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}
KInductionProver::~KInductionProver() = default;

bool KInductionProver::states_are_equal(int i, int j)
{
    if (abstraction_) {
        // The abstract states: the values of the predicates.
        for (const Term_ *p : predicates_) {
            lbool a = solver_->model_value(pred_labels_[unroller_->at_time(p, i)]);
            lbool b = solver_->model_value(pred_labels_[unroller_->at_time(p, j)]);
            if (a != l_Undef && b != l_Undef && a != b) return false;
        }
        return true;
    }
    for (const Term_ *s : model_->statevars()) {
        const Term_ *a = solver_->value(unroller_->at_time(s, i));
        const Term_ *b = solver_->value(unroller_->at_time(s, j));
        if (a && b && a != b) return false;
    }
    return true;
}

void KInductionProver::add_simple_path_constraint(int i, int j)
{
    TermManager *tm = model_->term_manager();
    const Term_ *c = tm->false_term;
    for (const Term_ *s : model_->statevars()) {
        const Term_ *a = unroller_->at_time(s, i), *b = unroller_->at_time(s, j);
        const Term_ *eq = s->symbol->get_output_type() == tm->bool_type ? tm->make_iff(a, b) : tm->make_equal(a, b);
        c = tm->make_or(c, tm->make_not(eq));
    }
    solver_->add_labelled(path_label_, c);
    ++num_simple_path_;
}

// The predicate at step t has a label of its own (its truth value is read
// through it), and its link ties step t + 1 to the abstract copies of step t.
void KInductionProver::add_pred_at(const Term_ *p, int t)
{
    const Term_ *pt = unroller_->at_time(p, t);
    const Term_ *l = solver_->new_var();
    pred_labels_[pt] = l;
    solver_->add(model_->make_eq(pt, l));
    const Term_ *n = model_->next(p);
    solver_->add(unroller_->at_time(model_->make_eq(n, abstractor_->abstract(n)), t));
}

void KInductionProver::add_new_predicates(const std::vector<const Term_ *> &ps)
{
    for (const Term_ *p : ps) {
        predicates_.push_back(p);
        if (opts_->verbosity >= 5) {
            std::cerr << "[add_new_predicates:1] new predicate: " << model_->term_manager()->to_shallow_str_literal(p)
                      << "\n";
        }
        for (int t = 0; t <= k_; ++t) add_pred_at(p, t);
    }
    // The simple-path constraints compared abstract states of the coarser
    // abstraction: off for good, added again where needed.
    solver_->add(model_->term_manager()->make_not(path_label_));
    path_label_ = solver_->new_var();
    path_pairs_.clear();
}

bool KInductionProver::refine_abstraction()
{
    if (!abstraction_) return false;
    double t0 = get_cpu_time_sec();
    ++num_refinements_;
    Witness trace;
    for (int t = 0; t <= k_; ++t) {
        Cube c;
        for (const Term_ *p : predicates_) {
            lbool v = solver_->model_value(pred_labels_[unroller_->at_time(p, t)]);
            if (v != l_Undef) c.push_back(TheoryLit(p, v == l_False));
        }
        trace.push_back(c);
    }
    bool spurious;
    try {
        spurious = refiner_->refine(trace);
    } catch (...) {
        refinement_time_ += get_cpu_time_sec() - t0;
        throw;
    }
    if (spurious) add_new_predicates(refiner_->get_new_predicates());
    refinement_time_ += get_cpu_time_sec() - t0;
    return spurious;
}

// The base case of each depth is an exact bounded check: it decides
// every counterexample of that length. The inductive step, a query from
// arbitrary states, can be far harder (a non-linear one may never end), so
// it runs under the time limit of kind.step_time_limit: a step query
// stopped there only leaves the property unproved at this depth, and the
// base case of the next depth comes next. The property is declared
// k-inductive only on an unsatisfiable step, after unsatisfiable base
// cases at every depth up to k.
//
// With kind.use_abstraction (a model that is not purely Boolean) the
// unrolling uses the implicit abstraction of the transition relation, an
// over-approximation: an unsatisfiable step case still proves the
// property, and a satisfiable base case is only a counterexample once the
// concrete unrolling realises it; otherwise the atoms of its interpolants
// become predicates and the base case is asked again.
lbool KInductionProver::prove(int prop_idx)
{
    bool abstraction = opts_->kind.use_abstraction && !model_->is_boolean_model();
    try {
        return run(prop_idx, abstraction);
    } catch (Prover::error &e) {
        // A refinement that cannot be made (no interpolants over non-linear
        // arithmetic, no new predicate) leaves the concrete search.
        if (!abstraction || e.code() != -5) throw;
        if (opts_->verbosity >= 3) std::cerr << "k-induction: " << e.what() << "; searching without abstraction\n";
        ++num_fallbacks_;
        return run(prop_idx, false);
    }
}

lbool KInductionProver::run(int prop_idx, bool abstraction)
{
    const Property &p = invariant_property(model_, prop_idx, "K-induction engine");
    TermManager *tm = model_->term_manager();
    // Over the abstraction the IC3 solver role, else the plain-check one.
    solver_.reset(new IC3TruxSolver(
        tm, 1000, &opts_->parvendopts(abstraction ? OptionsManager::IC3SOLVER : OptionsManager::SOLVER).config));
    unroller_.reset(new Unroller(model_));
    init_label_ = solver_->new_var();
    path_label_ = solver_->new_var();
    solver_->add_labelled(init_label_, unroller_->at_time(model_->init(), 0));
    have_cex_ = false;
    num_step_timeouts_ = 0;
    k_ = 0;
    trans_ = model_->trans();
    abstraction_ = abstraction;
    predicates_.clear();
    pred_labels_.clear();
    path_pairs_.clear();
    refiner_.reset();
    abstractor_.reset();
    if (abstraction_) {
        abstractor_.reset(new SmtAbstractor(model_, true));
        refiner_.reset(IC3SolverFactory::get(opts_)->new_absrefiner(abstractor_.get(), opts_));
        if (!refiner_) throw Prover::error("the solver factory offers no abstraction refiner");
        refiner_->abstract_bool_vars = true;
        refiner_->initialize(p.formula);
        trans_ = abstractor_->abstract(trans_);
        add_new_predicates(refiner_->get_initial_predicates());
    }
    const int bound = opts_->bmc.max_k;
    const double step_limit = opts_->kind.step_time_limit / 1000.0;
    for (int c = 0;; ++c) {
        int k = k_ = c;
        const Term_ *g = solver_->new_var();
        solver_->add(tm->make_iff(g, unroller_->at_time(tm->make_not(p.formula), k)));
        std::vector<TheoryLit> as;
        lbool r;
        for (;;) {
            as = {TheoryLit(path_label_, false), TheoryLit(g, false), TheoryLit(init_label_, false)};
            solver_->set_time_limit(0);
            double t0 = get_cpu_time_sec();
            r = solver_->solve(as);
            solve_init_time_ += get_cpu_time_sec() - t0;
            if (r != l_True || !refine_abstraction()) break;
        }
        // Without a decided base case no later depth can be trusted.
        if (r == l_Undef) {
            if (opts_->verbosity >= 3) std::cerr << "k-induction: the base case at " << k << " is undecided\n";
            return l_Undef;
        }
        if (r == l_True) {
            have_cex_ = true;
            return l_False;
        }
        as.back() = TheoryLit(init_label_, true);
        solver_->set_time_limit(step_limit);
        for (;;) {
            double t0 = get_cpu_time_sec();
            r = solver_->solve(as);
            solve_step_time_ += get_cpu_time_sec() - t0;
            if (r == l_False) return l_True;
            if (r == l_Undef) {
                // Not known to be k-inductive: on to the next depth.
                ++num_step_timeouts_;
                if (opts_->verbosity >= 3) {
                    std::cerr << "k-induction: the step case at " << k
                              << (solver_->last_check_timed_out() ? " ran out of time\n" : " is undecided\n");
                }
                break;
            }
            if (k < 1) break;
            // Each pair is constrained once: with abstraction two steps of
            // equal predicates may stay equal while their concrete states
            // differ, and asking again would only enumerate those states.
            bool added = false;
            for (int i = 0; i < k; ++i) {
                for (int j = i + 1; j <= k; ++j) {
                    uint64_t key = (static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(j);
                    if (!path_pairs_.count(key) && states_are_equal(i, j)) {
                        path_pairs_.insert(key);
                        add_simple_path_constraint(i, j);
                        added = true;
                    }
                }
            }
            if (!added) break;
        }
        if (opts_->verbosity >= 3) std::cerr << "k-induction: " << k << "\n";
        solver_->add(tm->make_not(g));
        solver_->add(unroller_->at_time(trans_, k));
        // The predicates of the next step.
        for (const Term_ *q : predicates_) add_pred_at(q, k + 1);
        if (search_bound_cb_ && !(*search_bound_cb_)(c)) return l_Undef;
        if (bound > 0 && c + 1 > bound) return l_Undef;
    }
}

int KInductionProver::counterexample(Witness &trace)
{
    trace.clear();
    if (!have_cex_) return -2;
    if (abstraction_) return refiner_->get_counterexample_trace(trace);
    for (int t = 0; t <= k_; ++t) trace.push_back(model_step_values(model_, *unroller_, *solver_, t, t < k_));
    return -1;
}

bool KInductionProver::invariant(Witness &) { return false; }

void KInductionProver::get_stats(Stats &out) const
{
    add_stat(out, "k", static_cast<unsigned long>(k_ < 0 ? 0 : k_));
    add_stat(out, "num_simple_path_constraints", num_simple_path_);
    add_stat(out, "num_step_timeouts", num_step_timeouts_);
    if (abstraction_) {
        add_stat(out, "num_refinements", num_refinements_);
        add_stat(out, "num_predicates", static_cast<unsigned long>(predicates_.size()));
    }
    add_stat(out, "solve_init_time", solve_init_time_);
    add_stat(out, "solve_step_time", solve_step_time_);
    if (abstraction_) add_stat(out, "refinement_time", refinement_time_);
    if (num_fallbacks_) add_stat(out, "num_concrete_fallbacks", num_fallbacks_);
}

} // namespace trux::ic3
