/*
 * Explains deductions of the interval search: given a constraint and the bound it produced, or the
 * domain's bottom for a conflict, it collects bounds of the trail that serve as the reason and
 * weakens them where it can. abduce copies the relevant intervals into saved_intervals, generalize
 * rewrites that map in place, and abduce turns what is left into elements. Clauses are weakened by
 * reading their bounds, literals by repeated propagation tests that push bounds and take them back
 * through change_trail. The midpoint helpers choose the values those tests try, in an order of bit
 * patterns with NaN lowest.
 */
#include "smt/fp/fpicdeduction.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>

namespace trux {
namespace fp {

namespace utils {

namespace {
// Strips the sign bit, whose weight is half. With 5 exponent and 10 mantissa bits half is 32768,
// so the pattern 32770 gives 2.
QNumber magnitude(const IEEEFloat &v)
{
    const IEEEFloat::format &f = v.get_format();
    QNumber half(1L);
    for (unsigned long i = 0; i < f.exp_width + f.mant_width; ++i) half *= 2L;
    QNumber b = v.get_bits();
    return b >= half ? b - half : b;
}

// Packed position of a value: NaN lowest, -0 at -1, +0 at 0.
QNumber packed_pos(const IEEEFloat &v)
{
    if (v.is_nan()) {
        // Every NaN shares the one position just below minus infinity. The recursion is one level
        // deep, since an infinity is not a NaN.
        IEEEFloat m(v.get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
        m.self_inf(true);
        return packed_pos(m) - 1L;
    }
    QNumber m = magnitude(v);
    return v.get_sign() ? -m - 1L : m;
}

// Inverse of packed_pos: k = -1 gives the pattern half, which is -0, and k = -3 gives half + 2.
// Any position below minus infinity becomes NaN.
IEEEFloat from_pos(const QNumber &k, const IEEEFloat::format &f)
{
    QNumber half(1L);
    for (unsigned long i = 0; i < f.exp_width + f.mant_width; ++i) half *= 2L;
    IEEEFloat ninf(f, IEEEFloat::ROUND_NEAREST_EVEN);
    ninf.self_inf(true);
    if (k < packed_pos(ninf)) {
        IEEEFloat n(f, IEEEFloat::ROUND_NEAREST_EVEN);
        n.self_nan();
        return n;
    }
    if (k < QNumber(0L)) return IEEEFloat::from_bits(half + (-k - 1L), f);
    return IEEEFloat::from_bits(k, f);
}
} // namespace

// Halves the number of representable values between the ends, not their numeric distance, so it
// also works for NaN and for ends of very different size.
IEEEFloat pick_mid_packed(const IEEEFloat &x, const IEEEFloat &y)
{
    bool rev = packed_lt(y, x);
    QNumber mx = magnitude(x), my = magnitude(y);
    const IEEEFloat::format &f = x.get_format();
    if (x.get_sign() != y.get_sign() && mx == my) {
        IEEEFloat z(f, IEEEFloat::ROUND_NEAREST_EVEN);
        return z;
    }
    // Positions in the packed order: the midpoint, strictly above the
    // lower end when the ends are in order.
    QNumber px = packed_pos(x), py = packed_pos(y);
    QNumber lo = rev ? py : px, hi = rev ? px : py;
    QNumber h = ((hi - lo) / QNumber(2L)).floor();
    // Adjacent ends give h = 0. Positions 4 and 5 in order then yield 5, while 5 and 4 reversed
    // yield 4, so in both cases the result has left x. Positions 4 and 9 yield 6.
    if (!rev && h == QNumber(0L)) h = QNumber(1L);
    return from_pos(lo + h, f);
}

// Numeric midpoint computed as b + (a - b) / 2 with a the larger end: 4 and 1 give 3, then 1.5,
// then 2.5. One infinite end is replaced by the largest finite value of its sign. For neighbouring
// values rounding can return one of the ends, which the caller has to check.
IEEEFloat pick_mid_avg(IEEEFloat a, IEEEFloat b)
{
    if (a.is_nan() || b.is_nan()) return pick_mid_packed(a, b);
    const IEEEFloat::format f = a.get_format();
    if (a < b) std::swap(a, b);
    IEEEFloat zero(f, IEEEFloat::ROUND_NEAREST_EVEN);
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
    return a;
}

} // namespace utils

// Tells which terms the engine treats as variables. Numerals are interpreted constants and so are
// not leaves, while an if-then-else, an array read or a conversion from a bit-vector is opaque
// despite its arguments.
bool is_leaf_symbol(TermManager *mgr, const Term_ *t)
{
    if (t->arity() == 0) return !mgr->is_interpreted(t->symbol);
    SymbolTag::tag tag = mgr->get_tag(t->symbol);
    if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ || tag == SymbolTag::FP_FROM_SBV ||
        tag == SymbolTag::FP_FROM_UBV)
        return true;
    return mgr->is_uninterpreted_function(t->symbol);
}

// The complement within the total packed order, so no value satisfies both bounds and none falls
// between them. A lower bound at position 5 becomes an upper bound at 4, and an upper bound at 5
// becomes a lower bound at 6.
FpBoundElement negate_bound(const FpBoundElement &b)
{
    IEEEFloat v(b.value);
    v.packed_next(!b.is_lower());
    return FpBoundElement(b.term(), !b.is_lower(), v);
}

// A limit of 0 is stored as -1, which generalize_with_search turns into an unlimited budget.
FpIntervalAbductionManager::FpIntervalAbductionManager(Logger *l, FpIntervalDomain &d, int level, bool proof,
                                                       bool cheap, int limit, bool unf)
    : logger(l), domain(&d), tm(d.mgr), generalize_level(level), generalize_in_proofs(proof), cheap_search(cheap),
      generalization_limit(limit == 0 ? -1 : limit), unfair(unf),
      // The conflict tests log their propagation like the search's own;
      // inverse projections only for the deeper generalisation levels.
      icp(l, d, level > 1, 1), stats_(&own_stats)
{
}

const hsh::HashSet<const Term_ *> &FpIntervalAbductionManager::get_dependencies(const FpConstraint *c)
{
    // Literals are cached by atom, so both polarities share one entry.
    if (const FpTLitConstraint *t = dynamic_cast<const FpTLitConstraint *>(c)) {
        const Term_ *a = t->lit.atom();
        auto it = dep_cache.find(a);
        if (it != dep_cache.end()) return it->second;
        hsh::HashSet<const Term_ *> &d = dep_cache[a];
        hsh::HashSet<const Term_ *> seen;
        std::vector<const Term_ *> stack{a};
        while (!stack.empty()) {
            const Term_ *s = stack.back();
            stack.pop_back();
            if (!seen.insert(s).second) continue;
            // Constants (numerals included) and the engine's variables are
            // what the atom depends on; everything else is walked through.
            if (s->arity() == 0 || is_leaf_symbol(tm, s)) {
                d.insert(s);
                continue;
            }
            for (uint64_t i = 0; i < s->arity(); ++i) stack.push_back(s->children[i]);
        }
        return d;
    }
    // The set for a clause is a member refilled here, so the returned reference holds its contents
    // only until the next call with a clause.
    bound_terms.clear();
    for (const FpBoundElement &e : static_cast<const FpBoundsConstraint &>(*c)) bound_terms.insert(e.term());
    return bound_terms;
}

// Pushes only a strictly tighter bound, and records the side in info and the term in change_trail
// so that undo can pop exactly that entry. A bound that adds nothing leaves no record.
void FpIntervalAbductionManager::push_bound(FpValueElement &values, const FpBoundElement &b)
{
    const Term_ *t = b.term();
    FpValueInterval &i = values[t];
    if (!i.initialized()) i.init(tm, t);
    if (b.is_lower()) {
        if (!packed_lt(i.lo(), b.value)) return;
        i.info.push_back(FpValueInterval::INFO_LOWER);
        i.lower.push_back(b.value);
    } else {
        if (!packed_lt(b.value, i.hi())) return;
        i.info.push_back(FpValueInterval::INFO_UPPER);
        i.upper.push_back(b.value);
    }
    change_trail.push_back(t);
}

// Pops back to the nearest null marker and removes it, or empties the trail if there is none.
// Entries must go in reverse order because info.back() says which side of the interval was pushed
// last.
void FpIntervalAbductionManager::undo(FpValueElement &values)
{
    while (!change_trail.empty()) {
        const Term_ *t = change_trail.back();
        change_trail.pop_back();
        if (!t) return;
        FpValueInterval &i = values[t];
        if (i.info.back() == FpValueInterval::INFO_LOWER)
            i.lower.pop_back();
        else
            i.upper.pop_back();
        i.info.pop_back();
    }
}

// Tests whether propagation still refutes the constraint with all frames but skip, on top of what
// values already holds. Passing frames.size() skips none. A false result means only that the
// propagation found no conflict, so callers then keep the stronger bound.
bool FpIntervalAbductionManager::conflict_test(FpValueElement &values,
                                               const std::vector<FpIntervalSearchFrame> &frames, size_t skip)
{
    change_trail.push_back(nullptr);
    for (size_t j = 0; j < frames.size(); ++j)
        if (j != skip) push_bound(values, frames[j].bound);
    bool sat = icp.check_sat(values, *constraint, icp_rounds, false);
    undo(values);
    return !sat;
}

bool FpIntervalAbductionManager::debug_is_conflict(const std::vector<FpIntervalSearchFrame> &frames,
                                                   FpValueElement &values)
{
    return conflict_test(values, frames, frames.size());
}

// Holds when each frame's bound is implied by the intervals in values. For an interval from 3 to
// 7, a lower bound of 2 passes and one of 4 fails; a term without an interval fails too.
bool FpIntervalAbductionManager::debug_is_generalization(const std::vector<FpIntervalSearchFrame> &frames,
                                                         const FpValueElement &values) const
{
    for (const FpIntervalSearchFrame &f : frames) {
        auto it = values.find(f.bound.term());
        if (it == values.end()) return false;
        if (f.bound.is_lower()) {
            if (packed_lt(it->second.lo(), f.bound.value)) return false;
        } else if (packed_lt(f.bound.value, it->second.hi())) {
            return false;
        }
    }
    return true;
}

// Appends to out the bounds that, together with c, imply b, or contradict c when b is bottom.
void FpIntervalAbductionManager::abduce(FpIntervalChoiceHeuristic &heuristic, FpBoundsTrail &trail, uint64_t,
                                        const FpBoundElement *const &b, const FpConstraint &c, bool proof_mode,
                                        std::vector<const FpBoundElement *> &out)
{
    ++stats_->calls;
    const hsh::HashSet<const Term_ *> &deps = get_dependencies(&c);
    const Term_ *bt = b == domain->bottom() ? nullptr : b->term();
    int level = proof_mode ? (generalize_in_proofs ? 1 : 0) : generalize_level;
    const FpBoundsConstraint *clause = dynamic_cast<const FpBoundsConstraint *>(&c);
    if (level == 0 && clause) {
        for (const FpBoundElement &e : *clause) {
            // Bounds of the clause that lie under b are what was deduced, so they are no part of
            // the reason; the others must have been false. From "x at least 5 or y at most 2" with
            // b "y at most 2", the reason is x at most 4, in positions.
            if (b != domain->bottom() && domain->leq(&e, b)) continue;
            FpBoundElement n = negate_bound(e);
            out.push_back(domain->new_element(n.term(), n.is_lower(), n.value));
        }
        return;
    }
    saved_intervals.clear();
    for (auto &kv : trail.intervals) {
        const Term_ *t = kv.first;
        // Numerals are among the dependencies but are filtered out here: their value is fixed and
        // needs no reason.
        if (!kv.second.initialized() || !is_leaf_symbol(tm, t)) continue;
        if (t == bt || deps.count(t)) saved_intervals[t] = kv.second;
    }
    if (level != 0) {
        constraint = &c;
        bound = b;
        generalize(heuristic, proof_mode);
    }
    for (auto &kv : saved_intervals) {
        const FpValueInterval &i = kv.second;
        // NaN is the lowest value and plus infinity the highest, so a bound at either end excludes
        // nothing and is left out.
        if (!i.lo().is_nan()) out.push_back(domain->new_element(kv.first, true, i.lo()));
        if (!(i.hi().is_inf() && !i.hi().get_sign())) out.push_back(domain->new_element(kv.first, false, i.hi()));
    }
}

void FpIntervalAbductionManager::generalize(FpIntervalChoiceHeuristic &heuristic, bool proof_mode)
{
    stats *s = stats_;
    double start = get_cpu_time_sec();
    if (constraint && dynamic_cast<const FpTLitConstraint *>(constraint))
        generalize_with_search(heuristic, proof_mode);
    else
        generalize_syntactically();
    s->time += get_cpu_time_sec() - start;
}

// Each bound of a clause is false under the saved intervals, and the weakest bound that keeps it
// false can be read off directly, without propagation.
void FpIntervalAbductionManager::generalize_syntactically()
{
    const FpBoundsConstraint &cl = static_cast<const FpBoundsConstraint &>(*constraint);
    size_t skip = cl.size();
    // Looks for the clause's bound that the negated deduction makes false, as that one needs no
    // reason. If "x at least 5" was deduced, its negation caps x at 4, which falsifies the
    // clause's own "x at least 5". For a conflict nothing is skipped.
    if (bound != domain->bottom()) {
        FpBoundElement nb = negate_bound(*bound);
        FpValueInterval i0;
        i0.init(tm, nb.term());
        if (nb.is_lower())
            i0.lower.back() = nb.value;
        else
            i0.upper.back() = nb.value;
        for (size_t j = 0; j < cl.size(); ++j) {
            const FpBoundElement &e = cl[j];
            if (e.term() != nb.term()) continue;
            bool is_false = e.is_lower() ? packed_lt(i0.hi(), e.value) : packed_lt(e.value, i0.lo());
            if (is_false) {
                skip = j;
                break;
            }
        }
    }
    FpValueElement v;
    for (size_t j = 0; j < cl.size(); ++j) {
        if (j == skip) continue;
        const FpBoundElement &e = cl[j];
        const Term_ *t = e.term();
        auto it = saved_intervals.find(t);
        FpValueInterval iv;
        if (it != saved_intervals.end())
            iv = it->second;
        else
            iv.init(tm, t);
        FpValueInterval &J = v[t];
        if (!J.initialized()) J.init(tm, t);
        if (!e.is_lower()) {
            if (packed_lt(J.lo(), iv.lo())) J.lower.back() = iv.lo();
            // "At most v" is false from the successor of v upwards. With v at position 3 and a
            // saved lower end at 7, the lower end drops to 4. The other branch mirrors this for
            // upper ends.
            IEEEFloat w(e.value);
            w.packed_next(true);
            if (packed_lt(w, iv.lo())) {
                ++stats_->syntactic_generalizations;
                J.lower.back() = w;
            }
        } else {
            if (packed_lt(iv.hi(), J.hi())) J.upper.back() = iv.hi();
            IEEEFloat w(e.value);
            w.packed_next(false);
            if (packed_lt(iv.hi(), w)) {
                ++stats_->syntactic_generalizations;
                J.upper.back() = w;
            }
        }
    }
    saved_intervals.clear();
    for (auto &kv : v) saved_intervals[kv.first] = kv.second;
}

namespace {
// Whether the bound is strictly tighter than c, that is, whether there is room to relax it as far
// as c.
bool beyond(const FpBoundElement &b, const IEEEFloat &c)
{
    return b.is_lower() ? packed_lt(c, b.value) : packed_lt(b.value, c);
}
} // namespace

// Weakens the reason of a literal in two passes: first dropping whole bounds, then moving the
// remaining ones towards their limits. A change is kept only if propagation still finds the
// conflict.
void FpIntervalAbductionManager::generalize_with_search(FpIntervalChoiceHeuristic &heuristic, bool proof_mode)
{
    FpValueElement values;
    const Term_ *pivot = nullptr;
    if (bound != domain->bottom()) {
        push_bound(values, negate_bound(*bound));
        const FpTLitConstraint *t = static_cast<const FpTLitConstraint *>(constraint);
        if (!bound->is_lower() && t->lit.negated()) pivot = bound->term();
    }
    // Forgets the push of the negated deduction, so that no later undo removes it: every test
    // below runs with it in place.
    change_trail.clear();
    std::vector<FpIntervalSearchFrame> &frames = heuristic.get_search_candidates(saved_intervals);
    // The budget counts relaxing attempts per frame: 3 limits with a limit of 4 allow 12, and -1
    // means no bound.
    for (FpIntervalSearchFrame &f : frames)
        f.budget = generalization_limit < 1 ? -1 : static_cast<int>(f.limits.size()) * generalization_limit;
    if (!unfair) std::make_heap(frames.begin(), frames.end());
    if (frames.empty()) return;
    // If propagation cannot reproduce the conflict from the starting bounds, no weakening could be
    // confirmed, and saved_intervals stays as it was.
    if (!proof_mode && !debug_is_conflict(frames, values)) return;
    for (size_t i = 0; i < frames.size();) {
        if (stop) (*stop)();
        FpIntervalSearchFrame &f = frames[i];
        if (!f.max_limit_inf() || (pivot && f.bound.is_lower() && f.bound.term() == pivot)) {
            ++i;
            continue;
        }
        ++stats_->search_attempts;
        if (conflict_test(values, frames, i)) {
            ++stats_->search_generalizations;
            if (logger && logger->verbosity() >= 3 && logger->section_enabled("FPACDCL"))
                (*logger)("FPACDCL") << loglevel(3) << "FPABD - " << "REMOVED: " << i << ", " << f.bound.to_str() << endlog;
            // The last frame takes the freed slot, so i must not advance or that frame would go
            // untested.
            frames[i] = frames.back();
            frames.pop_back();
        } else {
            ++i;
        }
    }
    if (frames.empty()) return;
    size_t n = frames.size();
    // Frames from n on are finished. They stay in the vector because the tests must still push
    // their bounds. The front frame is relaxed until it meets its last limit, then goes on to the
    // limit before it, and retires after the first one.
    while (n > 0) {
        if (stop) (*stop)();
        FpIntervalSearchFrame &f = frames[0];
        const IEEEFloat c = f.limits.back().second;
        if (beyond(f.bound, c)) {
            try_relaxing(values, frames, 0);
        } else if (f.limits.size() > 1) {
            f.limits.pop_back();
            if (!unfair) std::make_heap(frames.begin(), frames.begin() + static_cast<long>(n));
        } else {
            std::swap(frames[0], frames[n - 1]);
            --n;
            if (!unfair) std::make_heap(frames.begin(), frames.begin() + static_cast<long>(n));
        }
    }
    // Terms whose frames were all dropped vanish from the map here, and so from the reason.
    saved_intervals.clear();
    for (const FpIntervalSearchFrame &f : frames) {
        const Term_ *t = f.bound.term();
        FpValueInterval &i = saved_intervals[t];
        if (!i.initialized()) i.init(tm, t);
        if (f.bound.is_lower())
            i.lower.back() = f.bound.value;
        else
            i.upper.back() = f.bound.value;
    }
}

// One step of a search between the current bound and a limit. With a lower bound of 8 and a single
// limit of 0 it tries 4; on failure the limit becomes 4 and the next try is 6, on success the
// bound itself becomes 4.
void FpIntervalAbductionManager::try_relaxing(FpValueElement &values, std::vector<FpIntervalSearchFrame> &frames,
                                              size_t k)
{
    ++stats_->search_attempts;
    change_trail.push_back(nullptr);
    for (size_t j = 0; j < frames.size(); ++j)
        if (j != k) push_bound(values, frames[j].bound);
    FpIntervalSearchFrame &f = frames[k];
    const IEEEFloat c = cheap_search ? f.limits.back().second : f.limits.front().second;
    IEEEFloat v;
    if (cheap_search || f.budget == 0) {
        v = c;
    } else {
        v = utils::pick_mid_avg(f.bound.value, c);
        // An average that rounds back to the current bound would test nothing new, so the step is
        // taken over bit patterns instead.
        if (packed_eq(v, f.bound.value)) v = utils::pick_mid_packed(f.bound.value, c);
    }
    bool log3 = logger && logger->verbosity() >= 3 && logger->section_enabled("FPACDCL");
    if (log3)
        (*logger)("FPACDCL") << loglevel(3) << "FPABD - " << "Try relaxing from: " << f.bound.to_str() << " to: " << v.to_str()
                                  << ", constr: " << static_cast<const void *>(constraint) << endlog;
    // Keeps the old value while the trial value stands in the bound; a failed test restores it
    // from here.
    f.max_limit = f.bound.value;
    f.bound.value = v;
    if (f.budget > 0) --f.budget;
    push_bound(values, f.bound);
    bool held = !icp.check_sat(values, *constraint, icp_rounds, false);
    undo(values);
    if (log3) (*logger)("FPACDCL") << loglevel(3) << "FPABD - " << "   " << (held ? "OK" : "FAIL") << endlog;
    if (!held) {
        // When the limit itself fails, it is pulled onto the old bound. That leaves no room
        // between them, so the caller moves on instead of trying the same value again.
        if (packed_eq(v, f.limits.back().second)) v = f.max_limit;
        f.limits.back().second = v;
        f.bound.value = f.max_limit;
    } else {
        ++stats_->search_generalizations;
        f.max_limit = v;
    }
}

} // namespace fp
} // namespace trux
