// Delta-rationals: pooled records, in-place addition on unshared records,
// and the lexicographic order (rational part, then delta coefficient).
#include "smt/la/deltanumber.h"


#include <new>
#include <ostream>

namespace trux {
namespace la {

namespace {

// The pool is constant-initialised, so it exists before any static value of
// another file allocates from it; the static records are never pooled.
DNumber::num_repr minus_inf_rec{QNumber(0), QNumber(0), 1};
// The value part tells the infinities apart: 0 is minus and 1 is plus, as is_plus_inf and cmp read
// it.
DNumber::num_repr plus_inf_rec{QNumber(1), QNumber(0), 1};
// The count of 2 keeps operator+= from writing into this shared record, as it changes a record in
// place only below 2.
DNumber::num_repr zero_rec{QNumber(0), QNumber(0), 2};

} // namespace

constinit ObjectPool<DNumber::num_repr> DNumber::pool(16384, 1.0f, 0);

const DNumber DNumber::minus_inf(StaticTag{}, &minus_inf_rec, true);
const DNumber DNumber::plus_inf(StaticTag{}, &plus_inf_rec, true);
const DNumber DNumber::zero(StaticTag{}, &zero_rec, false);

uintptr_t DNumber::zero_word()
{
    return reinterpret_cast<uintptr_t>(&zero_rec);
}

DNumber::num_repr *DNumber::num_repr::alloc(const QNumber &r, const QNumber &k, int32_t c)
{
    num_repr *rec = pool.alloc();
    rec->value = r;
    rec->delta = k;
    rec->refcount = c;
    return rec;
}

void DNumber::free_record(num_repr *r)
{
    pool.free(r);
}

// The new value takes over the count of 1 set by alloc, so nothing is retained here.
DNumber DNumber::fresh(const QNumber &r, const QNumber &k)
{
    return DNumber(StaticTag{}, num_repr::alloc(r, k, 1), false);
}

// Allocates even for 0, 0, so a zero may have a word other than zero_word(); is_zero and cmp
// therefore have to look at the parts too.
DNumber::DNumber(int r, int k) : repr_(reinterpret_cast<uintptr_t>(num_repr::alloc(QNumber(long(r)), QNumber(long(k)), 1)))
{
}

DNumber::DNumber(const QNumber &r, int k) : repr_(reinterpret_cast<uintptr_t>(num_repr::alloc(r, QNumber(long(k)), 1)))
{
}

DNumber::DNumber(const QNumber &r, const QNumber &k) : repr_(reinterpret_cast<uintptr_t>(num_repr::alloc(r, k, 1))) {}

DNumber DNumber::operator+(const DNumber &o) const
{
    if (is_infinite()) return *this;
    if (o.is_infinite()) return o;
    return fresh(rec()->value + o.rec()->value, rec()->delta + o.rec()->delta);
}

DNumber DNumber::operator-(const DNumber &o) const
{
    if (is_infinite()) return *this;
    if (o.is_infinite()) return o;
    return fresh(rec()->value - o.rec()->value, rec()->delta - o.rec()->delta);
}

DNumber DNumber::operator-() const
{
    if (is_infinite()) return *this;
    return fresh(-rec()->value, -rec()->delta);
}

DNumber DNumber::operator*(const QNumber &q) const
{
    if (is_infinite()) return *this;
    // A negative q turns the sign of delta too: <3,-1> times -2 is <-6,2>.
    return fresh(rec()->value * q, rec()->delta * q);
}

DNumber &DNumber::operator+=(const DNumber &o)
{
    if (is_infinite()) return *this;
    if (o.is_infinite()) {
        *this = o;
        return *this;
    }
    num_repr *r = mrec();
    // A count of 1 means no other DNumber holds the record, so it can be changed in place.
    if (r->refcount < 2) {
        // Adding a value to itself: read both parts of o before writing.
        if (&o == this || o.repr_ == repr_) {
            r->value += QNumber(r->value);
            r->delta += QNumber(r->delta);
        } else {
            r->value += o.rec()->value;
            r->delta += o.rec()->delta;
        }
        return *this;
    }
    // The record is shared or the static zero, so the sum goes to a new one. A counted old record
    // had at least 2 holders and cannot drop to 0 here.
    num_repr *n = num_repr::alloc(r->value + o.rec()->value, r->delta + o.rec()->delta, 1);
    if (counted()) --r->refcount;
    repr_ = reinterpret_cast<uintptr_t>(n);
    return *this;
}

// An integer value with a negative delta lies just below that integer: <3,-1> gives 2 and <3,1>
// gives 3. For a value of 5/2 the delta cannot matter, and the result is 2.
QNumber DNumber::floor() const
{
    const QNumber &r = rec()->value;
    if (!r.is_integer()) return r.floor();
    if (rec()->delta.sign() < 0) return r - 1L;
    return r;
}

std::string DNumber::to_str() const
{
    if (is_infinite()) return cmp(*this, plus_inf, true) == 0 ? "+INF" : "-INF";
    return "<" + rec()->value.to_str() + "," + rec()->delta.to_str() + ">";
}

int cmp(const DNumber &a, const DNumber &b)
{
    // Equal words mean the same record; different words may still hold equal numbers, so the parts
    // decide.
    if (a.word() == b.word()) return 0;
    const DNumber::num_repr *x = a.rec(), *y = b.rec();
    if (x->value < y->value) return -1;
    if (x->value != y->value) return 1;
    if (x->delta < y->delta) return -1;
    return x->delta != y->delta ? 1 : 0;
}

int cmp(const DNumber &a, const DNumber &b, bool)
{
    bool ia = a.is_infinite(), ib = b.is_infinite();
    // Exactly one side is infinite, and its value part gives the sign. Two infinities fall through
    // to the plain comparison, which orders their values 0 and 1.
    if (ia != ib) {
        if (ia) return a.rec()->value.is_zero() ? -1 : 1;
        return b.rec()->value.is_zero() ? 1 : -1;
    }
    return cmp(a, b);
}

std::ostream &operator<<(std::ostream &out, const DNumber &d)
{
    return out << d.to_str();
}

} // namespace la
} // namespace trux
