#include "smt/fp/fpicacdclsolver.h"

#include "smt/fp/fpsolverhelpers.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

namespace trux {
namespace fp {

namespace {

// Propagations allowed at one decision level before the search decides
// again: narrowing one representable value at a time (x < y and y < x)
// would otherwise take as many steps as the format has values. Stopping
// early is sound: conflicts need empty intervals, and a consistent answer
// needs every literal to hold exactly.
const uint64_t kLevelPropagationLimit = 2000;
// Rounds of one deduction.
const int kDeductionRounds = 4;

bool is_rounding(TermManager *mgr, const Term_ *t) { return t->symbol->get_output_type() == mgr->fprounding_type; }
bool is_fp(TermManager *mgr, const Term_ *t) { return mgr->is_fp_type(t->symbol->get_output_type()); }

// The packed position of a non-NaN value: -0 is -1, +0 is 0, and the
// positions of the other values follow their patterns outward.
QNumber packed_key(const IEEEFloat &v)
{
    const IEEEFloat::format &f = v.get_format();
    QNumber half(1L);
    for (unsigned long i = 0; i < f.exp_width + f.mant_width; ++i) half *= 2L;
    QNumber bits = v.get_bits();
    if (bits >= half) return -(bits - half) - 1L;
    return bits;
}

IEEEFloat from_key(const QNumber &k, const IEEEFloat::format &f)
{
    QNumber half(1L);
    for (unsigned long i = 0; i < f.exp_width + f.mant_width; ++i) half *= 2L;
    if (k < QNumber(0L)) return IEEEFloat::from_bits(half + (-k - 1L), f);
    return IEEEFloat::from_bits(k, f);
}

} // namespace

FpValueInterval &FpBoundsTrail::get_interval(const Term_ *t)
{
    FpValueInterval &i = intervals[t];
    if (!i.initialized()) i.init(mgr, t);
    return i;
}

bool FpIntervalDeductionManager::deduce(FpBoundsTrail &trail, const FpConstraint *c,
                                        std::vector<const FpBoundElement *> &out)
{
    ++calls;
    if (trail.conflict_term) return false;
    if (!icp.check_sat(trail.intervals, *c, kDeductionRounds, false)) return false;
    for (auto &kv : icp.get_changes()) {
        const Term_ *t = kv.first;
        const FpValueInterval &n = kv.second;
        FpValueInterval &o = trail.get_interval(t);
        if (packed_lt(o.lo(), n.lo())) out.push_back(domain->new_element(t, true, n.lo()));
        if (packed_lt(n.hi(), o.hi())) out.push_back(domain->new_element(t, false, n.hi()));
    }
    return true;
}

// ------------------------------------------------------------ search

FpAcdclSearch::FpAcdclSearch(TermManager *m, const TerminationTest *s)
    : mgr(m), stop(s), domain(m), trail(&domain), deduction(&domain, m)
{
}

FpAcdclSearch::~FpAcdclSearch()
{
    while (!trail.elements.empty()) pop_trail();
    for (size_t i = constraints.size(); i-- > 0;) delete constraints[i];
}

void FpAcdclSearch::set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m)
{
    rounding[r] = m;
    deduction.icp.set_rounding_value(r, m);
}

void FpAcdclSearch::collect_terms(const Term_ *atom, std::vector<const Term_ *> &terms)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{atom};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (is_fp(mgr, t)) terms.push_back(t);
        if (t != atom && is_terminal(mgr, t)) continue;
        for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
    }
}

void FpAcdclSearch::add_constraint(FpConstraint *c)
{
    constraints.push_back(c);
    if (const FpBoundsConstraint *b = dynamic_cast<const FpBoundsConstraint *>(c)) {
        hsh::HashSet<const Term_ *> seen;
        for (const FpBoundElement &e : *b)
            if (seen.insert(e.term()).second) deps[e.term()].push_back(c);
    }
}

