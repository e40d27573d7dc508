// Linear ranking functions of simple lassos (Farkas' lemma), and the
// ranking-relation search of the liveness refiner (templates of the
// transition relation tested on the concrete loop, then simple lassos).
//
// Every implication "a conjunction of linear rows implies a target
// inequality" becomes, by Farkas' lemma, linear constraints over fresh
// non-negative multipliers; the unknown coefficients of the supporting
// invariant s.x + s0 and of the ranking function r.x + r0 are solver
// constants, so one SMT query decides whether both exist.
#include "ic3smt/liveness.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/qnumber.h"
#include "base/Sort.h"

#include <algorithm>
#include <sstream>
#include <map>

namespace trux::ic3 {

// --- lasso ranking functions ---------------------------------------------------------------------

namespace {
bool is_leq_atom(TermManager *tm, const Term_ *t) { return t->arity() == 2 && tm->get_tag(t->symbol) == SymbolTag::LEQ; }
} // namespace

std::ostream &operator<<(std::ostream &out, const LassoRankFinder::outleq &l)
{
    out << "(" << (l.leq.strict ? "<" : "<=") << " (+";
    for (const auto &c : l.leq.coeffs) out << " (* " << outterm{l.mgr, c.second} << " " << outterm{l.mgr, c.first} << ")";
    return out << ") " << outterm{l.mgr, l.leq.rhs} << ")";
}

LassoRankFinder::LassoRankFinder(Logger *logger, ModelManager *model, OptionsManager *opts)
    : logger_(logger), model_(model), opts_(opts), tm_(model->term_manager())
{
    for (int i = 0; i < 4; ++i) epsilons_.push_back(fresh_var("epsilon", tm_->real_type));
    for (const Term_ *x : model_->statevars()) {
        const Type *ty = x->symbol->get_output_type();
        if (ty != tm_->int_type && ty != tm_->real_type) continue;
        vars_.push_back(x);
        s_.push_back(fresh_var("rankfind.s", tm_->real_type));
        r_.push_back(fresh_var("rankfind.r", tm_->real_type));
    }
    s0_ = fresh_var("rankfind.s0", tm_->real_type);
    r0_ = fresh_var("rankfind.r0", tm_->real_type);
    delta_ = fresh_var("rankfind.delta", tm_->real_type);
    lbl_r0_ = fresh_var("rankfind.lbl_r0", tm_->bool_type);
    lbl_s0_ = fresh_var("rankfind.lbl_s0", tm_->bool_type);
}

LassoRankFinder::~LassoRankFinder() = default;

const Term_ *LassoRankFinder::fresh_var(const char *text, const Type *type)
{
    std::string name = std::string(".") + text + "." + std::to_string(counter_++);
    return tm_->make_constant(tm_->make_symbol(name, type));
}

const Term_ *LassoRankFinder::get_lambda(int row, int cond)
{
    const Term_ *&l = lambdas_[{row, cond}];
    if (!l) l = fresh_var("lambda", tm_->real_type);
    return l;
}

const Term_ *LassoRankFinder::get_epsilon(int k) const { return epsilons_.at(static_cast<size_t>(k - 1)); }

LassoRankFinder::Leq LassoRankFinder::mk_leq(TermManager *tm, const Term_ *atom)
{
    bool neg = atom->symbol == tm->not_symbol;
    const Term_ *a = neg ? atom->children[0]->children[0] : atom->children[0];
    const Term_ *b = neg ? atom->children[0]->children[1] : atom->children[1];
    Leq out;
    out.strict = neg;
    const Term_ *zero = tm->make_number(0), *one = tm->make_number(1), *minus = tm->make_number(-1);
    std::vector<std::pair<const Term_ *, const Term_ *>> work;
    if (neg) work = {{b, one}, {a, minus}};
    else work = {{a, one}, {b, minus}};
    const Term_ *constant = zero;
    while (!work.empty()) {
        auto [t, c] = work.back();
        work.pop_back();
        SymbolTag::tag tag = tm->get_tag(t->symbol);
        if (tag == SymbolTag::PLUS) {
            for (uint64_t i = 0; i < t->arity(); ++i) work.emplace_back(t->children[i], c);
        } else if (tag == SymbolTag::TIMES && t->arity() == 2) {
            work.emplace_back(t->children[1], tm->make_times(c, t->children[0]));
        } else if (tm->is_number(t->symbol)) {
            constant = tm->make_plus(constant, tm->make_times(c, t));
        } else {
            const Term_ *&e = out.coeffs[t];
            e = tm->make_plus(e ? e : zero, c);
        }
    }
    out.rhs = tm->make_times(minus, constant);
    // An integer sum below k is at most k - 1.
    if (out.strict && a->symbol->get_output_type() == tm->int_type && b->symbol->get_output_type() == tm->int_type) {
        out.strict = false;
        out.rhs = tm->make_plus(out.rhs, minus);
    }
    return out;
}

int LassoRankFinder::LeqVisitor::visit(const Term_ *t, bool preorder)
{
    if (!preorder) return DESCEND;
    TermManager *tm = finder_->tm_;
    if (is_leq_atom(tm, t) || (t->symbol == tm->not_symbol && is_leq_atom(tm, t->children[0]))) {
        rows_->push_back(mk_leq(tm, t));
        return SKIP_CHILDREN;
    }
    return DESCEND;
}

void LassoRankFinder::get_matrix(const Term_ *formula, std::vector<Leq> &rows)
{
    LeqVisitor cb(this, &rows);
    TermVisitor<LeqVisitor> v(&cb);
    v.visit(formula, true);
}

LassoRankFinder::Leq LassoRankFinder::get_ineq(const std::vector<const Term_ *> *cur, const std::vector<const Term_ *> *next,
                                               const Term_ *rhs)
{
    Leq out;
    for (size_t i = 0; i < vars_.size(); ++i) {
        if (cur) out.coeffs[vars_[i]] = (*cur)[i];
        if (next) out.coeffs[model_->next(vars_[i])] = (*next)[i];
    }
    out.rhs = rhs;
    return out;
}

// Farkas: the rows imply the target when non-negative multipliers combine
// the rows' coefficients into exactly the target's and their right-hand
// sides into at most the target's. A strict row is used as its non-strict
// weakening, which keeps the implication sound.
void LassoRankFinder::assert_farkas(Environment &env, const std::vector<Leq> &rows, const Leq &target, int cond)
{
    const bool log = ic3_verbosity(logger_) >= 5;
    // Without a logger of its own the finder writes through the options'.
    auto log5 = [&]() -> Logger & { return ic3_logger(logger_)("IC3") << loglevel(5); };
    if (log) {
        log5() << "[assert_farkas:" << __LINE__ << "] farkas constraint " << cond << "\nmatrix:" << endlog;
        for (const Leq &row : rows) log5() << "[assert_farkas:" << __LINE__ << "] " << outleq{tm_, row} << endlog;
        log5() << "[assert_farkas:" << __LINE__ << "] ineq: " << outleq{tm_, target} << endlog;
    }
    const Term_ *zero = tm_->make_number(0);
    std::vector<const Term_ *> lam;
    lam.reserve(rows.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        lam.push_back(get_lambda(static_cast<int>(j), cond));
        const Term_ *nonneg = tm_->make_leq(zero, lam.back());
        if (log) log5() << "[assert_farkas:" << __LINE__ << "] leq: " << outterm{tm_, nonneg} << endlog;
        env.assert_formula(nonneg);
    }
    // term -> (sum, wanted); the keys in the order they enter.
    hsh::HashMap<const Term_ *, size_t> index;
    std::vector<const Term_ *> keys, sums, wanted;
    auto enter = [&](const Term_ *t, const Term_ *want) {
        if (index.find(t) != index.end()) return;
        index[t] = keys.size();
        keys.push_back(t);
        sums.push_back(zero);
        wanted.push_back(want);
    };
    for (const auto &c : target.coeffs) enter(c.first, c.second);
    for (const Leq &row : rows) {
        for (const auto &c : row.coeffs) enter(c.first, zero);
    }
    for (size_t j = 0; j < rows.size(); ++j) {
        for (const auto &c : rows[j].coeffs) {
            size_t i = index[c.first];
            sums[i] = tm_->make_plus(sums[i], tm_->make_times(c.second, lam[j]));
        }
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        const Term_ *eq = tm_->make_equal(sums[i], wanted[i]);
        if (log) log5() << "[assert_farkas:" << __LINE__ << "] eq: " << outterm{tm_, eq} << endlog;
        env.assert_formula(eq);
    }
    const Term_ *total = zero;
    for (size_t j = 0; j < rows.size(); ++j) total = tm_->make_plus(total, tm_->make_times(rows[j].rhs, lam[j]));
    const Term_ *last = tm_->make_leq(total, target.rhs);
    if (log) log5() << "[assert_farkas:" << __LINE__ << "] leq: " << outterm{tm_, last} << endlog;
    env.assert_formula(last);
}

std::pair<const Term_ *, const Term_ *> LassoRankFinder::operator()(const Term_ *stem, const Term_ *loop)
{
    Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
    config.model_generation = true;
    Environment env(&config, tm_, false);
    std::vector<Leq> rows_stem, rows_loop;
    get_matrix(stem, rows_stem);
    get_matrix(loop, rows_loop);
    const Term_ *zero = tm_->make_number(0), *minus = tm_->make_number(-1);
    std::vector<const Term_ *> neg_s, neg_r, s_minus_r;
    for (size_t i = 0; i < vars_.size(); ++i) {
        neg_s.push_back(tm_->make_times(minus, s_[i]));
        neg_r.push_back(tm_->make_times(minus, r_[i]));
        s_minus_r.push_back(tm_->make_plus(s_[i], tm_->make_times(minus, r_[i])));
    }
    // 1: after the stem, SI(x') >= 0.
    assert_farkas(env, rows_stem, get_ineq(nullptr, &neg_s, s0_), 1);
    // 2: the loop never lowers s.x, so SI is preserved.
    assert_farkas(env, rows_loop, get_ineq(&s_, &neg_s, zero), 2);
    // 3: f(x') <= f(x) - SI(x) - delta; with SI(x) >= 0, f drops by delta.
    assert_farkas(env, rows_loop, get_ineq(&s_minus_r, &r_, tm_->make_times(minus, tm_->make_plus(delta_, s0_))), 3);
    env.assert_formula(tm_->make_not(tm_->make_leq(delta_, zero)));
    // 4: after each pass, f(x') >= 0.
    assert_farkas(env, rows_loop, get_ineq(nullptr, &neg_r, r0_), 4);
    // Functions without constant terms are tried first.
    env.assert_formula(tm_->make_iff(lbl_r0_, tm_->make_equal(r0_, zero)));
    env.assert_formula(tm_->make_iff(lbl_s0_, tm_->make_equal(s0_, zero)));
    env.add_preferred_for_branching(lbl_r0_, l_True);
    env.add_preferred_for_branching(lbl_s0_, l_True);
    if (env.check() != 1) return {nullptr, nullptr};
    auto value = [&](const Term_ *c) {
        const Term_ *v = env.get_model_value(c);
        return v ? v : zero;
    };
    const Term_ *si = value(s0_), *rf = value(r0_);
    for (size_t i = 0; i < vars_.size(); ++i) {
        si = tm_->make_plus(si, tm_->make_times(value(s_[i]), vars_[i]));
        rf = tm_->make_plus(rf, tm_->make_times(value(r_[i]), vars_[i]));
    }
    const Term_ *si_atom = tm_->make_leq(zero, si), *rf_atom = tm_->make_leq(zero, rf);
    // Every r_i 0: the atom folded to true or false.
    if (!is_leq_atom(tm_, rf_atom)) return {nullptr, nullptr};
    // f in the term manager's normal form: rhs minus the entries.
    Leq l = mk_leq(tm_, rf_atom);
    const Term_ *f = l.rhs;
    for (const auto &c : l.coeffs) f = tm_->make_plus(f, tm_->make_times(tm_->make_times(minus, c.second), c.first));
    // An invariant by interpolation: what the loop implies that, with SI,
    // keeps f non-negative after the step. The query is unsatisfiable
    // whenever the loop implies its rows (a conjunction of literals does);
    // otherwise taking the interpolant fails, and the failure reaches the
    // caller.
    Configuration iconfig(opts_->parvendopts(OptionsManager::ITP).config);
    Environment ienv(&iconfig, tm_, false);
    int ga = ienv.new_interpolation_group();
    ienv.set_interpolation_group(ga);
    ienv.assert_formula(loop);
    int gb = ienv.new_interpolation_group();
    ienv.set_interpolation_group(gb);
    std::vector<const Term_ *> nexts;
    nexts.reserve(vars_.size());
    for (const Term_ *x : vars_) nexts.push_back(model_->next(x));
    ienv.assert_formula(si_atom);
    ienv.assert_formula(tm_->make_not(tm_->substitute(tm_->make_leq(zero, f), vars_, nexts)));
    ienv.check();
    const Term_ *itp = ienv.get_interpolant({ga});
    return {f, tm_->make_and(si_atom, tm_->substitute(itp, nexts, vars_))};
}

// --- ranking-relation search of the refiner ------------------------------------------------------

namespace {
bool known(const std::vector<RankRel> &rels, const RankRel &r)
{
    for (const RankRel &k : rels) {
        if (k.function == r.function && k.invariant == r.invariant) return true;
    }
    return false;
}

// The formula with every equality of non-Boolean terms written as two
// inequalities, and the term if-then-else expressions (and the other
// non-native operators) replaced by fresh constants with their defining
// constraints: the linear rows the ranking synthesis reads.
const Term_ *split_eqs_remove_ites(TermManager *tm, const Term_ *formula)
{
    hsh::HashMap<const Term_ *, const Term_ *> done;
    std::vector<std::pair<const Term_ *, bool>> stack{{formula, false}};
    std::vector<const Term_ *> args;
    while (!stack.empty()) {
        auto [t, ready] = stack.back();
        stack.pop_back();
        if (done.count(t)) continue;
        if (!ready) {
            stack.emplace_back(t, true);
            for (uint64_t i = 0; i < t->arity(); ++i) stack.emplace_back(t->children[i], false);
            continue;
        }
        args.clear();
        bool same = true;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            args.push_back(done[t->children[i]]);
            same = same && args.back() == t->children[i];
        }
        const Term_ *r;
        if (tm->is_equality(t->symbol)) {
            r = tm->make_and(tm->make_leq(args[0], args[1]), tm->make_leq(args[1], args[0]));
        } else {
            r = same ? t : tm->make_term(t->symbol, args);
        }
        done[t] = r;
    }
    ConstraintEncoder::config c;
    c.constr_abstraction = true;
    c.ite_simplification = true;
    c.div_by_zero_uf = true;
    c.fp_to_bv_overflow_uf = true;
    ConstraintEncoder encoder(tm, c, nullptr);
    return encoder(done[formula]);
}
} // namespace

