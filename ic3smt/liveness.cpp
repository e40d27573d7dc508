// Liveness to safety: the encoder with its ranking and k-liveness layers,
// and the refiner of abstract lassos (BMC confirmation, prefix
// interpolation, ranking relations, k-liveness bound).
#include "ic3smt/liveness.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/bmc.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/predrefminimizer.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/qnumber.h"
#include "base/Sort.h"

#include <algorithm>
#include <sstream>

namespace trux::ic3 {

namespace {
// Ids give an order that does not depend on pointer values, so the lists built with it do not vary
// with where terms were allocated.
bool by_id(const Term_ *a, const Term_ *b) { return a->id < b->id; }

// Hash sets are walked in no useful order; sorting here keeps the order of conjuncts, tracked
// predicates and reported predicates tied to term ids alone.
template <class Set>
std::vector<const Term_ *> sorted(const Set &s)
{
    std::vector<const Term_ *> v;
    for (const Term_ *t : s) v.push_back(t);
    sortimpl::sort(v.data(), v.size(), by_id);
    return v;
}

// A term list as log lines print it.
std::string terms_str(const TermManager *tm, const std::vector<const Term_ *> &ts)
{
    std::ostringstream out;
    out << outtermlist{tm, &ts};
    return out.str();
}

std::string cube_str(TermManager *tm, const Cube &c)
{
    std::vector<const Term_ *> ts;
    for (const TheoryLit &l : c) ts.push_back(lit_to_term(tm, l));
    return terms_str(tm, ts);
}

// The next minimal decrease: min(d, |c|) over the distinct non-zero
// numerals c of t, times 1/10. The minimum is built from if-then-else terms
// that the term manager evaluates on numerals; a numeral of another sort
// (a bit-vector, say) makes the comparison throw.
const Term_ *update_delta(TermManager *tm, const Term_ *d, const Term_ *t)
{
    std::vector<const Term_ *> stack{t};
    std::vector<const Term_ *> numerals;
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *s = stack.back();
        stack.pop_back();
        // Terms are shared graphs, so each subterm is expanded once; without this set a deeply
        // shared formula could be walked exponentially often.
        if (!seen.insert(s).second) continue;
        QNumber v;
        if (tm->is_number(s->symbol, &v)) {
            // Zero is left out because it would make the minimum zero, and a decrease by zero
            // ranks nothing.
            if (v != QNumber(0)) numerals.push_back(s);
            continue;
        }
        for (uint64_t i = 0; i < s->arity(); ++i) stack.push_back(s->children[i]);
    }
    const Term_ *zero = tm->make_number(0);
    const Term_ *minus_one = tm->make_number(-1);
    for (const Term_ *c : numerals) {
        const Term_ *nonneg = tm->make_leq(zero, c);
        const Term_ *a = tm->make_term_ite(nonneg, c, tm->make_times(minus_one, c));
        const Term_ *smaller = tm->make_leq(d, a);
        d = tm->make_term_ite(smaller, d, a);
    }
    // The factor applies even when t has no numerals. With d = 1 and numerals 5 and -1/2 the
    // minimum is 1/2 and the result 1/20; with no numerals at all it is 1/10.
    return tm->make_times(d, tm->make_number(QNumber(1, 10)));
}
} // namespace

int PredExtractor::visit(const Term_ *t, bool preorder)
{
    if (!preorder) return DESCEND;
    const Symbol *s = t->symbol;
    // Non-Boolean terms are descended into as well, so an atom inside an arithmetic term, such as
    // the condition of an if-then-else, is still found.
    if (s->get_output_type() != tm_->bool_type) return DESCEND;
    if (s == tm_->true_symbol || s == tm_->false_symbol || s == tm_->and_symbol || s == tm_->or_symbol ||
        s == tm_->not_symbol || s == tm_->iff_symbol) {
        return DESCEND;
    }
    // The walk also goes on below a collected atom, so atoms nested in its arguments are reported
    // in addition to it.
    if (t->arity() > 0 || (include_bool_vars_ && tm_->is_constant(s))) {
        if (out_) out_->insert(t);
        else list_->push_back(t);
    }
    return DESCEND;
}

