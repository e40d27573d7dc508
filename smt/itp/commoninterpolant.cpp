// Interpolants of theory conflicts from literals over common terms.
#include "smt/utils/rusage.h"
#include "smt/itp/commoninterpolant.h"

#include "smt/itp/tclassifier.h"
#include "smt/itp/lemmaoracle.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/qnumber.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace trux {
namespace itp {

namespace {

// Units of counted oracle work (smt/itp/lemmaoracle.h) for the questions
// of one conflict, and for those over the conflict's own literals.
// About a microsecond a unit: the CPU seconds of the bounds below are
// some three times what the units take.
const uint64_t kAllWork = 6000000;
const uint64_t kFirstWork = 2500000;

} // namespace

const Term_ *lit_term(TermManager *m, const TheoryLit &l)
{
    return l.negated() ? m->make_not(l.atom()) : l.atom();
}

SimplificationOff::SimplificationOff(TermManager *mgr) : m(mgr), saved(mgr->simplification_enabled)
{
    m->simplification_enabled = false;
}

SimplificationOff::~SimplificationOff() { m->simplification_enabled = saved; }

namespace {

using C = TheoryAtomClassifier;

bool is_array(TermManager *m, const Term_ *t)
{
    const Type *ty = t->symbol->get_output_type();
    return ty->components.size() == 3 && ty->components[0] == m->array_ctor_type;
}

// Whether t can stand where a term of type ty is expected (an integer
// term at a real index, say).
bool fits(TermManager *m, const Term_ *t, const Type *ty)
{
    const Type *tt = t->symbol->get_output_type();
    return tt == ty || m->is_subtype(tt, ty);
}

// For arrays u, v of the pool and each index k of `indices`, the weak
// equality u = write(v, k, read(u, k)) (u and v agree everywhere but at k)
// and, with `reads`, the equality read(u, k) = read(v, k), until `out`
// holds `limit` atoms.
void append_atoms_at(TermManager *m, const std::vector<const Term_ *> &pool, const std::vector<const Term_ *> &indices,
                     size_t limit, bool reads, std::vector<const Term_ *> &out)
{
    for (const Term_ *u : pool) {
        if (!is_array(m, u))
            continue;
        const Type *ix = u->symbol->get_output_type()->components[1];
        for (const Term_ *v : pool) {
            if (v == u || v->symbol->get_output_type() != u->symbol->get_output_type())
                continue;
            for (const Term_ *k : indices) {
                if (!fits(m, k, ix) || out.size() >= limit)
                    continue;
                out.push_back(m->make_equal(u, m->make_array_write(v, k, m->make_array_read(u, k))));
                if (reads && u->id < v->id)
                    out.push_back(m->make_equal(m->make_array_read(u, k), m->make_array_read(v, k)));
            }
        }
    }
}

// Atoms over the vocabulary: equalities of terms of one type; for an
// array u and an element e, u = const(e) (u holds e everywhere); and for
// arrays u, v and an index k the weak equality u = write(v, k, read(u, k))
// (u and v agree everywhere but at k).
std::vector<const Term_ *> candidate_atoms(TermManager *m, const std::vector<const Term_ *> &pool)
{
    const size_t limit = 160;
    std::vector<const Term_ *> out;
    SimplificationOff off(m);
    for (size_t i = 0; i < pool.size() && out.size() < limit; ++i) {
        for (size_t j = i + 1; j < pool.size() && out.size() < limit; ++j)
            if (pool[i]->symbol->get_output_type() == pool[j]->symbol->get_output_type())
                out.push_back(m->make_equal(pool[i], pool[j]));
    }
    for (const Term_ *u : pool) {
        if (!is_array(m, u))
            continue;
        const Type *ty = u->symbol->get_output_type();
        for (const Term_ *e : pool)
            if (e->symbol->get_output_type() == ty->components[2] && out.size() < 2 * limit)
                out.push_back(m->make_equal(u, m->make_array_const(ty, e)));
    }
    append_atoms_at(m, pool, pool, 2 * limit, false, out);
    return out;
}

const Term_ *conj(TermManager *m, const std::vector<const Term_ *> &fs)
{
    const Term_ *r = m->true_term;
    for (const Term_ *f : fs)
        r = m->make_and(r, f);
    return r;
}

} // namespace

std::vector<const Term_ *> common_terms(TermManager *m, C *c, const std::vector<const Term_ *> &atoms,
                                        bool by_groups)
{
    const size_t limit = 24;
    std::vector<const Term_ *> out, stack(atoms.begin(), atoms.end());
    std::unordered_set<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second)
            continue;
        for (uint64_t i = 0; i < t->arity(); ++i)
            stack.push_back(t->children[i]);
        if (t->symbol->get_output_type() == m->bool_type || out.size() >= limit)
            continue;
        if ((by_groups || c->classify(t, false) == C::AB_COMMON) && c->group_common(t))
            out.push_back(t);
    }
    std::vector<const Term_ *> reads;
    SimplificationOff off(m);
    for (const Term_ *a : out) {
        if (!is_array(m, a))
            continue;
        const Type *ix = a->symbol->get_output_type()->components[1];
        for (const Term_ *k : out) {
            if (!fits(m, k, ix) || out.size() + reads.size() >= 2 * limit)
                continue;
            const Term_ *r = m->make_array_read(a, k);
            if (seen.insert(r).second)
                reads.push_back(r);
        }
    }
    out.insert(out.end(), reads.begin(), reads.end());
    return out;
}