// Templates: arithmetic subterms of the transition relation over
// current-state variables only (numerals only as coefficients).
void LiveRefiner::init_ranking_templates()
{
    if (!use_templates_) return;
    hsh::HashMap<const Term_ *, bool> lin;
    std::vector<const Term_ *> order;
    std::vector<std::pair<const Term_ *, bool>> stack{{trans_, false}};
    while (!stack.empty()) {
        auto [t, done] = stack.back();
        stack.pop_back();
        if (lin.count(t)) continue;
        if (!done) {
            stack.emplace_back(t, true);
            for (uint64_t i = 0; i < t->arity(); ++i) stack.emplace_back(t->children[i], false);
            continue;
        }
        bool l;
        if (model_->is_nextstatevar(t) || model_->is_inputvar(t) || tm_->is_number(t->symbol)) {
            l = false;
        } else if (tm_->get_tag(t->symbol) == SymbolTag::TIMES) {
            l = t->arity() == 2 && tm_->is_number(t->children[0]->symbol) && lin[t->children[1]];
        } else {
            l = true;
            for (uint64_t i = 0; i < t->arity(); ++i) l = l && lin[t->children[i]];
        }
        lin[t] = l;
        order.push_back(t);
    }
    templates_.clear();
    for (const Term_ *t : order) {
        const Type *ty = t->symbol->get_output_type();
        if (lin[t] && (ty == tm_->int_type || ty == tm_->real_type) && !tm_->is_number(t->symbol)) {
            templates_.push_back(t);
        }
    }
    sortimpl::sort(templates_.data(), templates_.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    templates_.erase(std::unique(templates_.begin(), templates_.end()), templates_.end());
    if (ic3_verbosity(logger_) >= 5) {
        ic3log(logger_, 5) << "[init_ranking_templates:" << __LINE__ << "] added " << templates_.size() << " ranking relation templates" << endlog;
        ic3log(logger_, 5) << "[init_ranking_templates:" << __LINE__ << "] " << outtermlist{tm_, &templates_} << endlog;
    }
}

// A template that decreases (or increases) along the concrete loop in the
// environment's path and ends strictly below (above) its start; a
// template that gave a relation, new or known, leaves the list. The
// environment is checked again at the end, so that it holds a model of the
// path formulas for the caller.
RankRel LiveRefiner::refine_ranking_templates(Environment &env, const Witness &p, int liveloop,
                                              const hsh::HashSet<const Term_ *> &preds,
                                              const std::vector<RankRel> &rels)
{
    (void)preds;
    if (!use_templates_) return RankRel();
    const int m = static_cast<int>(p.size());
    std::vector<const Term_ *> kept;
    RankRel found;
    size_t u = 0;
    for (; u < templates_.size() && found.none(); ++u) {
        const Term_ *t = templates_[u];
        bool keep = true;
        for (int dir = 0; dir < 2 && keep; ++dir) {
            env.push_backtrack_point();
            const Term_ *first = unroller_->at_time(t, liveloop), *prev = first;
            for (int k = liveloop; k < m; ++k) {
                const Term_ *cur = unroller_->at_time(t, k + 1);
                env.assert_formula(dir == 0 ? tm_->make_leq(cur, prev) : tm_->make_leq(prev, cur));
                prev = cur;
            }
            env.assert_formula(tm_->make_not(dir == 0 ? tm_->make_leq(first, prev) : tm_->make_leq(prev, first)));
            const Term_ *v = env.check() == 1 ? env.get_model_value(prev) : nullptr;
            env.pop_backtrack_point();
            if (!v) continue;
            const Term_ *minus = tm_->make_number(-1);
            const Term_ *f = dir == 0 ? t : tm_->make_times(minus, t);
            const Term_ *b = dir == 0 ? v : tm_->make_times(minus, v);
            RankRel rel{f, tm_->make_leq(b, f)};
            keep = false;
            if (!known(rels, rel)) found = rel;
        }
        if (keep) kept.push_back(t);
    }
    kept.insert(kept.end(), templates_.begin() + u, templates_.end());
    templates_ = kept;
    env.check();
    if (!found.none() && ic3_verbosity(logger_) >= 4) {
        ic3log(logger_, 4) << "found good ranking relation template: <" << outterm{tm_, found.function} << ", "
                         << outterm{tm_, found.invariant} << ">" << endlog;
    }
    return found;
}

// A relation for the loop of the projected trace p (steps liveloop .. m-1,
// the state at time m closing it): a template that decreases (or
// increases) along the concrete loop, or, better when new, a linear
// ranking function of a simple lasso: a concrete run through the trace,
// generalised to the literals an unsat core needs for it, split into stem
// and loop. Up to live.l2s_max_lassos runs are tried, each blocked before
// the next.
RankRel LiveRefiner::refine_ranking(const Witness &p, const hsh::HashSet<const Term_ *> &preds,
                                    const std::vector<RankRel> &rels, int liveloop)
{
    int m = static_cast<int>(p.size());
    if (liveloop >= m) return RankRel();
    Configuration config(opts_->parvendopts(OptionsManager::SOLVER).config);
    config.model_generation = true;
    Environment env(&config, tm_, false);
    auto steps = [&](int from, int to) {
        const Term_ *f = tm_->true_term;
        for (int i = from; i < to; ++i) {
            for (const TheoryLit &l : p[i]) f = tm_->make_and(f, unroller_->at_time(lit_to_term(tm_, l), i));
            f = tm_->make_and(f, unroller_->at_time(trans_, i));
        }
        return f;
    };
    const Term_ *A = steps(0, liveloop);
    const Term_ *B = steps(liveloop, m);
    for (const RankRel &r : rels) {
        if (r.none()) continue;
        B = tm_->make_and(B, tm_->make_or(tm_->make_not(unroller_->at_time(r.invariant, m)),
                                          tm_->make_leq(unroller_->at_time(r.function, liveloop),
                                                        unroller_->at_time(r.function, m))));
    }
    A = split_eqs_remove_ites(tm_, A);
    B = split_eqs_remove_ites(tm_, B);
    hsh::HashSet<const Term_ *> pa, pb;
    get_predicates(tm_, A, pa, true);
    get_predicates(tm_, B, pb, true);
    std::vector<const Term_ *> va, vb;
    for (const Term_ *a : pa) va.push_back(a);
    for (const Term_ *b : pb) vb.push_back(b);
    auto by_id = [](const Term_ *a, const Term_ *b) { return a->id < b->id; };
    sortimpl::sort(va.data(), va.size(), by_id);
    sortimpl::sort(vb.data(), vb.size(), by_id);
    std::vector<const Term_ *> from_stem, to_stem, from_loop, to_loop;
    for (const Term_ *x : statevars_) {
        from_stem.push_back(unroller_->at_time(x, 0));
        to_stem.push_back(x);
        from_stem.push_back(unroller_->at_time(x, liveloop));
        to_stem.push_back(model_->next(x));
        from_loop.push_back(unroller_->at_time(x, liveloop));
        to_loop.push_back(x);
        from_loop.push_back(unroller_->at_time(x, m));
        to_loop.push_back(model_->next(x));
    }
    env.assert_formula(A);
    env.assert_formula(B);
    if (env.check() != 1) return RankRel();
    const RankRel T = refine_ranking_templates(env, p, liveloop, preds, rels);
    // The generalisation: the literals of a run that an unsat core of the
    // negated path formulas needs.
    Configuration core_config(config);
    core_config.model_generation = false;
    Environment core_env(&core_config, tm_, false);
    core_env.assert_formula(tm_->make_not(tm_->make_and(A, B)));
    const int limit = opts_->live.l2s_max_lassos;
    for (int n = 0;; ++n) {
        if (limit > 0 && n >= limit) return T;
        std::vector<Environment::Literal> assumptions;
        for (int side = 0; side < 2; ++side) {
            for (const Term_ *a : side == 0 ? va : vb) {
                assumptions.push_back({a, env.get_model_value(a) == tm_->false_term});
            }
        }
        hsh::HashSet<const Term_ *> core;
        bool all = core_env.check_with_assumptions(assumptions) != 0;
        if (!all) {
            std::vector<Environment::Literal> unsat;
            core_env.get_unsat_assumptions(unsat);
            for (const Environment::Literal &l : unsat) core.insert(l.negated ? tm_->make_not(l.term) : l.term);
        }
        const Term_ *stem = tm_->true_term, *loop = tm_->true_term, *blocked = tm_->true_term;
        for (size_t i = 0; i < assumptions.size(); ++i) {
            const Environment::Literal &l = assumptions[i];
            const Term_ *lit = l.negated ? tm_->make_not(l.term) : l.term;
            if (!all && !core.count(lit)) continue;
            blocked = tm_->make_and(blocked, lit);
            if (l.term->arity() == 0) continue;  // Boolean variables are left out
            if (i < va.size()) stem = tm_->make_and(stem, lit);
            else loop = tm_->make_and(loop, lit);
        }
        stem = tm_->substitute(stem, from_stem, to_stem);
        loop = tm_->substitute(loop, from_loop, to_loop);
        std::pair<const Term_ *, const Term_ *> fr = (*rank_finder_)(stem, loop);
        if (fr.first && fr.second) {
            RankRel rel{fr.first, fr.second};
            bool old = known(rels, rel);
            if (ic3_verbosity(logger_) >= 4) {
                ic3log(logger_, 4) << (old ? "found old ranking relation for path #" : "found new ranking relation for path #")
                          << n << ": <" << outterm{tm_, rel.function} << ", " << outterm{tm_, rel.invariant} << ">" << endlog;
            }
            if (!old) return rel;
        }
        env.assert_formula(tm_->make_not(blocked));
        if (env.check() != 1) return T;
    }
}

} // namespace trux::ic3