// The set is added to, not cleared: refine_prefix gathers the atoms of several interpolants in one
// set, while encode clears its working set first.
void get_predicates(TermManager *tm, const Term_ *formula, hsh::HashSet<const Term_ *> &out, bool include_bool_vars)
{
    PredExtractor cb(tm, &out, include_bool_vars);
    TermVisitor<PredExtractor> v(&cb);
    v.visit(formula, true);
}

// --- encoder ------------------------------------------------------------------------------------

LiveEncoder::LiveEncoder(Logger *logger, ModelManager *model, OptionsManager *opts, const Term_ *prop,
                         bool abstract_bool_vars)
    : logger_(logger), model_(model), opts_(opts), live_prop_(prop), abstract_bool_vars_(abstract_bool_vars),
      statevars_(model->statevars()), use_ranking_(opts->live.l2s_use_ranking), use_klive_(opts->live.l2s_use_klive)
{
    // Three calls in a row divide by ten each time, so the start value 1 becomes at most 1/1000.
    // An exception turns ranking off instead of failing the encoder. LiveRefiner copies the
    // resulting flag in its constructor, so it follows this decision rather than the option.
    try {
        const Term_ *d = tm()->make_number(1);
        d = update_delta(tm(), d, prop);
        d = update_delta(tm(), d, model->init());
        rank_delta_ = update_delta(tm(), d, model->trans());
    } catch (Exception &e) {
        if (ic3_verbosity(logger_) >= 2) {
            ic3log(logger_, 2) << "[LiveEncoder:1] ranking function synthesis disabled (error: " << e.what() << ")" << endlog;
        }
        use_ranking_ = false;
        rank_delta_ = nullptr;
    }
}

TermManager *LiveEncoder::tm() const { return model_->term_manager(); }

const Term_ *LiveEncoder::eq(const Term_ *a, const Term_ *b) { return model_->make_eq(a, b); }

// Only the stored numeral changes. Formulas already built keep their old bound, and encode() puts
// the new one into the ranking condition and the predicate set.
void LiveEncoder::set_klive_counter(uint64_t k) { klive_bound_ = tm()->make_number(static_cast<int>(k)); }

void LiveEncoder::encode_kliveness()
{
    klive_counter_ = model_->new_state_var(tm()->int_type, ".klive.counter");
    const Term_ *cn = model_->next(klive_counter_);
    klive_bound_ = tm()->make_number(1);
    klive_init_ = tm()->make_equal(klive_counter_, tm()->make_number(0));
    // Two implications written as disjunctions: the counter grows by one on leaving a state where
    // fair_var_ holds and is unchanged otherwise. With fair_var_ true, false, true in states 0 to
    // 2, the counter reads 0, 1, 1, 2 in states 0 to 3.
    klive_trans_ = tm()->make_and(
        tm()->make_or(tm()->make_not(fair_var_), tm()->make_equal(cn, tm()->make_plus(klive_counter_, tm()->make_number(1)))),
        tm()->make_or(fair_var_, tm()->make_equal(cn, klive_counter_)));
}

