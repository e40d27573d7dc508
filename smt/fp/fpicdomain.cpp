/*
 * Builds and prints bounds and intervals over floating-point terms, and allocates and compares the
 * bound elements that a search works with. Each interval is a pair of stacks whose last entries
 * are the current ends, so init lays down a base entry and the queries look only at the tops. The
 * domain hands out elements from pooled chunks and takes them back through a free list, so an
 * element's address stays fixed while it is in use. Every comparison of values goes through the
 * packed order, in which NaN comes first.
 */
#include "smt/fp/fpicdomain.h"

#include "smt/fp/fpicproof.h"

#include "smt/terms/termmanager.h"

#include <ostream>
#include <sstream>

namespace trux {
namespace fp {

IEEEFloat::format term_format(TermManager *mgr, const Term_ *t)
{
    size_t e = 0, m = 0;
    if (mgr->is_fp_type(t->symbol->get_output_type(), &e, &m)) return IEEEFloat::format(e, m);
    return IEEEFloat::format(0, 0);
}

// ------------------------------------------------------------ text

void FpBoundElement::print(std::ostream &out) const
{
    out << "MI(";
    if (has_term())
        out << term()->to_shallow_str();
    else
        out << "<NULL>";
    out << (is_lower() ? " >= " : " <= ") << value.to_str() << ")";
}

std::string FpBoundElement::to_str() const
{
    std::ostringstream s;
    print(s);
    return s.str();
}

std::string FpConstraint::to_str() const
{
    std::ostringstream s;
    print(s);
    return s.str();
}

void FpTLitConstraint::print(std::ostream &out) const
{
    out << "C[ " << (lit.negated() ? "!" : "") << lit.atom()->to_str() << "{" << lit.atom()->id << "} ]";
}

void FpBoundsConstraint::print(std::ostream &out) const
{
    out << "C[";
    for (const FpBoundElement &e : *this) {
        out << " ";
        e.print(out);
    }
    out << " ]";
}

// ------------------------------------------------------------ intervals

void FpValueInterval::init(TermManager *mgr, const Term_ *t)
{
    IEEEFloat::format f = term_format(mgr, t);
    lower.clear();
    upper.clear();
    info.clear();
    // NaN is the least value in the packed order and +infinity the greatest, so this pair of ends
    // admits every value of the format.
    IEEEFloat nan(f, IEEEFloat::ROUND_NEAREST_EVEN);
    nan.self_nan();
    IEEEFloat inf(f, IEEEFloat::ROUND_NEAREST_EVEN);
    inf.self_inf(false);
    lower.push_back(nan);
    upper.push_back(inf);
    // One entry covers both base pushes: a non-empty info is what marks the interval as
    // initialised.
    info.push_back(INFO_UPPER);
    QNumber bits;
    // A numeral gets its own value at both ends, which makes the interval a singleton from the
    // start.
    if (mgr->is_number(t->symbol, &bits)) {
        IEEEFloat v = IEEEFloat::from_bits(bits, f);
        lower.back() = v;
        upper.back() = v;
    }
}

std::ostream &operator<<(std::ostream &out, const FpValueInterval &i)
{
    if (!i.initialized()) return out << "[EMPTY]";
    return out << "[" << i.lower.back().to_str() << ":" << i.upper.back().to_str() << "]" << i.info.size();
}

std::string FpValueInterval::to_str() const
{
    std::ostringstream s;
    s << *this;
    return s.str();
}

std::ostream &operator<<(std::ostream &out, const FpValueElement &e)
{
    for (auto &kv : e) out << kv.first->to_shallow_str() << "{" << kv.first->id << "} := " << kv.second << "\n";
    return out;
}

std::string FpValueElement::to_str() const
{
    std::ostringstream s;
    s << *this;
    return s.str();
}

// Equality is of bit patterns, so [-0, +0] is not a singleton, while an interval with NaN at both
// ends is.
bool FpValueInterval::singleton() const { return initialized() && packed_eq(upper.back(), lower.back()); }

lbool FpValueInterval::get_nan() const
{
    if (!initialized()) return l_Undef;
    if (empty()) return l_False;
    // The interval is not empty here, so an upper end of NaN forces the lower end to NaN too. With
    // [NaN, 1.0] only the lower end is NaN, and the answer is undefined.
    if (upper.back().is_nan()) return l_True;
    if (lower.back().is_nan()) return l_Undef;
    return l_False;
}

// ------------------------------------------------------------ domain

FpIntervalDomain::FpIntervalDomain(TermManager *m) : mgr(m) {}

FpIntervalDomain::~FpIntervalDomain()
{
    // All chunks go at once; elements still handed out are not destructed
    // one by one.
    for (FpBoundElement *c : chunks_) ::operator delete(c);
}

const FpBoundElement *FpIntervalDomain::new_element(const Term_ *t, bool lower, const IEEEFloat &v)
{
    if (free_.empty()) {
        FpBoundElement *c = static_cast<FpBoundElement *>(::operator new(sizeof(FpBoundElement) * kChunk));
        chunks_.push_back(c);
        // Pushed in reverse, so that pop_back hands out the chunk's slots in ascending address
        // order.
        for (size_t i = kChunk; i-- > 0;) free_.push_back(c + i);
    }
    FpBoundElement *e = free_.back();
    free_.pop_back();
    return new (e) FpBoundElement(t, lower, v);
}

void FpIntervalDomain::release_element(const FpBoundElement *e)
{
    // The top and bottom elements are members of the domain, not pool slots, and must not enter
    // the free list.
    if (!e || e == &top_ || e == &bottom_) return;
    FpBoundElement *m = const_cast<FpBoundElement *>(e);
    m->~FpBoundElement();
    // The slot may be reused by the next new_element, so no pointer to it may be kept and it must
    // be released only once.
    free_.push_back(m);
}

bool FpIntervalDomain::leq(const FpBoundElement *const &a, const FpBoundElement *const &b) const
{
    // Top and bottom are recognised by address, so a copy of either is not treated as such.
    if (a == &bottom_ || b == &top_) return true;
    // An element without a term entails only what the fixed cases above
    // allow: read by content, leq(top, bottom) would hold, both having no
    // term and the default value, and the weakest element would entail
    // falsity.
    if (a->word_ != b->word_ || !a->has_term()) return false;
    // A higher lower bound is the stronger one: x >= 3 entails x >= 1 because 1 <= 3. Upper bounds
    // compare the other way round.
    if (a->is_lower()) return packed_le(b->value, a->value);
    return packed_le(a->value, b->value);
}

FpBoundsConstraint *FpIntervalDomain::get_constraint(const std::vector<const FpBoundElement *> &elems) const
{
    // The caller owns the result. It holds copies, so it does not depend on the pool elements
    // staying allocated.
    FpBoundsConstraint *c = new FpBoundsConstraint();
    c->reserve(elems.size());
    for (const FpBoundElement *e : elems) c->push_back(*e);
    return c;
}

void FpIntervalDomain::remove_redundant(std::vector<const FpBoundElement *> &elems, FpIntervalProofManager *pm) const
{
    // The best bound of each term and kind in a disjunction: the lowest
    // lower bound and the highest upper bound, in the packed order. Each
    // bound met that the best one makes redundant is reported as it is met,
    // the redundant element first.
    struct Best {
        bool has_lo = false, has_hi = false;
        IEEEFloat lo, hi;
    };
    hsh::HashMap<const Term_ *, Best> best;
    for (const FpBoundElement *e : elems) {
        Best &b = best[e->term()];
        const bool lower = e->is_lower();
        bool &has = lower ? b.has_lo : b.has_hi;
        IEEEFloat &stored = lower ? b.lo : b.hi;
        if (!has) {
            has = true;
            stored = e->value;
            continue;
        }
        // A temporary copy of the best bound so far, taken before stored may be overwritten below;
        // its address is good only during the notify call.
        const FpBoundElement s(e->term(), lower, stored);
        if (lower ? packed_le(stored, e->value) : packed_le(e->value, stored)) {
            if (pm) pm->notify_redundant(e, &s);
        } else {
            if (pm) pm->notify_redundant(&s, e);
            stored = e->value;
        }
    }
    // The second pass compacts in place. From x >= 3, x <= 5, x >= 1 the first pass leaves lo = 1
    // and hi = 5, so x <= 5 and x >= 1 remain. Dropped elements are not released to the pool here.
    size_t k = 0;
    for (const FpBoundElement *e : elems) {
        const Best &b = best[e->term()];
        if (packed_eq(e->is_lower() ? b.lo : b.hi, e->value)) elems[k++] = e;
    }
    elems.resize(k);
}

} // namespace fp
} // namespace trux