void add_common_forms(TermManager *m, C *c, const std::vector<TheoryLit> &conflict, size_t n,
                      std::vector<const Term_ *> &atoms)
{
    std::vector<const Term_ *> from, to;
    for (const TheoryLit &l : conflict) {
        const Term_ *e = l.atom();
        if (l.negated() || !m->is_equality(e->symbol))
            continue;
        bool c0 = c->classify(e->children[0], false) == C::AB_COMMON;
        bool c1 = c->classify(e->children[1], false) == C::AB_COMMON;
        if (c0 != c1) {
            from.push_back(e->children[c0 ? 1 : 0]);
            to.push_back(e->children[c0 ? 0 : 1]);
        }
    }
    if (from.empty())
        return;
    for (size_t i = 0; i < n; ++i) {
        const Term_ *t = m->substitute(atoms[i], from, to);
        if (t != atoms[i])
            atoms.push_back(t);
    }
}

namespace {

// One search over the candidates: the literals that A (with the context a
// of its side) implies, when they refute B (with its context), or the
// negation of those that B implies, when A refutes them. Questions stop
// once the bound has passed: what is found by then is still implied.
const Term_ *search(TermManager *m, LemmaOracle &o, const std::vector<const Term_ *> &A,
                    const std::vector<const Term_ *> &B, const std::vector<const Term_ *> &cands,
                    const WorkBound &bound)
{
    auto late = [&] { return bound.passed(); };
    if (o.unsat(A))
        return m->false_term;
    if (o.unsat(B))
        return m->true_term;
    // A candidate is asked about only while no model of the side seen so
    // far gives it the other value: each model answers many questions.
    auto implied = [&](const std::vector<const Term_ *> &side) {
        std::vector<const Term_ *> out, q = side;
        std::vector<int> vals;
        // Bit 1: t may follow, bit 2: not t may follow.
        std::vector<unsigned> open(cands.size(), 3);
        auto learn = [&] {
            for (size_t i = 0; i < cands.size(); ++i)
                if (vals[i] == 1)
                    open[i] &= ~2u;
                else if (vals[i] == 0)
                    open[i] &= ~1u;
        };
        if (o.check(q, cands, vals) == 1)
            learn();
        q.push_back(nullptr);
        for (size_t i = 0; i < cands.size(); ++i) {
            const Term_ *t = cands[i];
            for (unsigned bit : {1u, 2u}) {
                if (!(open[i] & bit) || late())
                    continue;
                q.back() = bit == 1 ? m->make_not(t) : t;
                int r = o.check(q, cands, vals);
                if (r == 0) {
                    out.push_back(bit == 1 ? t : m->make_not(t));
                    break;
                }
                if (r == 1)
                    learn();
            }
        }
        return out;
    };
    // The literals of one side refute the other, reduced to those the
    // refutation needs.
    auto refutes = [&](std::vector<const Term_ *> &lits, const std::vector<const Term_ *> &other) {
        auto unsat_with = [&](const std::vector<const Term_ *> &ls) {
            std::vector<const Term_ *> q = other;
            q.insert(q.end(), ls.begin(), ls.end());
            return o.unsat(q);
        };
        if (!unsat_with(lits))
            return false;
        for (size_t i = lits.size(); i-- > 0;) {
            if (late())
                break;
            std::vector<const Term_ *> fewer = lits;
            fewer.erase(fewer.begin() + static_cast<long>(i));
            if (unsat_with(fewer))
                lits = fewer;
        }
        return true;
    };
    std::vector<const Term_ *> ia = implied(A);
    if (refutes(ia, B))
        return conj(m, ia);
    std::vector<const Term_ *> ib = implied(B);
    if (refutes(ib, A))
        return m->make_not(conj(m, ib));
    return nullptr;
}

} // namespace