// The loop start is remembered as the values of the tracked predicates
// (frozen copies chosen at the start); seen: a state with those values has
// been passed; triggered: P was false since then; bad: the values are met
// again after triggering. Flags of a later encoding imply the earlier ones.
void LiveEncoder::encode_l2s(const hsh::HashSet<const Term_ *> &preds)
{
    const Term_ *seen = model_->new_state_var("l2s.seen");
    const Term_ *triggered = model_->new_state_var("l2s.triggered");
    const Term_ *bad = model_->new_state_var("l2s.bad");
    tracked_preds_ = sorted(preds);
    // When Boolean variables are not abstracted they are part of the abstract state as they are,
    // so a loop may close only if their values agree too.
    if (!abstract_bool_vars_) {
        for (const Term_ *x : statevars_) {
            if (x->symbol->get_output_type() == tm()->bool_type) tracked_preds_.push_back(x);
        }
    }
    // e says that the current state has the remembered values. With nothing to track it stays
    // true, and then the first state already counts as the loop start.
    const Term_ *e = tm()->true_term, *frozen_p = tm()->true_term;
    for (const Term_ *p : tracked_preds_) {
        auto it = pred_copy_.find(p);
        // A predicate met in an earlier encoding keeps its copy, and its freezing constraint is
        // not repeated because the earlier transition constraints remain asserted. Thus all
        // encodings compare against the same remembered values.
        if (it == pred_copy_.end()) {
            const Term_ *c = model_->new_state_var("l2s.pred");
            pred_copy_[p] = c;
            frozen_p = tm()->make_and(frozen_p, eq(c, model_->next(c)));
        }
        e = tm()->make_and(e, eq(p, pred_copy_[p]));
    }
    const Term_ *init = tm()->make_and(tm()->make_not(seen), tm()->make_and(tm()->make_not(triggered), tm()->make_not(bad)));
    const Term_ *seen_next = tm()->make_or(e, seen);
    // Using seen_next rather than seen lets the loop start itself be the state where P is false.
    // Say e holds in states 0 and 2 and fair_var_ in state 1: seen is true from state 1, triggered
    // from state 2, and bad in state 2. Bad is not latched; it needs e in the very state it
    // describes.
    const Term_ *trig_next = tm()->make_or(triggered, tm()->make_and(fair_var_, seen_next));
    const Term_ *trans = tm()->make_and(
        tm()->make_and(tm()->make_and(frozen_p, eq(model_->next(seen), seen_next)), eq(model_->next(triggered), trig_next)),
        eq(model_->next(bad), tm()->make_and(model_->next(e), trig_next)));
    // The link is stated for the initial state and for both ends of a step. A new bad state is
    // thereby also bad for the previous encoding, so loops which that one excluded cannot come
    // back. The l2s_ members must still hold the previous flags here; they are overwritten only
    // below.
    if (!first_encoding_) {
        const Term_ *link = tm()->make_and(
            tm()->make_or(tm()->make_not(seen), l2s_seen_),
            tm()->make_and(tm()->make_or(tm()->make_not(triggered), l2s_triggered_), tm()->make_or(tm()->make_not(bad), l2s_bad_)));
        init = tm()->make_and(init, link);
        trans = tm()->make_and(trans, tm()->make_and(link, model_->next(link)));
    }
    l2s_init_ = init;
    l2s_trans_ = trans;
    l2s_bad_ = bad;
    l2s_triggered_ = triggered;
    l2s_seen_ = seen;
}

