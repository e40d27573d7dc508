// Bounded model checking over the model's unrolling: invariant
// counterexamples, lassos (with k-zeno conditions and diverging variables)
// and k-liveness.
#include "ic3smt/bmc.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>
#include <cstdio>

namespace trux::ic3 {

Cube model_step_values(ModelManager *model, Unroller &u, IC3LabelledSolver &solver, int step, bool inputs)
{
    TermManager *tm = model->term_manager();
    Cube out;
    auto add = [&](const Term_ *v) {
        const Term_ *val = solver.value(u.at_time(v, step));
        if (!val) return;
        out.push_back(term_to_lit(tm, model->make_eq(v, val)));
    };
    for (const Term_ *v : model->statevars()) add(v);
    if (inputs) {
        for (const Term_ *v : model->inputs()) add(v);
    }
    return out;
}

TraceFunctionTerms::TraceFunctionTerms(ModelManager *model)
{
    std::vector<const Term_ *> a;
    model->get_init_uninterpreted_functions(a);
    model->get_trans_uninterpreted_functions(trans, false);
    auto by_id = [](const Term_ *x, const Term_ *y) { return x->id < y->id; };
    for (const Term_ *t : a) {
        if (!std::binary_search(trans.begin(), trans.end(), t, by_id)) init_only.push_back(t);
    }
}

namespace {
// The application t at step with every argument replaced by its value
// (applications among the arguments rebuilt the same way).
const Term_ *eval_in_model(TermManager *tm, Unroller &u, IC3LabelledSolver &solver, const Term_ *t, int step)
{
    if (!tm->is_uninterpreted_function(t->symbol)) return solver.value(u.at_time(t, step));
    std::vector<const Term_ *> args;
    for (uint64_t i = 0; i < t->arity(); ++i) {
        const Term_ *a = eval_in_model(tm, u, solver, t->children[i], step);
        if (!a) return nullptr;
        args.push_back(a);
    }
    return tm->make_term(t->symbol, args);
}
} // namespace

void add_function_values(ModelManager *model, Unroller &u, IC3LabelledSolver &solver, const std::vector<const Term_ *> &terms,
                         int step, bool evaluate, Cube &out)
{
    TermManager *tm = model->term_manager();
    for (const Term_ *t : terms) {
        const Term_ *tt = u.at_time(t, step);
        const Term_ *val = tt ? solver.value(tt) : nullptr;
        if (!val) continue;
        const Term_ *app = evaluate ? eval_in_model(tm, u, solver, t, step) : t;
        if (!app) continue;
        out.push_back(term_to_lit(tm, model->make_eq(app, val)));
    }
}

namespace {
// The predicates of a diverging variable, by term id.
std::vector<const Term_ *> sorted_diverging_preds(ModelManager *model, const Term_ *x)
{
    std::vector<const Term_ *> qs;
    for (const Term_ *q : model->diverging_var_predicates().find(x)->second) qs.push_back(q);
    sortimpl::sort(qs.data(), qs.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    return qs;
}
} // namespace

// --- BMC -----------------------------------------------------------------------------------------

BmcProver::BmcProver(Logger *logger, ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), logger_(logger), num_statevars_(model->statevars().size()), max_k_(opts->bmc.max_k),
      clock_start_(get_cpu_time_sec())
{
}

BmcProver::~BmcProver() { clear(); }

void BmcProver::clear()
{
    solver_.reset();
    unroller_.reset();
    live_mode_ = LIVE_OFF;
    reached_k_ = -1;
    prop_ = trans_ = nullptr;
    assumptions_.clear();
    live_reached_k_ = -1;
    solve_time_ = prove_time_ = 0;
    clock_start_ = get_cpu_time_sec();
    excluded_vars_.clear();
    time_guard_ = nullptr;
    have_cex_ = false;
}

double BmcProver::clock() const { return prove_time_ + (get_cpu_time_sec() - clock_start_); }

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
        IC3LabelledSolver check(tm);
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
    IC3LabelledSolver check(tm);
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
const Term_ *BmcProver::timed_eq(const Term_ *v, int k) { return make_equal(v, unroller_->at_time(v, k)); }

const Term_ *BmcProver::make_equal(const Term_ *a, const Term_ *b) const { return model_->make_eq(a, b); }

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
    if (mode == LIVE_KLIVE) {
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
    // The solver of the plain-check role as the solver factory makes it,
    // with its models on. On a non-linear model the solver keeps the
    // arithmetic simplifications (bit 16 of preprocessor.simplification),
    // which every role switches off: they bring products into the normal
    // form the non-linear solver works on, and without them the k-zeno
    // falsification queries of non-linear hybrid models do not end (the
    // e2e runs hybrid_fast_clock and hybrid_frozen_rate: over 300 s
    // without, 7 s and 8 s with).
    Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
    config.model_generation = true;
    if (model_->features() & FEAT_NONLINEAR) config.preprocessor.simplification |= 16;
    solver_.reset(new IC3LabelledSolver(tm, 1000, &config));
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
    assumptions_.assign(1, tlit_Undef);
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
    sortimpl::sort(diverging_vars_.data(), diverging_vars_.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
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
    if (ic3_verbosity(logger_) >= 5) ic3log(logger_, 5) << "[step:1] [BmcProver::step] begining at reached_k = " << k << endlog;
    assumptions_.clear();
    const Term_ *v = nullptr;
    const bool incremental = opts_->bmc.incremental;
    if (incremental) {
        // The observation of time k, asserted once; observations that no
        // path of the model satisfies leave nothing to violate.
        auto &steps = model_->step_constraints();
        auto it = steps.find(k);
        if (it == steps.end()) {
            if (ic3_verbosity(logger_) >= 5) ic3log(logger_, 5) << "[step:2] [BmcProver::step] no new step_constraint injected" << endlog;
        } else if (it->second) {
            const Term_ *c = it->second;
            it->second = nullptr;
            solver_->add(unroller_->at_time(c, k));
            if (ic3_verbosity(logger_) >= 5) {
                ic3log(logger_, 5) << "[step:3] [BmcProver::step] adding new step_constraint (at time " << k << "): " << outterm{tm, c} << endlog;
            }
            const lbool r = solver_->solve({});
            if (r == l_Undef) throw Prover::error("BMC: the SMT solver answered unknown", -4);
            if (r == l_False) {
                if (ic3_verbosity(logger_) >= 5) {
                    ic3log(logger_, 5) << "[step:4] [BmcProver::step] early termination: init + step_constraints is already UNSAT" << endlog;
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
        const Term_ *ending = tm->make_or(tm->make_not(v), tm->make_not(unroller_->at_time(prop_, k)));
        solver_->add(ending);
        if (ic3_verbosity(logger_) >= 5) ic3log(logger_, 5) << "[step:5] [BmcProver::step] push ending formula: " << outterm{tm, ending} << endlog;
        assumptions_.push_back(TheoryLit(v, false));
    }
    double t0 = get_cpu_time_sec();
    // Bounds before the last observation are not asked: the caller wants
    // the violations that its observations allow.
    const bool skip = incremental && k < min_k_;
    if (skip && ic3_verbosity(logger_) >= 5) {
        ic3log(logger_, 5) << "[step:6] [BmcProver::step] skipped the SMT solving because reached_k (" << k
                  << ") is smaller than min_k (" << min_k_ << ")." << endlog;
    }
    lbool r = skip ? l_False : solver_->solve(assumptions_);
    if (r == l_Undef) {
        solve_time_ += get_cpu_time_sec() - t0;
        throw Prover::error("BMC: the SMT solver answered unknown", -4);
    }
    if (ic3_verbosity(logger_) >= 3) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", clock());
        ic3log(logger_, 3) << k << ": " << buf << endlog;
    }
    if (r == l_True && live_mode_ != LIVE_KLIVE) {
        have_cex_ = true;
        if (incremental) {
            // The trace is read now: the bound is then backed off, so that
            // the next proof asks it again under the observations added
            // meanwhile, and a trace read after that would stop one state
            // short of the violation.
            cex_.clear();
            cex_loop_ = read_trace(cex_, k);
            if (live_mode_ == LIVE_OFF) solver_->add(tm->make_not(v));
            if (ic3_verbosity(logger_) >= 5) {
                ic3log(logger_, 5) << "[step:7] [BmcProver::step] on SAT, backing off reached_k from " << k << endlog;
            }
            --reached_k_;
        }
        solve_time_ += get_cpu_time_sec() - t0;
        return l_False;
    }
    if (r == l_True) prop_ = extend_k_liveness();
    if (live_mode_ == LIVE_OFF) solver_->add(tm->make_not(v));
    solver_->add(unroller_->at_time(trans_, k));
    if (ic3_verbosity(logger_) >= 5) ic3log(logger_, 5) << "[step:8] [BmcProver::step] on UNSAT, unrolling transition relation at " << k << endlog;
    if (live_mode_ == LIVE_LASSO) step_liveness();
    solve_time_ += get_cpu_time_sec() - t0;
    return l_Undef;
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
        } else if (ic3_verbosity(logger_) >= 5) {
            ic3log(logger_, 5) << "[prove:1] [BmcProver::prove] skip an initialize()" << endlog;
        }
        if (opts_->bmc.incremental) {
            // Observations of steps already passed are asserted at once.
            for (auto &e : model_->step_constraints()) {
                if (!e.second || e.first > reached_k_) continue;
                solver_->add(unroller_->at_time(e.second, e.first));
                if (ic3_verbosity(logger_) >= 5) {
                    ic3log(logger_, 5) << "[prove:4] [prove_incremental] add new obsevation (at time " << e.first
                              << "): " << outterm{model_->term_manager(), e.second} << endlog;
                }
                e.second = nullptr;
            }
            min_k_ = model_->max_step();
        }
        have_cex_ = false;
        cex_.clear();
        if (ic3_verbosity(logger_) >= 5) {
            static const char *lines[] = {"[prove:2] [BmcProver::prove] live mode = LIVE_OFF",
                                          "[prove:2] [BmcProver::prove] live mode = LIVE_LASSO",
                                          "[prove:2] [BmcProver::prove] live mode = LIVE_KLIVE"};
            ic3log(logger_, 5) << lines[live_mode_] << endlog;
            ic3log(logger_, 5) << "[prove:3] [BmcProver::prove] use_kzeno() = " << (use_kzeno() ? "true" : "false")
                             << endlog;
        }
        for (int c = reached_k_;;) {
            if (opts_->bmc.max_k > 0 && max_k_ <= c) break;
            r = step();
            if (r != l_Undef) break;
            // The callback is told the bound reached; its answer is not a stop.
            if (search_bound_cb_) (*search_bound_cb_)(reached_k_);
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

int BmcProver::get_counterexample_trace(Witness &trace)
{
    if (!have_cex_ || !solver_) return -2;
    if (!cex_.empty()) {
        trace.insert(trace.end(), cex_.begin(), cex_.end());
        return cex_loop_;
    }
    // The values of exp, sin and pi at the points of the trace may have no
    // exact model (x' = exp(-x) from x = 1): the trace is refused rather
    // than given with made-up values.
    try {
        return read_trace(trace, reached_k_);
    } catch (Exception &e) {
        if (!is_transcendental_model_refusal(e)) throw;
        trace.clear();
        return -2;
    }
}

int BmcProver::read_trace(Witness &trace, int k)
{
    if (k < 0) return -1;
    TermManager *tm = model_->term_manager();
    TraceFunctionTerms funs(model_);
    int loop = -1;
    for (int u = 0; u <= k; ++u) {
        if (live_mode_ == LIVE_LASSO && loop < 0 && solver_->model_value(loop_selectors_[u]) == l_True) loop = u;
        if (u < k || loop < 0) {
            trace.push_back(model_step_values(model_, *unroller_, *solver_, u, u < k));
        } else {
            // The last state of a lasso: it must repeat the loop state in
            // the variables the search compared (the library's monitor
            // variables, such as the k-zeno save and freeze flags, need not
            // repeat); a variable that does not stops the trace there.
            trace.emplace_back();
            hsh::HashSet<const Term_ *> compared;
            for (const Term_ *v : loop_vars_) compared.insert(v);
            for (const Term_ *v : model_->statevars()) {
                const Term_ *last = solver_->value(unroller_->at_time(v, k));
                if (!last) continue;
                trace.back().push_back(term_to_lit(tm, make_equal(v, last)));
                if (!compared.count(v)) continue;
                auto it = diverging_lits_.find(v);
                if (it != diverging_lits_.end() && solver_->model_value(it->second) == l_True) continue;
                const Term_ *first = solver_->value(unroller_->at_time(v, loop));
                if (!first || first != last) return -2;
            }
        }
        if (u == 0) add_function_values(model_, *unroller_, *solver_, funs.init_only, 0, true, trace.back());
        add_function_values(model_, *unroller_, *solver_, funs.trans, u, true, trace.back());
    }
    return loop;
}

bool BmcProver::get_final_invariant(Witness &) { return false; }

void BmcProver::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (!solver_) return;
    for (size_t i = 0; i < num_statevars_ && i < model_->statevars().size(); ++i) {
        const Term_ *v = model_->statevars()[i];
        auto it = diverging_lits_.find(v);
        if (it != diverging_lits_.end() && solver_->model_value(it->second) == l_True) out.push_back(v);
    }
}

Stats BmcProver::get_stats() const
{
    Stats out;
    out.emplace_back("reached_k", std::to_string(reached_k_));
    add_stat(out, "solve_time", solve_time_);
    add_stat(out, "prove_time", prove_time_);
    if (live_reached_k_ >= 0) add_stat(out, "live_reached_k", static_cast<unsigned long>(live_reached_k_));
    return out;
}

} // namespace trux::ic3