namespace {

// Index sorts whose values the naming below can write: the integers, the
// reals and the bit-vectors.
bool nameable_sort(TermManager *m, const Type *ty)
{
    return ty == m->int_type || ty == m->real_type || m->is_bv_type(ty);
}

// The indices of reads and writes, of a sort that has names for its
// values, that are over the symbols of one side's groups only, with that
// side (0 A, 1 B): those of the conflict's atoms first, then those of the
// formulas.
std::vector<std::pair<const Term_ *, int>> local_indices(TermManager *m, C *c, const std::vector<const Term_ *> &atoms,
                                                         const std::vector<const Term_ *> &formulas)
{
    const size_t limit = 4;
    std::vector<std::pair<const Term_ *, int>> out;
    std::unordered_set<const Term_ *> seen, taken;
    for (const auto *fs : {&atoms, &formulas}) {
        std::vector<const Term_ *> stack(fs->rbegin(), fs->rend());
        while (!stack.empty() && out.size() < limit) {
            const Term_ *t = stack.back();
            stack.pop_back();
            if (!seen.insert(t).second)
                continue;
            for (uint64_t i = 0; i < t->arity(); ++i)
                stack.push_back(t->children[i]);
            if (!m->is_array_read(t->symbol) && !m->is_array_write(t->symbol))
                continue;
            const Term_ *x = t->children[1];
            if (!nameable_sort(m, x->symbol->get_output_type()) || c->group_common(x) || !taken.insert(x).second)
                continue;
            int side = c->group_status(x);
            if (side == 0 || side == 1)
                out.emplace_back(x, side);
        }
    }
    return out;
}

// A linear form: the summands with their coefficients.
using LinearForm = std::vector<std::pair<const Term_ *, QNumber>>;

// The linear form of an arithmetic term, k times it added to `coef` (per
// summand that is not a sum, a product by a number or a number) and to
// `constant`.
void add_linear(TermManager *m, const Term_ *t, const QNumber &k, LinearForm &coef, QNumber &constant)
{
    QNumber v;
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if (m->is_number(t->symbol, &v)) {
        constant += k * v;
    } else if (tag == SymbolTag::PLUS) {
        for (uint64_t i = 0; i < t->arity(); ++i)
            add_linear(m, t->children[i], k, coef, constant);
    } else if (tag == SymbolTag::TIMES && t->arity() == 2 && m->is_number(t->children[0]->symbol, &v)) {
        add_linear(m, t->children[1], k * v, coef, constant);
    } else if (tag == SymbolTag::TIMES && t->arity() == 2 && m->is_number(t->children[1]->symbol, &v)) {
        add_linear(m, t->children[0], k * v, coef, constant);
    } else {
        for (auto &[u, c] : coef)
            if (u == t) {
                c += k;
                return;
            }
        coef.emplace_back(t, k);
    }
}

// The linear form lhs - rhs of an arithmetic comparison, in coef and
// constant; false for another atom.
bool comparison_form(TermManager *m, const Term_ *t, LinearForm &coef, QNumber &constant)
{
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || t->arity() != 2)
        return false;
    const Type *ty = t->children[0]->symbol->get_output_type();
    if (ty != m->int_type && ty != m->real_type)
        return false;
    constant = QNumber(0);
    add_linear(m, t->children[0], QNumber(1), coef, constant);
    add_linear(m, t->children[1], QNumber(-1), coef, constant);
    return true;
}