void LiveEncoder::encode(const hsh::HashSet<const Term_ *> &preds, const std::vector<RankRel> &rels)
{
    if (first_encoding_) {
        fair_var_ = model_->new_state_var("fairness");
        // statevars_ was copied from the model at construction, before the auxiliary variables
        // existed, so only the system's own variables get copies. init_copy_ is tied to the
        // initial state and then frozen; saved_copy_ takes the values of a state picked later in
        // the run.
        for (const Term_ *x : statevars_) {
            init_copy_[x] = model_->new_state_var(".l2s{0}.", x);
            saved_copy_[x] = model_->new_state_var(".l2s{hat}.", x);
        }
    }
    // This must run before the ranking layer, which reads this encoding's l2s_seen_ and l2s_bad_.
    encode_l2s(preds);
    if (!use_ranking_) {
        init_formula_ = l2s_init_;
        trans_formula_ = l2s_trans_;
        prop_formula_ = tm()->make_not(l2s_bad_);
    } else {
        ranked_var_ = model_->new_state_var("ranked");
        saved_var_ = model_->new_state_var("saved");
        // s tells whether a state has been saved. It starts false, a save needs it false and makes
        // it true, and every other step keeps it, so a run saves at most once for this s.
        const Term_ *s = model_->new_state_var("s");
        const Term_ *sn = model_->next(s);
        const Term_ *init_r = tm()->make_and(ranked_var_, tm()->make_not(s));
        for (const Term_ *x : statevars_) init_r = tm()->make_and(init_r, eq(x, init_copy_[x]));
        if (first_encoding_ && use_klive_) encode_kliveness();
        const Term_ *frozen = tm()->true_term, *keep = eq(s, sn);
        // A state may be saved only once the loop start has been seen and only where P is false,
        // so the ranking compares states with P false with each other.
        const Term_ *save = tm()->make_and(tm()->make_and(l2s_seen_, tm()->make_not(s)), tm()->make_and(sn, fair_var_));
        std::vector<const Term_ *> from, to;
        for (const Term_ *x : statevars_) {
            const Term_ *x0 = init_copy_[x], *xh = saved_copy_[x];
            if (first_encoding_) frozen = tm()->make_and(frozen, eq(x0, model_->next(x0)));
            keep = tm()->make_and(keep, eq(xh, model_->next(xh)));
            save = tm()->make_and(save, eq(model_->next(xh), x));
            from.push_back(x);
            to.push_back(model_->next(xh));
        }
        // saved_var_ is not constrained elsewhere in this encoding, so the solver chooses the step
        // that saves. The ranking argument therefore has to hold for whichever eligible state is
        // picked.
        const Term_ *save_t = tm()->make_or(tm()->make_and(keep, tm()->make_not(saved_var_)), tm()->make_and(save, saved_var_));
        // Starting from false means that with no relation and no k-liveness nothing counts as a
        // decrease. Each later disjunct is one more way to justify the step.
        const Term_ *dec = tm()->false_term;
        if (use_klive_) dec = tm()->make_leq(klive_counter_, klive_bound_);
        // The delta is lowered for every relation before any of them is encoded, so all
        // real-valued functions below use the same, smallest value. It is kept between calls and
        // goes on shrinking with each encoding that has relations.
        for (const RankRel &r : rels) {
            if (r.none()) continue;
            rank_delta_ = update_delta(tm(), update_delta(tm(), rank_delta_, r.invariant), r.function);
        }
        for (const RankRel &r : rels) {
            if (r.none()) continue;
            const Term_ *fn = model_->next(r.function);
            const Term_ *delta =
                fn->symbol->get_output_type() == tm()->real_type ? rank_delta_ : tm()->make_number(1);
            // The function is read over the next values of the saved copies, because on the saving
            // step itself only those already hold the saved state. That way a loop of a single
            // step is compared correctly.
            const Term_ *fsaved = tm()->substitute(r.function, from, to);
            // For an integer function f = x and a saved x = 5, a next value of 4 passes (4 + 1 <=
            // 5) and 5 does not (5 + 1 <= 5 is false). The invariant must hold in the next state
            // too, otherwise the relation gives no justification.
            dec = tm()->make_or(dec, tm()->make_and(model_->next(r.invariant), tm()->make_leq(tm()->make_plus(fn, delta), fsaved)));
        }
        // The check applies only when a state has been saved and P is false in the next state.
        // Once ranked_var_ is false it stays false, so one unjustified return is enough to lose it
        // for the rest of the run.
        const Term_ *rank_t = eq(model_->next(ranked_var_),
                                 tm()->make_and(ranked_var_, tm()->make_or(tm()->make_not(tm()->make_and(sn, model_->next(fair_var_))), dec)));
        init_formula_ = tm()->make_and(init_r, l2s_init_);
        trans_formula_ = tm()->make_and(frozen, tm()->make_and(save_t, tm()->make_and(rank_t, l2s_trans_)));
        // A violation needs all three at once: the abstract loop closed, P false now, and the
        // ranking lost. A loop covered by some ranking relation is therefore no counterexample.
        prop_formula_ = tm()->make_or(tm()->make_not(l2s_bad_), tm()->make_or(tm()->make_not(fair_var_), ranked_var_));
    }
    // These definitions are added once, since later encodings come on top of the first. F is
    // stated for both ends of a step so that fair_var_ equals the negation of P in every state.
    if (first_encoding_) {
        const Term_ *F = eq(fair_var_, tm()->make_not(live_prop_));
        init_formula_ = tm()->make_and(init_formula_, F);
        trans_formula_ = tm()->make_and(trans_formula_, tm()->make_and(F, model_->next(F)));
        if (use_ranking_ && use_klive_) {
            init_formula_ = tm()->make_and(init_formula_, klive_init_);
            trans_formula_ = tm()->make_and(trans_formula_, klive_trans_);
        }
    }
    pred_set_.clear();
    get_predicates(tm(), init_formula_, pred_set_, abstract_bool_vars_);
    // The initial formula mentions only that the counter is zero, so the comparison with the
    // current bound has to be added by hand for the abstraction to see it.
    if (use_ranking_ && use_klive_) pred_set_.insert(tm()->make_leq(klive_counter_, klive_bound_));
    // With abstracted Booleans the flags are visible only as predicates. saved_var_, for one, does
    // not occur in the initial formula, so the extraction above would miss it.
    if (abstract_bool_vars_) {
        if (use_ranking_) {
            pred_set_.insert(ranked_var_);
            pred_set_.insert(saved_var_);
        }
        pred_set_.insert(l2s_triggered_);
        pred_set_.insert(l2s_seen_);
        pred_set_.insert(l2s_bad_);
    }
    predicates_ = sorted(pred_set_);
    // Cleared last, because encode_l2s and the ranking part above still test it during this call.
    first_encoding_ = false;
}