void FpAcdclSearch::add_literal(TheoryLit l)
{
    // Checks that the engine can read the literal (raises otherwise).
    deduction.icp.init_propagation(l);
    literals.push_back(l);
    FpTLitConstraint *c = new FpTLitConstraint(l);
    add_constraint(c);
    std::vector<const Term_ *> terms;
    collect_terms(l.atom(), terms);
    constraint_terms[c] = terms;
    for (const Term_ *t : terms) {
        deps[t].push_back(c);
        if (is_interval_variable(mgr, t) && variable_set.insert(t).second) variables.push_back(t);
    }
}

void FpAcdclSearch::enqueue(const FpBoundElement *e, const FpConstraint *reason)
{
    trail.marks.push_back(trail.changed.size());
    trail.elements.push_back(e);
    const Term_ *t = e->term();
    FpValueInterval &i = trail.get_interval(t);
    if (e->is_lower()) {
        if (packed_lt(i.lo(), e->value)) {
            i.info.push_back(FpValueInterval::INFO_LOWER);
            i.lower.push_back(e->value);
            trail.changed.push_back(t);
        }
    } else if (packed_lt(e->value, i.hi())) {
        i.info.push_back(FpValueInterval::INFO_UPPER);
        i.upper.push_back(e->value);
        trail.changed.push_back(t);
    }
    if (i.empty()) trail.conflict_term = t;
    reasons.push_back(reason);
}

void FpAcdclSearch::pop_trail()
{
    reasons.pop_back();
    size_t m = trail.marks.back();
    trail.marks.pop_back();
    while (trail.changed.size() > m) {
        const Term_ *t = trail.changed.back();
        trail.changed.pop_back();
        FpValueInterval &i = trail.intervals[t];
        if (i.info.back() == FpValueInterval::INFO_LOWER)
            i.lower.pop_back();
        else
            i.upper.pop_back();
        i.info.pop_back();
    }
    trail.conflict_term = nullptr;
    domain.release_element(trail.elements.back());
    trail.elements.pop_back();
}

void FpAcdclSearch::backtrack(size_t level)
{
    if (level >= level_starts.size()) return;
    while (trail.elements.size() > level_starts[level]) pop_trail();
    qhead = trail.elements.size();
    level_starts.resize(level);
}

bool FpAcdclSearch::propagate(const FpConstraint *c)
{
    deduced.clear();
    if (!deduction.deduce(trail, c, deduced)) {
        for (const FpBoundElement *e : deduced) domain.release_element(e);
        conflict = c;
        qhead = trail.elements.size();
        return false;
    }
    for (const FpBoundElement *e : deduced) {
        enqueue(e, c);
        ++stats.propagations;
    }
    return true;
}

// The arithmetic midpoint of two non-NaN values of one format, rounded
// down (+0 between the two infinities); the packed midpoint when it falls
// on an end.
IEEEFloat FpAcdclSearch::pick_mid(const IEEEFloat &lo, const IEEEFloat &hi)
{
    IEEEFloat a(hi), b(lo);
    const IEEEFloat::format &f = lo.get_format();
    IEEEFloat zero(f, IEEEFloat::ROUND_NEAREST_EVEN);
    zero.self_zero(false);
    if (a.is_inf() && b.is_inf()) return zero;
    if (a.is_inf()) a = IEEEFloat::max_value(f);
    a.set_rounding_mode(IEEEFloat::ROUND_MINUS_INF);
    if (b.is_inf()) {
        b = IEEEFloat::max_value(f);
        b.self_neg();
    }
    a -= b;
    if (a.is_inf()) return zero;
    a /= IEEEFloat::from_number(QNumber(2L), f, IEEEFloat::ROUND_NEAREST_EVEN);
    a += b;
    if (packed_lt(lo, a) && packed_lt(a, hi)) return a;
    QNumber kl = packed_key(lo), kh = packed_key(hi);
    return from_key(((kl + kh) / QNumber(2L)).floor(), f);
}