// x solved from the linear form sum(k_u * u) + constant of an atom in
// which x has the coefficient cx: the sum of (-k_u / cx) * u over the
// other summands, plus -constant / cx. With `partial`, the summands over
// symbols of one side only are left out (the offsets that the models give
// stand for them), the result needs a common summand, and for an integer
// x a fractional sum, or one over a rational term, is rounded down;
// without it, such a summand, fraction or rational term leaves x unsolved.
// Null when unsolved.
const Term_ *solved_for(TermManager *m, C *c, const LinearForm &coef, const QNumber &constant, const Term_ *x,
                        bool partial)
{
    QNumber cx(0);
    for (const auto &[u, k] : coef)
        if (u == x)
            cx = k;
    if (cx.is_zero())
        return nullptr;
    bool integer = x->symbol->get_output_type() == m->int_type, fractional = false, rational = false;
    const Term_ *sum = nullptr;
    for (const auto &[u, k] : coef) {
        if (u == x || k.is_zero())
            continue;
        if (!c->group_common(u)) {
            if (partial)
                continue;
            return nullptr;
        }
        QNumber q = -k / cx;
        fractional = fractional || !q.is_integer();
        rational = rational || (integer && u->symbol->get_output_type() != m->int_type);
        const Term_ *y = q == QNumber(1) ? u : m->make_times(m->make_number(q), u);
        sum = sum ? m->make_plus(sum, y) : y;
    }
    if (partial && !sum)
        return nullptr;
    QNumber d = -constant / cx;
    fractional = fractional || !d.is_integer();
    if (!d.is_zero())
        sum = sum ? m->make_plus(sum, m->make_number(d)) : m->make_number(d);
    else if (!sum)
        sum = m->make_number(d);
    if (!integer || (!fractional && !rational))
        return sum;
    // An integer x at a fraction of common terms (2 * x = s0), or at a sum
    // over a rational term (x = r + 1, which no integer term can replace:
    // the term put for x must be of x's type): the floor of the sum,
    // which the offsets then correct.
    return partial ? m->make_floor(sum) : nullptr;
}

// The atoms of formulas: their Boolean subterms reached through and, or,
// not and iff that are none of these, each once, in the order a walk from
// the first formula meets them.
std::vector<const Term_ *> boolean_atoms(TermManager *m, const std::vector<const Term_ *> &formulas)
{
    std::vector<const Term_ *> atoms, stack(formulas.rbegin(), formulas.rend());
    std::unordered_set<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second || t->symbol->get_output_type() != m->bool_type)
            continue;
        const SymbolTag::tag tag = m->get_tag(t->symbol);
        if (tag == SymbolTag::AND || tag == SymbolTag::OR || tag == SymbolTag::NOT || tag == SymbolTag::IFF) {
            for (uint64_t i = 0; i < t->arity(); ++i)
                stack.push_back(t->children[i]);
            continue;
        }
        atoms.push_back(t);
    }
    return atoms;
}

// The common part of x as the arithmetic atoms of the side's formulas
// define it: for an atom sum(c_y * y) + k op 0 with a coefficient c_x of
// x, the sum of (-c_y / c_x) * y over its common summands y, plus -k / c_x
// (x = 2 * s0 + 1 gives 2 * s0 + 1, x + a = s0 + s1 gives s0 + s1, and
// 2 * x = s0 + 1 for an integer x the floor of (s0 + 1) / 2). The other
// summands are left to the offsets that the enumeration finds.
std::vector<const Term_ *> defining_sums(TermManager *m, C *c, const std::vector<const Term_ *> &side, const Term_ *x)
{
    const size_t limit = 4;
    std::vector<const Term_ *> out;
    for (const Term_ *t : boolean_atoms(m, side)) {
        if (out.size() >= limit)
            break;
        LinearForm coef;
        QNumber constant;
        if (!comparison_form(m, t, coef, constant))
            continue;
        const Term_ *sum = solved_for(m, c, coef, constant, x, true);
        if (sum && std::find(out.begin(), out.end(), sum) == out.end())
            out.push_back(sum);
    }
    return out;
}

