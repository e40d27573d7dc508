// K-zeno steps of the SMT liveness handler. The counted signal is the save
// variable of the k-zeno monitor: the property false and more time than
// the bound passed since the last counted step. The bound is the user's
// bound term b times a rational multiplier B that starts at 1 and may be
// raised (live.kzeno_increment_frequency >= 0): by a fixed amount
// (live.kzeno_increment > 0), or from the last counterexample, replayed
// concretely, when it let more time pass than B * b allows.
//
// Each bound B is installed under a fresh Boolean guard g that keeps its
// value along a path (g <-> g') and, while true, ties the monitor's bound
// copy to B * b in the current and the next state; the bad states are
// conjoined with g. Installing a new bound asserts the old guard false for
// good, which retires the old bound and the old bad states together.
//
// With a constant bound, a proof by steps of k takes as many steps as the
// counter may grow: "in the future x > 1000" over a clock-like x needs k
// near 1000, each step a deeper search. prove_time_bound settles such a
// counter in one go when the time that can pass at steps with the
// property false is bounded (see there).
#include "ic3smt/ic3smtlive.h"

#include "ic3smt/ic3log.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <algorithm>
#include <string>

namespace trux::ic3 {

namespace {

// The values a replayed step gives to its variables: v for a literal
// (v = value) or (value = v), true/false for a Boolean variable.
hsh::HashMap<const Term_ *, const Term_ *> step_values(TermManager *tm, const Cube &step)
{
    hsh::HashMap<const Term_ *, const Term_ *> values;
    for (const TheoryLit &l : step) {
        const Term_ *a = l.atom();
        if (tm->is_constant(a->symbol) && a->symbol->get_output_type() == tm->bool_type) {
            values[a] = l.negated() ? tm->false_term : tm->true_term;
        } else if (!l.negated() && a->arity() == 2 && (a->symbol == tm->iff_symbol || tm->is_equality(a->symbol))) {
            const Term_ *x = a->children[0], *y = a->children[1];
            if (tm->is_constant(x->symbol) && !tm->is_number(x->symbol)) values[x] = y;
            else if (tm->is_constant(y->symbol) && !tm->is_number(y->symbol)) values[y] = x;
        }
    }
    return values;
}

// The value of t in a step as a rational; false when it is not a numeral
// once the step's values are put in.
bool value_in(TermManager *tm, const Term_ *t, const Cube &step, QNumber *out)
{
    hsh::HashMap<const Term_ *, const Term_ *> values = step_values(tm, step);
    std::vector<bool> marks;
    const Term_ *v = tm->substitute(t, values, marks, false);
    return v && tm->is_number(v->symbol, out);
}

// The k-liveness step at which the time-bound proof is tried (earlier
// steps are cheap), how many time limits it tries and the factor between
// them (the proof costs about the same for any limit above the true one),
// the frames each of its searches may open, and the solver calls all of
// them may make. The work is counted in solver calls, not in processor
// time: a budget of time made the verdict depend on the speed of the build
// and of the machine (a sanitizer build ran out of it where the plain one
// proved the eventuality).
constexpr int kTimeBoundMinK = 4;
constexpr int kTimeBoundRounds = 3;
constexpr long kTimeBoundGrowth = 1024;
constexpr int kTimeBoundFrames = 40;
constexpr unsigned long kTimeBoundSolverCalls = 5000;

// The solver calls a prover's IC3 core has made so far.
unsigned long solver_calls(const Prover &p)
{
    const Stats stats = p.get_stats();
    for (const auto &[name, value] : stats) {
        if (name == "num_solve_calls") return std::stoul(value);
    }
    return 0;
}

// Stops a search at the end of a frame once the budget is spent (a search
// may run on past it until its frame ends). The engines only tell the
// callback the frame they completed, so it ends the search by raising an
// error, which the time-bound proof takes as a failed attempt.
class CallBudget : public Prover::SearchBoundCallback {
public:
    explicit CallBudget(unsigned long limit) : limit_(limit) {}
    // The search whose calls count from now on, after those of the
    // searches before it.
    void watch(const Prover *p) { prover_ = p; }
    void close()
    {
        if (prover_) spent_before_ += solver_calls(*prover_);
        prover_ = nullptr;
    }
    unsigned long spent() const { return spent_before_ + (prover_ ? solver_calls(*prover_) : 0); }
    bool operator()(int) const override
    {
        if (spent() >= limit_) throw Exception(out_of_budget);
        return true;
    }
    // Whether the budget is spent, or will be after another run as long as
    // the last one.
    bool passed(unsigned long run) const { return spent() + run >= limit_; }
    unsigned long limit() const { return limit_; }
    static constexpr const char *out_of_budget = "time-bound proof out of solver calls";

private:
    unsigned long limit_;
    unsigned long spent_before_ = 0;
    const Prover *prover_ = nullptr;
};

const Term_ *minus(TermManager *tm, const Term_ *a, const Term_ *b)
{
    return tm->make_plus(a, tm->make_times(tm->make_number(-1), b));
}

} // namespace

// A bound on the counter K of the k-zeno monitor from a bound on time.
// Let T be the time, T0 its initial value (the same in every initial
// state, or nothing is tried), C the saved time of the last counted step
// and B the bound (b > 0 its value), s the signal (the property false). A counted step needs s and T > C + B, and
// saves C := T' >= T. If every state with s has T - T0 <= M, the counted
// steps are more than b apart in time within [T0, T0 + M], so K stays
// below M / b + 2. The safety property
//   K <= k*  and  (s -> T - T0 <= M)  and
//   (K = 0  or  (C <= T  and  B >= b  and  b * K <= C - T0 + 2b))
// with k* = floor(M / b) + 2 is inductive relative to simple facts of
// such models, and it implies K <= k*: a separate IC3 run proves it, the
// invariant it returns is checked, and the handler ends the proof with
// it. The other conjuncts only help that run; if the reasoning above does
// not fit a model, the run fails and nothing changes. M starts from the
// time of the last counterexample times a large factor and grows by that
// factor on counterexamples that reach a state with s past T0 + M.
bool IC3SmtLiveHandler::prove_time_bound()
{
    if (time_bound_tried_ || k_ < kTimeBoundMinK) return false;
    time_bound_tried_ = true;
    // Each failure says why in the log and in the reason of an unknown
    // answer that follows.
    auto give_up = [this](std::string why) {
        time_bound_failure_ = std::move(why);
        log_time_bound_failure();
        return false;
    };
    TermManager *tm = model_->term_manager();
    const Term_ *T = model_->kzeno_time_var();
    const ModelManager::KLiveData &d = klive_data_;
    if (!T || !d.save_var || !d.counter || !d.time_copy || !d.bound || d.bound_copy) {
        return give_up("the monitor has no fixed bound");
    }
    Witness cex;
    if (host_->concrete_counterexample(cex) == -2 || cex.empty()) return give_up("no counterexample to start from");
    QNumber b, t_first(0), t_last(0);
    if (!tm->is_number(d.bound->symbol, &b) && !value_in(tm, d.bound, cex.back(), &b)) {
        return give_up("the bound has no value");
    }
    if (!(QNumber(0) < b)) return give_up("the bound is not positive");
    if (!value_in(tm, T, cex.front(), &t_first) || !value_in(tm, T, cex.back(), &t_last)) {
        return give_up("the time has no value in the counterexample");
    }
    QNumber M = t_last - t_first;
    if (M < b) M = b;
    M = M * QNumber(kTimeBoundGrowth);

    // The initial time must be the same in every initial state.
    const Term_ *T0 = tm->make_number(t_first);
    try {
        Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
        Environment env(&config, tm, false);
        Unroller u(model_);
        env.assert_formula(u.at_time(model_->init(), 0));
        env.assert_formula(u.at_time(tm->make_not(tm->make_equal(T, T0)), 0));
        if (env.check() != 0) return give_up("the initial time is not the same in every initial state");
    } catch (Exception &e) {
        return give_up(e.what());
    }

    const Term_ *signal = tm->make_not(model_->properties().at(prop_idx_).formula);
    const Term_ *K = d.counter, *C = d.time_copy, *B = d.bound;
    const Term_ *elapsed = minus(tm, T, T0);
    CallBudget budget(kTimeBoundSolverCalls);
    unsigned long last_round = 0;
    for (int round = 0; round < kTimeBoundRounds && !budget.passed(last_round); ++round) {
        const unsigned long round_start = budget.spent();
        const QNumber kstar = (M / b).floor() + QNumber(2);
        // The terms are made one statement at a time: the order in which a
        // call's arguments are evaluated is the compiler's, and the order in
        // which terms are made decides their ids, hence the search below.
        const Term_ *bn = tm->make_number(b);
        const Term_ *two_b = tm->make_number(b + b);
        const Term_ *since_t0 = minus(tm, C, T0);
        const Term_ *spacing_limit = tm->make_plus(since_t0, two_b);
        const Term_ *spacing = tm->make_leq(tm->make_times(bn, K), spacing_limit);
        const Term_ *b_le_B = tm->make_leq(bn, B);
        const Term_ *C_le_T = tm->make_leq(C, T);
        const Term_ *counted = tm->make_and(tm->make_and(C_le_T, b_le_B), spacing);
        const Term_ *goal = tm->make_leq(K, tm->make_number(kstar));
        const Term_ *K_zero = tm->make_equal(K, tm->make_number(0));
        const Term_ *first_or_counted = tm->make_or(K_zero, counted);
        const Term_ *in_time = tm->make_leq(elapsed, tm->make_number(M));
        const Term_ *signal_in_time = tm->make_or(tm->make_not(signal), in_time);
        const Term_ *S = tm->make_and(tm->make_and(goal, signal_in_time), first_or_counted);
        TransitionSystem ts(model_);
        ts.remove_properties();
        ts.remove_kzeno_bounds();
        ts.kzeno_time_var = nullptr;
        ts.add_property(S, Property::INVARIANT);
        ModelManager sub(tm);
        OptionsManager opts(*opts_);
        opts.ic3core.max_frames = kTimeBoundFrames;
        opts.ic3core.debug_check_witness = false;
        // The side proof runs silently.
        opts.verbosity = 0;
        opts.logger = nullptr;
        lbool r = l_Undef;
        Witness w;
        try {
            sub.init(ts);
            IC3Smt prover(nullptr, &sub, &opts);
            prover.set_search_bound_callback(&budget);
            budget.watch(&prover);
            try {
                r = prover.prove(0);
            } catch (...) {
                budget.close();
                throw;
            }
            budget.close();
            if (r == l_True && !prover.get_final_invariant(w)) r = l_Undef;
            if (r == l_False && prover.get_counterexample_trace(w) == -2) r = l_Undef;
        } catch (Exception &e) {
            if (std::string(e.what()) != CallBudget::out_of_budget) return give_up(e.what());
            return give_up("out of its budget of " + std::to_string(budget.limit()) + " solver calls");
        }
        if (r == l_True) {
            // The invariant must contain the initial states, be closed
            // under the transitions and imply S (hence K <= k*).
            bool checked = false;
            try {
                checked = WitnessChecker(&sub, IC3SolverFactory::get(&opts)).check_safe(0, w);
            } catch (Exception &) {
            }
            if (!checked) return give_up("its invariant did not check");
            time_bound_clauses_ = w;
            time_bound_clauses_.push_back({term_to_lit(tm, goal)});
            time_bound_proved_ = true;
            int kv = 0;
            if (kstar.get_int(&kv)) k_ = kv;
            if (opts_->verbosity >= 2) {
                ic3log(opts_, 2) << "k-zeno time-bound proof: the counter stays within " << kstar.to_str() << " ("
                                 << budget.spent() << " solver calls)" << endlog;
            }
            return true;
        }
        if (r != l_False || w.empty()) return give_up("its search gave no answer");
        // Go on only when the time limit is what the counterexample broke.
        QNumber u0(0), u1(0);
        bool grows = value_in(tm, T, w.front(), &u0) && value_in(tm, T, w.back(), &u1);
        const QNumber seen = u1 - u0;
        if (grows) grows = M < seen;
        if (!grows) return give_up("a counterexample within its time limit");
        M = seen * QNumber(kTimeBoundGrowth);
        last_round = budget.spent() - round_start;
    }
    return give_up("out of its budget of " + std::to_string(budget.limit()) + " solver calls");
}

void IC3SmtLiveHandler::log_time_bound_failure() const
{
    if (opts_->verbosity >= 1) ic3log(opts_, 2) << "k-zeno time-bound proof failed: " << time_bound_failure_ << endlog;
}

bool IC3SmtLiveHandler::invariant(Witness &clauses) const
{
    if (!time_bound_proved_) return false;
    clauses = time_bound_clauses_;
    return true;
}

const Term_ *IC3SmtLiveHandler::increment_kzeno()
{
    TermManager *tm = model_->term_manager();
    const long f = opts_->live.kzeno_increment_frequency;
    const long d = opts_->live.kzeno_increment;
    if (kzeno_first_) {
        kzeno_first_ = false;
        kzeno_mult_ = QNumber(1);
        live_prop_ = tm->make_not(klive_data_.save_var);
        if (f < 0) return increment_klive();
    } else {
        if (f < 0) return increment_klive();
        if (f > 0) {
            const int c = kzeno_count_++;
            if (c != f) return increment_klive();
        }
        kzeno_count_ = 0;
        if (d > 0) {
            kzeno_mult_ = kzeno_mult_ + QNumber(d);
        } else {
            QNumber x(0), y(0);
            if (!check_time_bound_violation(x, y)) return increment_klive();
            const QNumber least(-d);
            if (x < y * least) {
                kzeno_mult_ = least;
            } else if (y == QNumber(0)) {
                // A bound of value 0 (the bound term 0, or a bound copy with
                // no numeral value) has no quotient: grow the multiplier by
                // one instead of dividing by zero.
                kzeno_mult_ = kzeno_mult_ + QNumber(1);
            } else {
                kzeno_mult_ = (x / y).floor() + QNumber(1);
            }
        }
    }
    // Install the bound constraint of the current multiplier.
    const Term_ *g = model_->new_state_var("sv");
    const Term_ *gn = getnext(g);
    if (kzeno_guard_) host_->add_formula(tm->make_not(kzeno_guard_));
    kzeno_guard_ = g;
    const Term_ *fixed = tm->make_equal(klive_data_.bound_copy, tm->make_times(tm->make_number(kzeno_mult_), klive_data_.bound));
    std::vector<const Term_ *> formulas{
        tm->make_iff(g, gn),
        tm->make_or(tm->make_not(g), tm->make_and(fixed, getnext(fixed))),
    };
    add_to_trans(formulas);
    return increment_klive();
}

bool IC3SmtLiveHandler::check_time_bound_violation(QNumber &x, QNumber &y)
{
    TermManager *tm = model_->term_manager();
    kzeno_cex_.clear();
    if (host_->concrete_counterexample(kzeno_cex_) == -2 || kzeno_cex_.empty()) return false;
    const Cube &last = kzeno_cex_.back();
    // The bound's value: the bound term itself when it is a numeral, else
    // the value of its copy in the last step (B * b there), rescaled by B
    // once the check is made.
    QNumber b(0);
    bool rescale = false;
    if (!tm->is_number(klive_data_.bound->symbol, &b)) {
        rescale = true;
        b = QNumber(0);
        if (klive_data_.bound_copy) {
            for (const TheoryLit &l : last) {
                const Term_ *a = l.atom();
                if (l.negated() || a->arity() != 2 || !tm->is_equality(a->symbol)) continue;
                const Term_ *other = a->children[0] == klive_data_.bound_copy   ? a->children[1]
                                     : a->children[1] == klive_data_.bound_copy ? a->children[0]
                                                                                : nullptr;
                if (!other) continue;
                if (!tm->is_number(other->symbol, &b)) b = QNumber(0);
                break;
            }
        }
    }
    // The reference step: after the latest step, before the last one, in
    // which the mark-set flag is false (the first step when there is none).
    size_t ref = 0;
    for (size_t i = kzeno_cex_.size() - 1; i-- > 0;) {
        QNumber dummy;
        hsh::HashMap<const Term_ *, const Term_ *> values = step_values(tm, kzeno_cex_[i]);
        auto it = klive_data_.time_set ? values.find(klive_data_.time_set) : values.end();
        if (it != values.end() && it->second == tm->false_term) {
            ref = i + 1;
            break;
        }
    }
    const Term_ *T = model_->kzeno_time_var();
    QNumber t0(0), t1(0);
    if (!value_in(tm, T, kzeno_cex_[ref], &t0)) t0 = QNumber(0);
    if (!value_in(tm, T, last, &t1)) t1 = QNumber(0);
    x = t1;
    y = b;
    const bool violated = y < t1 - t0;
    if (violated && rescale) y = y / kzeno_mult_;
    return violated;
}

} // namespace trux::ic3