uint32_t FpAcdclSearch::draw()
{
    seed = (seed * 25214903917ULL + 11) & ~(uint64_t(1) << 49);
    return static_cast<uint32_t>(seed >> 16);
}

// Splits settle the special values first: NaN, then the infinities, then
// the sign; then an interval is halved at its midpoint (the candidates in
// turn, the side at random), or, every third time, pinned to one of its
// ends, which finds the solutions that sit at a boundary (signed zeros,
// extreme values) without halving down to them.
const FpBoundElement *FpAcdclSearch::decide()
{
    std::vector<const Term_ *> cands;
    for (const Term_ *t : variables)
        if (!trail.get_interval(t).singleton()) cands.push_back(t);
    if (cands.empty()) return domain.top();
    // A special value is tried first (the decision pins the term to it);
    // the learnt constraint of a failure excludes it.
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail.get_interval(t);
        if (i.get_nan() != l_False) return domain.new_element(t, false, i.lo());
    }
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail.get_interval(t);
        if (i.lo().is_inf()) return domain.new_element(t, false, i.lo());
        if (i.hi().is_inf()) return domain.new_element(t, true, i.hi());
    }
    for (const Term_ *t : cands) {
        FpValueInterval &i = trail.get_interval(t);
        if (i.lo().get_sign() != i.hi().get_sign()) {
            IEEEFloat z(i.lo().get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
            z.self_zero(false);
            return domain.new_element(t, true, z);
        }
    }
    size_t k = draw() % static_cast<uint32_t>(cands.size());
    for (size_t j = 0; j < cands.size(); ++j)
        if (cands[j] == last_decided) k = (j + 1) % cands.size();
    const Term_ *t = cands[k];
    last_decided = t;
    FpValueInterval &i = trail.get_interval(t);
    if (draw() % 3 == 0) {
        if (draw() & 1u) return domain.new_element(t, true, i.hi());
        return domain.new_element(t, false, i.lo());
    }
    IEEEFloat v = pick_mid(i.lo(), i.hi());
    if (draw() & 1u) {
        v.packed_next(true);
        return domain.new_element(t, true, v);
    }
    return domain.new_element(t, false, v);
}