// Terms over the common vocabulary that name a local index x as far as
// its side's formulas go: the values x can take, when the side allows
// only a few, and for a common term t of its sort the terms t + d for the
// offsets d that x - t can take, when only a few (t + d modulo the width
// for a bit-vector index), and last the common terms equal to x in each
// model, when a few such terms cover every model. The common terms tried
// are the sums that the side's arithmetic atoms define x by, then the
// common terms of the vocabulary. Each value comes from a model of the
// side with the values found so far excluded; the list counts only once
// no further model exists. Where two common arrays differ at x, the
// arrays equal but at one of these terms are then among the candidate
// literals.
void add_index_names(TermManager *m, C *c, LemmaOracle &o, const std::vector<const Term_ *> &side, const Term_ *x,
                     const std::vector<const Term_ *> &common, std::vector<const Term_ *> &names,
                     const WorkBound &bound)
{
    const int most = 6;
    auto late = [&] { return bound.passed(); };
    const Type *ty = x->symbol->get_output_type();
    unsigned long width = 0;
    bool bv = m->is_bv_type(ty, &width);
    QNumber modulus(1);
    for (unsigned long i = 0; i < width; ++i)
        modulus *= QNumber(2);
    auto numeral = [&](const QNumber &v) { return bv ? m->make_bv_number(v, width) : m->make_number(v); };
    // The term base + d, d the difference of two values of the sort.
    auto offset = [&](const Term_ *base, const QNumber &vx, const QNumber &vb) -> const Term_ * {
        if (vx == vb)
            return base;
        QNumber d = vx - vb;
        if (!bv)
            return m->make_plus(base, m->make_number(d));
        if (d.sign() < 0)
            d += modulus;
        return m->make_bv_add(base, m->make_bv_number(d, width));
    };
    // Whether the side allows only the names that `name` gives its models
    // (then they are names); `name` gets the values of x and of the
    // bases, and gives null where it has no name. A base's value is
    // computed from the values of the summands of its linear form (the
    // model gives values to the terms of the formulas, not to every sum
    // over them).
    auto enumerate = [&](const std::vector<const Term_ *> &bases, auto name) {
        std::vector<const Term_ *> q = side, found, watch{x};
        std::vector<std::vector<std::pair<const Term_ *, QNumber>>> forms(bases.size());
        std::vector<QNumber> constants(bases.size(), QNumber(0));
        for (size_t i = 0; i < bases.size(); ++i) {
            add_linear(m, bases[i], QNumber(1), forms[i], constants[i]);
            for (const auto &[u, k] : forms[i])
                if (std::find(watch.begin(), watch.end(), u) == watch.end())
                    watch.push_back(u);
        }
        for (int n = 0; n <= most && !late(); ++n) {
            std::vector<const Term_ *> vals;
            int r = o.model_values(q, watch, vals);
            if (r == 0) {
                for (const Term_ *t : found)
                    if (std::find(names.begin(), names.end(), t) == names.end())
                        names.push_back(t);
                return n > 0;
            }
            if (r != 1 || n == most)
                return false;
            auto value = [&](const Term_ *u, QNumber &v) {
                size_t i = std::find(watch.begin(), watch.end(), u) - watch.begin();
                return vals[i] && m->is_number(vals[i]->symbol, &v);
            };
            std::vector<QNumber> nums(bases.size() + 1);
            std::vector<bool> known(bases.size() + 1, true);
            if (!value(x, nums[0]))
                return false;
            for (size_t i = 0; i < bases.size(); ++i) {
                nums[i + 1] = constants[i];
                for (const auto &[u, k] : forms[i]) {
                    QNumber v;
                    if (!value(u, v))
                        known[i + 1] = false;
                    else
                        nums[i + 1] += k * v;
                }
                // A bit-vector base is a summand of its own.
                if (bv && known[i + 1] && nums[i + 1].sign() < 0)
                    known[i + 1] = false;
            }
            const Term_ *t = name(nums, known);
            if (!t)
                return false;
            found.push_back(t);
            q.push_back(m->make_not(m->make_equal(x, t)));
        }
        return false;
    };
    if (enumerate({}, [&](const std::vector<QNumber> &v, const std::vector<bool> &) { return numeral(v[0]); }))
        return;
    // Defining sums first, then common constants, then other common terms.
    std::vector<const Term_ *> bases;
    if (!bv)
        bases = defining_sums(m, c, side, x);
    for (int constants = 1; constants >= 0; --constants)
        for (const Term_ *t : common)
            if (fits(m, t, ty) && !m->is_number(t->symbol) && (t->arity() == 0) == (constants == 1) &&
                bases.size() < 8 && std::find(bases.begin(), bases.end(), t) == bases.end())
                bases.push_back(t);
    for (const Term_ *b : bases)
        if (enumerate({b}, [&](const std::vector<QNumber> &v, const std::vector<bool> &k) {
                return k[1] ? offset(b, v[0], v[1]) : nullptr;
            }))
            return;
    // x equal to one of several common terms (x = s0 or x = s1, or s0 + 1):
    // in each model the first base of x's value, else the base nearest to
    // it with its offset.
    if (bases.size() > 1)
        enumerate(bases, [&](const std::vector<QNumber> &v, const std::vector<bool> &k) -> const Term_ * {
            size_t best = 0;
            QNumber gap(0);
            for (size_t i = 1; i < v.size(); ++i) {
                if (!k[i])
                    continue;
                QNumber d = v[i] - v[0];
                if (d.sign() < 0)
                    d = -d;
                if (!best || d < gap) {
                    best = i;
                    gap = d;
                }
            }
            return best ? offset(bases[best - 1], v[0], v[best]) : nullptr;
        });
}