int LiveEncoder::get_loop_index(const Witness &trace, const hsh::HashSet<const Term_ *> &preds)
{
    int n = static_cast<int>(trace.size());
    if (n <= 1) return -2;
    hsh::HashSet<const Term_ *> bools;
    if (!abstract_bool_vars_) {
        for (const Term_ *x : statevars_) {
            if (x->symbol->get_output_type() == tm()->bool_type) bools.insert(x);
        }
    }
    auto relevant = [&](const Cube &step) {
        Cube out;
        for (const TheoryLit &l : step) {
            if (preds.count(l.atom()) || bools.count(l.atom())) out.push_back(l);
        }
        // std::includes below needs both cubes sorted by the same order.
        sortimpl::sort(out.data(), out.size(), tlit_lt);
        return out;
    };
    Cube last = relevant(trace[n - 1]);
    // A violation of the encoded property needs the closed loop, the layer's
    // bad flag: without ranking the property is its negation, with ranking
    // a disjunction (not bad, not fairness, ranked) whose literal as a whole
    // is in no step, so reading that one found no loop at all (b0' = b0,
    // b1' = true from not b0, live b0).
    const TheoryLit b(l2s_bad_, false);
    bool met = false;
    // The search goes backwards from the state before the last: first to a state with the bad
    // flag, then from there to the nearest state that contains every relevant literal of the last
    // one. That state may fix further predicates; a last state with no relevant literals matches
    // at once.
    for (int i = n - 2; i >= 0; --i) {
        if (!met) met = std::find(trace[i].begin(), trace[i].end(), b) != trace[i].end();
        if (!met) continue;
        Cube s = relevant(trace[i]);
        if (std::includes(s.begin(), s.end(), last.begin(), last.end(), tlit_lt)) return i;
    }
    return -2;
}

// --- refiner ------------------------------------------------------------------------------------