// With every variable fixed, each literal must hold under the exact IEEE
// evaluation of its terms.
bool FpAcdclSearch::verify()
{
    values_.clear();
    for (const Term_ *t : variables) values_[t] = trail.get_interval(t).lo();
    bool old = mgr->simplification_enabled;
    mgr->simplification_enabled = true;
    struct Restore {
        TermManager *m;
        bool old;
        ~Restore() { m->simplification_enabled = old; }
    } restore{mgr, old};
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    std::vector<const Term_ *> args;
    for (size_t k = 0; k < literals.size(); ++k) {
        TheoryLit l = literals[k];
        std::vector<std::pair<const Term_ *, bool>> stack{{l.atom(), false}};
        while (!stack.empty()) {
            auto [s, done] = stack.back();
            stack.pop_back();
            if (cache.count(s)) continue;
            if (!done) {
                auto v = values_.find(s);
                if (v != values_.end()) {
                    cache[s] = deduction.icp.value_term(v->second);
                    continue;
                }
                if (is_rounding(mgr, s) && !is_concrete_rounding(mgr, s)) {
                    auto r = rounding.find(s);
                    if (r == rounding.end()) throw FpIcp::error("rounding mode without a value: " + s->to_shallow_str());
                    cache[s] = deduction.icp.rounding_term(r->second);
                    continue;
                }
                if (s->arity() == 0) {
                    cache[s] = s;
                    continue;
                }
                stack.push_back({s, true});
                for (uint64_t i = s->arity(); i-- > 0;) stack.push_back({s->children[i], false});
                continue;
            }
            args.clear();
            for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(cache[s->children[i]]);
            cache[s] = mgr->make_term(s->symbol, args);
        }
        const Term_ *r = cache[l.atom()];
        if (r != mgr->true_term && r != mgr->false_term)
            throw FpIcp::error("cannot evaluate " + l.atom()->to_shallow_str() + " on a model");
        if ((r == mgr->true_term) == l.negated()) {
            conflict = constraints[k];
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ conflict analysis

// A bound that every value of its term's initial interval satisfies.
bool FpAcdclSearch::trivially_true(const FpBoundElement &e)
{
    FpValueInterval init;
    init.init(mgr, e.term());
    if (e.is_lower()) return packed_le(e.value, init.lo());
    return packed_le(init.hi(), e.value);
}

// Bounds, holding on the current trail, that together with c entail e (or
// make c fail, for the domain's bottom): the negations of the other
// elements of a learnt constraint, or the current bounds of every term of
// a literal.
void FpAcdclSearch::explain(const FpConstraint *c, const FpBoundElement *e, std::vector<FpBoundElement> &out)
{
    if (const FpBoundsConstraint *b = dynamic_cast<const FpBoundsConstraint *>(c)) {
        for (const FpBoundElement &x : *b) {
            if (e != domain.bottom() && domain.leq(&x, e)) continue;
            IEEEFloat v(x.value);
            v.packed_next(!x.is_lower());
            out.emplace_back(x.term(), !x.is_lower(), v);
        }
        return;
    }
    for (const Term_ *t : constraint_terms[c]) {
        FpValueInterval &i = trail.get_interval(t);
        out.emplace_back(t, true, i.lo());
        out.emplace_back(t, false, i.hi());
    }
}

void FpAcdclSearch::update_marking(const std::vector<FpBoundElement> &elems, size_t &n_current, size_t &bt_level)
{
    for (const FpBoundElement &e : elems) {
        if (trivially_true(e)) continue;
        size_t p = trail.elements.size();
        for (size_t k = 0; k < trail.elements.size(); ++k)
            if (domain.leq(trail.elements[k], &e)) {
                p = k;
                break;
            }
        if (p == trail.elements.size()) throw FpIcp::error("conflict analysis: a bound without a trail element");
        size_t level = 0;
        while (level < level_starts.size() && level_starts[level] <= p) ++level;
        if (level == 0) continue;  // implied by the input constraints
        if (marks[p]) {
            if (domain.leq(&e, marks[p])) {
                domain.release_element(marks[p]);
                marks[p] = domain.new_element(e.term(), e.is_lower(), e.value);
            }
            continue;
        }
        marks[p] = domain.new_element(e.term(), e.is_lower(), e.value);
        if (level >= level_starts.size())
            ++n_current;
        else if (level > bt_level)
            bt_level = level;
    }
}

bool FpAcdclSearch::analyze(std::vector<const FpBoundElement *> &learnt, size_t &level)
{
    marks.assign(trail.elements.size(), nullptr);
    size_t n_current = 0, bt_level = 0;
    std::vector<FpBoundElement> expl;
    if (trail.conflict_term) {
        FpValueInterval &i = trail.get_interval(trail.conflict_term);
        expl.emplace_back(trail.conflict_term, true, i.lo());
        expl.emplace_back(trail.conflict_term, false, i.hi());
    } else {
        explain(conflict, domain.bottom(), expl);
    }
    update_marking(expl, n_current, bt_level);
    auto clear_marks = [&]() {
        for (const FpBoundElement *m : marks) domain.release_element(m);
        marks.clear();
    };
    if (n_current == 0) {
        clear_marks();
        return false;
    }
    size_t p = trail.elements.size();
    const FpBoundElement *uip = nullptr;
    while (p-- > 0) {
        if (!marks[p]) {
            pop_trail();
            continue;
        }
        if (n_current == 1) {
            uip = marks[p];
            marks[p] = nullptr;
            break;
        }
        --n_current;
        const FpConstraint *r = reasons[p];
        const FpBoundElement *m = marks[p];
        marks[p] = nullptr;
        if (!r) {
            domain.release_element(m);
            clear_marks();
            return false;
        }
        pop_trail();
        expl.clear();
        explain(r, m, expl);
        domain.release_element(m);
        update_marking(expl, n_current, bt_level);
    }
    if (!uip) {
        clear_marks();
        return false;
    }
    auto negate = [&](const FpBoundElement *e) {
        IEEEFloat v(e->value);
        v.packed_next(!e->is_lower());
        return domain.new_element(e->term(), !e->is_lower(), v);
    };
    learnt.push_back(negate(uip));
    domain.release_element(uip);
    for (size_t k = marks.size(); k-- > 0;)
        if (marks[k]) learnt.push_back(negate(marks[k]));
    clear_marks();
    level = bt_level;
    return true;
}

bool FpAcdclSearch::search()
{
    for (size_t i = 0; i < constraints.size() && !conflict; ++i) propagate(constraints[i]);
    uint64_t restart_limit = 10, since_restart = 0, level_props = 0;
    for (;;) {
        if (stop) (*stop)();
        if (!conflict) {
            if (qhead < trail.elements.size()) {
                if (++level_props > kLevelPropagationLimit) {
                    qhead = trail.elements.size();
                    continue;
                }
                const FpBoundElement *e = trail.elements[qhead++];
                auto d = deps.find(e->term());
                if (d == deps.end()) continue;
                std::vector<const FpConstraint *> cs = d->second;
                for (const FpConstraint *c : cs)
                    if (!propagate(c)) break;
                if (!conflict) continue;
            } else {
                const FpBoundElement *e = decide();
                if (e == domain.top()) {
                    if (verify()) return true;
                } else {
                    level_starts.push_back(trail.elements.size());
                    enqueue(e, nullptr);
                    ++stats.decisions;
                    level_props = 0;
                    continue;
                }
            }
        }
        ++stats.conflicts;
        if (level_starts.empty()) return false;
        std::vector<const FpBoundElement *> learnt;
        size_t level = 0;
        if (decisions_only || !analyze(learnt, level)) {
            // Not all of the decisions hold; the last decision's negation
            // asserts after the backjump.
            for (const FpBoundElement *e : learnt) domain.release_element(e);
            learnt.clear();
            for (size_t l = level_starts.size(); l-- > 0;) {
                const FpBoundElement *d = trail.elements[level_starts[l]];
                IEEEFloat v(d->value);
                v.packed_next(!d->is_lower());
                learnt.push_back(domain.new_element(d->term(), !d->is_lower(), v));
            }
            level = learnt.size() == 1 ? 0 : level_starts.size() - 1;
        }
        FpBoundsConstraint *c = domain.get_constraint(learnt);
        for (const FpBoundElement *e : learnt) domain.release_element(e);
        add_constraint(c);
        ++stats.learnts;
        backtrack(level);
        conflict = nullptr;
        const FpBoundElement &a = (*c)[0];
        enqueue(domain.new_element(a.term(), a.is_lower(), a.value), c);
        level_props = 0;
        if (++since_restart >= restart_limit) {
            restart_limit = static_cast<uint64_t>(static_cast<double>(restart_limit) * 1.5);
            backtrack(0);
            since_restart = 0;
            ++stats.restarts;
        }
    }
}

// ------------------------------------------------------------ theory solver

FpAcdclSolver::FpAcdclSolver(Configuration::Theory::Fp *c, TermManager *m) : TheorySolver(m), config(c) {}

FpAcdclSolver::~FpAcdclSolver()
{
    for (TheoryEq *e : equalities) e->destroy();
}

bool FpAcdclSolver::log_on(int level) const { return logger->verbosity() >= level && logger->section_enabled("FP"); }

bool FpAcdclSolver::is_alien(const Term_ *t) { return fp::is_alien(term_manager, t); }

void FpAcdclSolver::note_rounding_terms(const Term_ *atom)
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{atom};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (is_rounding(term_manager, t) && !is_concrete_rounding(term_manager, t)) {
            if (rounding_known.insert(t).second) {
                rounding_terms.push_back(t);
                rounding_pending.push_back(t);
            }
            continue;
        }
        for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
    }
}

TheorySolver::TellResult FpAcdclSolver::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (log_on(4)) log(4, "FP") << "FP - " << "tell_atom: " << atom->to_shallow_str() << endlog;
    if (!should_handle(term_manager, atom)) return r;
    note_rounding_terms(atom);
    r.own = r.wants_values = true;
    return r;
}