// The atoms under the connectives of the formulas that are over symbols
// both sides' groups have (a bound of a common term that one side states),
// and the other atoms with the local constants that a linear equality of
// the formulas defines by common terms alone replaced by those (with
// x = s0 + 2 * pi, sin(x) > 1/2 gives sin(s0 + 2 * pi) > 1/2): literals of
// the vocabulary.
std::vector<const Term_ *> common_atoms(TermManager *m, C *c, const std::vector<const Term_ *> &formulas)
{
    const size_t limit = 32;
    std::vector<const Term_ *> out, local;
    std::vector<const Term_ *> from, to;
    for (const Term_ *t : boolean_atoms(m, formulas)) {
        if (t->arity() == 0)
            continue;
        const SymbolTag::tag tag = m->get_tag(t->symbol);
        if (c->group_common(t)) {
            if (out.size() < limit)
                out.push_back(t);
            continue;
        }
        local.push_back(t);
        LinearForm coef;
        QNumber constant;
        if (tag != SymbolTag::EQ || !comparison_form(m, t, coef, constant))
            continue;
        // The one local summand, a constant not defined before.
        const Term_ *x = nullptr;
        for (const auto &[u, k] : coef)
            if (!k.is_zero() && !c->group_common(u)) {
                bool first = !x && u->arity() == 0 && std::find(from.begin(), from.end(), u) == from.end();
                x = first ? u : nullptr;
                if (!first)
                    break;
            }
        if (const Term_ *sum = x ? solved_for(m, c, coef, constant, x, false) : nullptr) {
            from.push_back(x);
            to.push_back(sum);
        }
    }
    if (!from.empty())
        for (const Term_ *t : local) {
            const Term_ *u = m->substitute(t, from, to);
            if (u != t && out.size() < limit && c->group_common(u) &&
                std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(u);
        }
    return out;
}

// For the arrays of the pool and each name of their index sort k, the
// arrays u, v equal but at k, u = write(v, k, read(u, k)), and equal at k,
// read(u, k) = read(v, k).
std::vector<const Term_ *> atoms_at_names(TermManager *m, const std::vector<const Term_ *> &pool,
                                          const std::vector<const Term_ *> &names)
{
    const size_t limit = 128;
    std::vector<const Term_ *> out;
    SimplificationOff off(m);
    append_atoms_at(m, pool, names, limit, true, out);
    return out;
}

} // namespace