LiveRefiner::LiveRefiner(Logger *logger, ModelManager *model, OptionsManager *opts, SmtAbstractor *abstractor,
                         LiveEncoder *encoder, const Term_ *prop, bool abstract_bool_vars)
    : logger_(logger), model_(model), opts_(opts), abstractor_(abstractor), encoder_(encoder), tm_(model->term_manager()), statevars_(model->statevars()),
      max_unroll_(opts->live.l2s_max_unroll), eager_refine_(opts->live.l2s_eager_refine), unroller_(new Unroller(model)),
      rank_finder_(new LassoRankFinder(logger_, model, opts_)), use_ranking_(encoder->use_ranking()), trans_(model->trans()),
      use_bmc_(opts->live.l2s_use_bmc), use_klive_(opts->live.l2s_use_klive), abstract_bool_vars_(abstract_bool_vars),
      prop_(prop), use_templates_(opts->live.l2s_refine_ranktemplates)
{
    for (const Term_ *x : statevars_) {
        if (x->symbol->get_output_type() == tm_->bool_type) bool_vars_.insert(x);
    }
    // The minimizer borrows the unroller. unroller_ is declared earlier in the class, so it is
    // destroyed after the minimizer.
    if (abstractor_) {
        minimizer_.reset(new PredRefMinimizer(model, opts, abstractor, unroller_.get()));
    }
    // One prover lives as long as the refiner, so each refine() call continues from the depth
    // already reached instead of starting again.
    if (use_bmc_) {
        bmc_.reset(new BmcProver(logger_, model, opts_));
        bmc_->initialize(prop, BmcProver::LIVE_LASSO, ModelManager::KLiveData());
    }
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
LiveRefiner::~LiveRefiner() = default;

int LiveRefiner::counterexample(Witness &trace) { return bmc_ ? bmc_->get_counterexample_trace(trace) : -2; }

void LiveRefiner::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (bmc_) bmc_->get_counterexample_diverging_vars(out);
}