void FpAcdclSolver::retract_atom(const Term_ *) {}

void FpAcdclSolver::new_decision_level()
{
    trail_marks.push_back(trail.size());
    eq_marks.push_back(equalities.size());
}

void FpAcdclSolver::cancel_until(int level)
{
    if (level < 0 || trail_marks.size() <= static_cast<size_t>(level)) return;
    trail.resize(trail_marks[level]);
    trail_marks.resize(level);
    size_t k = eq_marks[level];
    while (equalities.size() > k) {
        equalities.back()->destroy();
        equalities.pop_back();
    }
    eq_marks.resize(level);
}

bool FpAcdclSolver::assume(TheoryLit l)
{
    trail.push_back(l);
    return true;
}

bool FpAcdclSolver::assume(TheoryEq *eq)
{
    const Type *ty = eq->lhs->symbol->get_output_type();
    if (!term_manager->is_fp_type(ty) && ty != term_manager->fprounding_type) return true;
    equalities.push_back(eq->new_copy());
    return true;
}

bool FpAcdclSolver::has_lemmas() { return !rounding_pending.empty(); }

// A rounding-mode term takes one of the four modes.
TheorySolver::LemmaResult FpAcdclSolver::get_lemma(std::vector<TheoryLit> &out)
{
    const Term_ *r = rounding_pending.front();
    rounding_pending.pop_front();
    out.clear();
    const Term_ *modes[4] = {term_manager->make_fprounding_even(), term_manager->make_fprounding_zero(),
                             term_manager->make_fprounding_plus_inf(), term_manager->make_fprounding_minus_inf()};
    for (const Term_ *m : modes) out.emplace_back(term_manager->make_equal(r, m), false);
    LemmaResult res;
    res.handle = const_cast<Term_ *>(r);
    res.flags = LemmaResult::LEMMA_PERMANENT;
    return res;
}