// The conflict alone first (small questions); failing that, with the
// asserted formulas of each side added to its part, since a partial
// interpolant of a clause may use all of A and all of B: a conflict
// whose parts meet only at an index that no common term names (where two
// arrays differ) can still be interpolated by what the sides say about
// the arrays as a whole.
const Term_ *checked_common_interpolant(TermManager *m, C *c, const std::vector<TheoryLit> &a,
                                        const std::vector<TheoryLit> &b)
{
    // The questions of one conflict are bounded by their counted work, so
    // that the interpolant found does not vary with the machine's speed;
    // the CPU seconds are a backstop far above what the units take.
    WorkBound all(kAllWork, 20);
    std::vector<const Term_ *> A, B, atoms;
    for (const TheoryLit &l : a) {
        A.push_back(lit_term(m, l));
        atoms.push_back(l.atom());
    }
    for (const TheoryLit &l : b) {
        B.push_back(lit_term(m, l));
        atoms.push_back(l.atom());
    }
    size_t n = atoms.size();
    add_common_forms(m, c, a, n, atoms);
    add_common_forms(m, c, b, n, atoms);
    // The conflict alone gets part of the work: a question over arrays can
    // take long, and the formulas of the sides may name what the conflict
    // does not. Its local indices are named by its own literals first.
    std::vector<const Term_ *> pool0 = common_terms(m, c, atoms);
    LemmaOracle o(m);
    WorkBound first(kFirstWork, 8);
    o.count_into(&all);
    o.count_into(&first);
    std::vector<const Term_ *> names0;
    for (const auto &[x, side] : local_indices(m, c, atoms, {}))
        add_index_names(m, c, o, side == 0 ? A : B, x, pool0, names0, first);
    std::vector<const Term_ *> cands = atoms_at_names(m, pool0, names0);
    std::vector<const Term_ *> rest0 = candidate_atoms(m, pool0);
    cands.insert(cands.end(), rest0.begin(), rest0.end());
    if (const Term_ *I = search(m, o, A, B, cands, first))
        return I;
    bool context = !c->A_context().empty() || !c->B_context().empty();
    A.insert(A.end(), c->A_context().begin(), c->A_context().end());
    B.insert(B.end(), c->B_context().begin(), c->B_context().end());
    // The vocabulary grows by the common terms of the formulas, and by the
    // names that each side's formulas give its local indices.
    std::vector<const Term_ *> formulas = atoms;
    formulas.insert(formulas.end(), c->A_context().begin(), c->A_context().end());
    formulas.insert(formulas.end(), c->B_context().begin(), c->B_context().end());
    std::vector<const Term_ *> pool = context ? common_terms(m, c, formulas, true) : common_terms(m, c, atoms);
    std::vector<const Term_ *> names;
    for (const auto &[x, side] : local_indices(m, c, atoms, formulas))
        add_index_names(m, c, o, side == 0 ? A : B, x, pool, names, all);
    if (!context && (names.empty() || names == names0))
        return nullptr;
    std::vector<const Term_ *> cands_all = atoms_at_names(m, pool, names);
    std::vector<const Term_ *> stated = common_atoms(m, c, formulas);
    std::vector<const Term_ *> rest = candidate_atoms(m, pool);
    for (const std::vector<const Term_ *> *more : {&stated, &rest})
        for (const Term_ *t : *more)
            if (std::find(cands_all.begin(), cands_all.end(), t) == cands_all.end())
                cands_all.push_back(t);
    return search(m, o, A, B, cands_all, all);
}

} // namespace itp
} // namespace trux