lbool LiveRefiner::refine(const Witness &trace, const hsh::HashSet<const Term_ *> &preds,
                          const std::vector<RankRel> &rels)
{
    // The trace must have at least one state, as the last one is read and then removed below.
    int n = static_cast<int>(trace.size());
    if (bmc_) {
        // BMC is first brought to the length of the abstract trace, so a real violation found by
        // then is reported before any refinement is tried.
        while (bmc_->reached_k() < n) {
            if (bmc_->step() == l_False) return l_False;
        }
    }
    predicates_.clear();
    new_preds_.clear();
    rank_rels_.clear();
    // These belong to the latest encoding, so the trace must come from it. The ranking variables
    // are null when ranking is off, hence the null tests below.
    const Term_ *f = encoder_->fair_var(), *r = encoder_->ranked_var(), *s = encoder_->saved_var();
    std::vector<int> fair(n, 0), saved(n, 0), ranked(n, 0);  // 1 positive, -1 negative, 0 unknown
    std::vector<const Term_ *> fair_seq, saved_seq, ranked_seq;
    Witness proj(n);
    for (int i = 0; i < n; ++i) {
        for (const TheoryLit &l : trace[i]) {
            const Term_ *a = l.atom();
            int sign = l.negated() ? -1 : 1;
            if (a == f) {
                fair[i] = sign;
                fair_seq.push_back(lit_to_term(tm_, l));
            } else if (s && a == s) {
                saved[i] = sign;
                saved_seq.push_back(lit_to_term(tm_, l));
            } else if (r && a == r) {
                ranked[i] = sign;
                ranked_seq.push_back(lit_to_term(tm_, l));
            } else if (preds.count(a) || (!abstract_bool_vars_ && bool_vars_.count(a))) {
                proj[i].push_back(l);
            }
        }
        sortimpl::sort(proj[i].data(), proj[i].size(), tlit_lt);
        if (ic3_verbosity(logger_) >= 4) {
            ic3log(logger_, 4) << "abstract cex state " << i << ": " << cube_str(tm_, trace[i]) << endlog;
            ic3log(logger_, 4) << "abstract live cex state " << i << ": " << cube_str(tm_, proj[i]) << endlog;
        }
    }
    if (ic3_verbosity(logger_) >= 4) {
        ic3log(logger_, 4) << "abstract fariness sequence: " << terms_str(tm_, fair_seq) << endlog;
        ic3log(logger_, 4) << "abstract saved sequence: " << terms_str(tm_, saved_seq) << endlog;
        ic3log(logger_, 4) << "abstract ranked sequence: " << terms_str(tm_, ranked_seq) << endlog;
    }
    // loop = n stands for no loop found, and refine_prefix then gives up at once.
    int loop = n;
    if (n == 1) {
        loop = 1;
    } else {
        int j = -1;
        // j is the last state before the final one where P is false, and the loop start is
        // searched from j downwards so that the loop contains such a state. With n = 6, P false in
        // states 1 and 3, and state 2 covering state 5, j is 3 and the loop is states 2 to 4.
        for (int t = n - 2; t >= 0 && j < 0; --t) {
            if (fair[t] > 0) j = t;
        }
        for (int t = j; t >= 0; --t) {
            if (std::includes(proj[t].begin(), proj[t].end(), proj[n - 1].begin(), proj[n - 1].end(), tlit_lt)) {
                loop = t;
                break;
            }
        }
    }
    // The final state only repeats the loop start, so it is dropped, but not before the search
    // above has compared against it.
    proj.pop_back();
    int m = n - 1;
    int rankviol = n, liveloop = n;
    if (use_ranking_) {
        // rankviol is the state just after ranked_var_ was last true, and liveloop the latest
        // saving step before it. If ranked_var_ is true in states 0 to 3 of 6 and saved_var_ in
        // state 2, they are 4 and 2.
        for (int t = m - 1; t >= 0; --t) {
            if (ranked[t] > 0) {
                rankviol = t + 1;
                break;
            }
        }
        for (int t = std::min(rankviol, n) - 1; t >= 0; --t) {
            if (saved[t] > 0) {
                liveloop = t;
                break;
            }
        }
    }
    // Added after the loop search, so that this literal plays no part in matching states. An
    // unknown value counts as P being true.
    for (int i = 0; i < m; ++i) proj[i].push_back(TheoryLit(f, fair[i] <= 0));
    if (ic3_verbosity(logger_) >= 4) {
        ic3log(logger_, 4) << "loopidx: " << loop << ", liveloop: " << liveloop << ", rankviol: " << rankviol << endlog;
    }
    lbool result = refine_prefix(proj, preds, loop);
    if (use_ranking_ && (result != l_True || eager_refine_)) {
        if (templates_pending_) {
            templates_pending_ = false;
            init_ranking_templates();
        }
        RankRel rel = refine_ranking(proj, preds, rels, liveloop);
        if (rel.none()) {
            // The lasso up to the step where the ranking was violated.
            Witness cut(proj);
            cut.resize(static_cast<size_t>(rankviol));
            rel = refine_ranking(cut, preds, rels, liveloop);
        }
        if (!rel.none()) {
            result = l_True;
            // The atoms of the supporting invariant join any predicates from the prefix, so that
            // the abstraction can express where the function decreases.
            get_predicates(tm_, rel.invariant, new_preds_, abstract_bool_vars_);
            rank_rels_.push_back(rel);
        }
    }
    // Used only when neither predicates nor a ranking was found. The bound becomes the number of
    // trace states where P is false, for example 3 when that holds in states 1, 3 and 4. The
    // result is l_True without a new relation; the change takes effect through the next encode().
    if (result == l_Undef && use_ranking_ && use_klive_) {
        uint64_t count = 0;
        for (int i = 0; i < n; ++i) count += fair[i] > 0;
        klive_k_ = count;
        encoder_->set_klive_counter(klive_k_);
        result = l_True;
    }
    if (result == l_True) predicates_ = sorted(new_preds_);
    // With no refinement left, BMC goes deeper until it gives an answer; this loop sets no depth
    // limit. Without BMC the result stays l_Undef.
    while (result == l_Undef && bmc_) {
        result = bmc_->step();
    }
    return result;
}