void FpAcdclSolver::retract_lemma(void *handle)
{
    const Term_ *r = static_cast<const Term_ *>(handle);
    rounding_known.erase(r);
}

void FpAcdclSolver::notify_interface_term(const Term_ *) {}

bool FpAcdclSolver::check(bool approx)
{
    if (approx) return true;
    ++num_checks;
    conflict.clear();
    // Rounding modes fixed by equalities with a constant mode.
    hsh::HashMap<const Term_ *, std::pair<IEEEFloat::rounding_mode, TheoryLit>> modes;
    std::vector<TheoryLit> lits;
    FpIcp probe(term_manager);
    for (TheoryLit l : trail) {
        const Term_ *a = l.atom();
        if (term_manager->get_tag(a->symbol) == SymbolTag::EQ && is_rounding(term_manager, a->children[0])) {
            const Term_ *x = a->children[0], *y = a->children[1];
            if (is_concrete_rounding(term_manager, x)) std::swap(x, y);
            if (!is_concrete_rounding(term_manager, y) || is_concrete_rounding(term_manager, x))
                throw FpIcp::error("the interval floating-point engine does not reason about " + a->to_shallow_str());
            if (l.negated()) continue;
            IEEEFloat::rounding_mode m = probe.get_rounding(y, true);
            auto it = modes.find(x);
            if (it != modes.end() && it->second.first != m) {
                conflict = {it->second.second, l};
                return false;
            }
            modes[x] = {m, l};
            continue;
        }
        lits.push_back(l);
    }
    // A negated equality with the chosen mode contradicts it.
    for (TheoryLit l : trail) {
        const Term_ *a = l.atom();
        if (!l.negated() || term_manager->get_tag(a->symbol) != SymbolTag::EQ || !is_rounding(term_manager, a->children[0]))
            continue;
        const Term_ *x = a->children[0], *y = a->children[1];
        if (is_concrete_rounding(term_manager, x)) std::swap(x, y);
        auto it = modes.find(x);
        if (it != modes.end() && it->second.first == probe.get_rounding(y, true)) {
            conflict = {it->second.second, l};
            return false;
        }
    }
    std::vector<const Term_ *> eq_atoms;
    for (TheoryEq *e : equalities) {
        const Term_ *q = make_interface_equality(term_manager, e->lhs, e->rhs);
        if (q == term_manager->true_term) continue;
        if (q == term_manager->false_term) throw FpIcp::error("contradictory interface equality");
        eq_atoms.push_back(q);
    }
    FpAcdclSearch s(term_manager, termination_test);
    s.decisions_only = config->acdcl_conflict_generalization == 0;
    for (auto &kv : modes) s.set_rounding_value(kv.first, kv.second.first);
    for (TheoryLit l : lits) s.add_literal(l);
    for (const Term_ *q : eq_atoms) s.add_literal(TheoryLit(q, false));
    bool sat = s.search();
    totals.decisions += s.stats.decisions;
    totals.conflicts += s.stats.conflicts;
    totals.propagations += s.stats.propagations;
    totals.learnts += s.stats.learnts;
    totals.restarts += s.stats.restarts;
    if (sat) {
        model = s.values();
        model_rounding.clear();
        for (auto &kv : modes) model_rounding[kv.first] = kv.second.first;
        return true;
    }
    // The conflict: every FP literal and every interface equality of the
    // check (the search keeps no finer account of what it used).
    conflict = trail;
    std::vector<TheoryLit> scratch;
    for (TheoryEq *e : equalities) {
        scratch.clear();
        if (e->explain(scratch, nullptr)) conflict.insert(conflict.end(), scratch.begin(), scratch.end());
    }
    return false;
}

void FpAcdclSolver::get_conflict(std::vector<TheoryLit> &out) { out = conflict; }

const Term_ *FpAcdclSolver::get_model_value(const Term_ *t)
{
    if (term_manager->is_number(t->symbol) || is_concrete_rounding(term_manager, t)) return t;
    if (is_rounding(term_manager, t)) {
        auto it = model_rounding.find(t);
        if (it == model_rounding.end()) return nullptr;
        FpIcp probe(term_manager);
        return probe.rounding_term(it->second);
    }
    if (!is_fp(term_manager, t)) return nullptr;
    auto it = model.find(t);
    if (it != model.end()) {
        const IEEEFloat &v = it->second;
        return term_manager->make_fp_bits_number(v.get_bits(), v.get_format().exp_width, v.get_format().mant_width);
    }
    return evaluate_with_model(term_manager, model, t);
}

lbool FpAcdclSolver::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *va = get_model_value(a), *vb = get_model_value(b);
    if (!va || !vb) return l_Undef;
    return va == vb ? l_True : l_False;
}

std::vector<std::pair<std::string, std::string>> FpAcdclSolver::get_stats() const
{
    return {{"acdcl decisions", std::to_string(totals.decisions)},
            {"acdcl conflicts", std::to_string(totals.conflicts)},
            {"acdcl propagations", std::to_string(totals.propagations)},
            {"acdcl learnts", std::to_string(totals.learnts)},
            {"acdcl restarts", std::to_string(totals.restarts)},
            {"acdcl checks", std::to_string(num_checks)}};
}

} // namespace fp
} // namespace trux