// Is there a concrete run through the abstract states of the prefix and
// then round the loop up to max_unroll times, arriving each time at the
// loop's first abstract state again? When not, the atoms of sequence
// interpolants separate the abstract states.
lbool LiveRefiner::refine_prefix(const Witness &p, const hsh::HashSet<const Term_ *> &preds, int loop)
{
    int m = static_cast<int>(p.size());
    if (max_unroll_ == 0 || loop >= m) return l_Undef;
    Configuration config(opts_->parvendopts(OptionsManager::ITP).config);
    Environment env(&config, tm_, false);
    std::vector<int> groups;
    auto assert_step = [&](const Cube &c, int t) {
        for (const TheoryLit &l : c) env.assert_formula(unroller_->at_time(lit_to_term(tm_, l), t));
    };
    auto new_group = [&]() {
        groups.push_back(env.new_interpolation_group());
        env.set_interpolation_group(groups.back());
    };
    int t = 0;
    // Each step is its own interpolation group: the literals of state t and the transition from t
    // to t + 1. Neighbouring groups thus meet only in the variables of one time step, which is
    // what lets an interpolant be read as a state formula.
    for (int i = 0; i < loop; ++i, ++t) {
        new_group();
        assert_step(p[i], t);
        env.assert_formula(unroller_->at_time(trans_, t));
    }
    bool unsat = false;
    for (int pass = 0; !unsat && max_unroll_ > 0 && pass < max_unroll_ && m > loop; ++pass) {
        for (int i = loop; i < m; ++i) {
            new_group();
            assert_step(p[i], t);
            // Checked once per pass, when the loop's first state has been asserted: pass 0 asks
            // whether the prefix reaches the loop, pass 1 whether one round returns to it. On
            // failure t stays at the index of that state, which the minimization below relies on.
            if (i == loop && env.check() == 0) {
                unsat = true;
                break;
            }
            env.assert_formula(unroller_->at_time(trans_, t));
            ++t;
        }
    }
    if (!unsat) {
        if (groups.empty()) new_group();
        // One last arrival at the loop start, added to the group of the preceding step. If this is
        // satisfiable, the abstract states have a concrete run of this length and there is nothing
        // to separate.
        assert_step(p[loop], t);
        if (env.check() != 0) return l_Undef;
    }
    std::vector<int> a;
    // Four groups g0 to g3 give three interpolants, for the cuts after g0, g1 and g2. A single
    // group gives none, and the result is then l_Undef.
    for (size_t k = 1; k < groups.size(); ++k) {
        a.push_back(groups[k - 1]);
        const Term_ *itp = env.get_interpolant(a);
        get_predicates(tm_, unroller_->untime(itp), new_preds_, abstract_bool_vars_);
    }
    // Erasing is put off until the walk over the set is done, since it would disturb the
    // iteration.
    std::vector<const Term_ *> drop;
    for (const Term_ *q : new_preds_) {
        if (preds.count(q)) drop.push_back(q);
    }
    for (const Term_ *q : drop) new_preds_.erase(q);
    if (!new_preds_.empty()) minimize_prefix_predicates(p, loop, t, preds);
    // If every atom was already known, a new encoding would gain nothing, so this counts as no
    // refinement.
    return new_preds_.empty() ? l_Undef : l_True;
}

// Keeps the new predicates that, with preds, still block the abstract lasso
// unwound to last+1 states (the prefix, then the loop over and over). The
// check runs on the engine's abstraction, so without an abstractor every
// new predicate is kept.
void LiveRefiner::minimize_prefix_predicates(const Witness &p, int loop, int last,
                                             const hsh::HashSet<const Term_ *> &preds)
{
    int m = static_cast<int>(p.size());
    if (!minimizer_ || m == 0 || loop < 0 || loop >= m || last < 0) return;
    Witness unwound;
    for (int i = 0; static_cast<int>(unwound.size()) < last + 1; ++i) {
        // With m = 5, loop = 2 and last = 8 the states are 0 1 2 3 4 2 3 4 2, the same sequence
        // refine_prefix asserted for two passes and the final arrival.
        unwound.push_back(p[i < m ? i : loop + (i - m) % (m - loop)]);
    }
    // predicates_ serves as the minimizer's in-out list here. It is emptied again afterwards
    // because refine() fills it from new_preds_ at the end, possibly with atoms of a ranking
    // invariant added.
    predicates_ = sorted(new_preds_);
    if (!(*minimizer_)(unwound, trans_, preds, predicates_)) {
        predicates_.clear();
        throw Prover::error("refinement failure (predicates do not block the cex)", -5);
    }
    new_preds_.clear();
    for (const Term_ *q : predicates_) new_preds_.insert(q);
    predicates_.clear();
}

} // namespace trux::ic3
