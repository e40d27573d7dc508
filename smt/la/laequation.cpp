// Linear rows: building, the one-row half of a pivot (change_basic_var) and
// elimination of a variable by a defining row as one sorted merge into a
// caller-provided buffer.
#include "smt/la/laequation.h"

#include <algorithm>

namespace trux {
namespace la {

// Keeps a linear row as entries sorted by variable plus one word for either the basic variable or
// an owned constant, and rewrites rows for pivoting. Lookup, insertion and change_basic_var all go
// through lower_bound, so an edit must keep the order. In a pivot, change_basic_var solves one row
// for a new variable, giving it coefficient -1; substitute_var then adds a multiple of such a row
// to another one, where the -1 cancels the variable. Lookups that find nothing return a reference
// to this shared zero.
const QNumber Equation::coeff_zero;

Equation::Equation(const Equation &o) : basic_or_constant(o.basic_or_constant), coeffs(o.coeffs)
{
    // The initialiser copied o's word, which for a constant is o's own pointer; without a fresh
    // QNumber both destructors would delete it.
    if (o.has_const()) basic_or_constant = reinterpret_cast<uintptr_t>(new QNumber(*o.const_ptr())) | 1u;
}

Equation &Equation::operator=(const Equation &o)
{
    if (this == &o) return *this;
    coeffs = o.coeffs;
    if (has_const() && o.has_const()) {
        *const_ptr() = *o.const_ptr();
    } else if (has_const()) {
        free_const();
        basic_or_constant = o.basic_or_constant;
    } else if (o.has_const()) {
        basic_or_constant = reinterpret_cast<uintptr_t>(new QNumber(*o.const_ptr())) | 1u;
    } else {
        basic_or_constant = o.basic_or_constant;
    }
    return *this;
}

Equation &Equation::operator=(Equation &&o) noexcept
{
    if (this == &o) return *this;
    free_const();
    basic_or_constant = o.basic_or_constant;
    o.basic_or_constant = 0;
    coeffs = std::move(o.coeffs);
    return *this;
}

void Equation::free_const()
{
    if (has_const()) delete const_ptr();
    // Also clears a basic variable, as both share the word; clear_const therefore checks has_const
    // first.
    basic_or_constant = 0;
}

size_t Equation::lower_bound(int x) const
{
    size_t lo = 0, hi = coeffs.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (coeffs[mid].var < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

const QNumber &Equation::get_coefficient(int var) const
{
    size_t i = lower_bound(var);
    if (i < coeffs.size() && coeffs[i].var == var) return coeffs[i].coeff;
    return coeff_zero;
}

// The constant is not looked at, and 2*x is not simple. map_constraint relies on this when it lets
// a bound go directly to the variable.
bool Equation::is_simple() const
{
    if (coeffs.size() != 1) return false;
    const QNumber &c = coeffs[0].coeff;
    return c == 1L || c == -1L;
}

std::vector<int> Equation::get_variables() const
{
    std::vector<int> out;
    out.reserve(coeffs.size());
    for (const VarCoeff &vc : coeffs) out.push_back(vc.var);
    return out;
}

void Equation::add_var(const QNumber &c, int x)
{
    if (c.is_zero()) return;
    size_t i = lower_bound(x);
    if (i < coeffs.size() && coeffs[i].var == x) {
        coeffs[i].coeff += c;
        // Keeps zero coefficients out of the row: adding -3*x to a row with 3*x removes the entry.
        if (coeffs[i].coeff.is_zero()) coeffs.erase(coeffs.begin() + static_cast<long>(i));
        return;
    }
    coeffs.insert(coeffs.begin() + static_cast<long>(i), VarCoeff{x, c});
}

void Equation::add_const(const QNumber &q)
{
    if (!has_const()) {
        basic_or_constant = reinterpret_cast<uintptr_t>(new QNumber(q)) | 1u;
        return;
    }
    QNumber *k = const_ptr();
    *k += q;
    if (k->is_zero()) free_const();
}

void Equation::set_const(const QNumber &q)
{
    if (has_const()) {
        *const_ptr() = q;
        return;
    }
    basic_or_constant = reinterpret_cast<uintptr_t>(new QNumber(q)) | 1u;
}

void Equation::clear_const()
{
    if (has_const()) free_const();
}

// q must not be 0, as the zero entries would stay in the row.
Equation &Equation::mult(const QNumber &q)
{
    for (VarCoeff &vc : coeffs) vc.coeff *= q;
    if (has_const()) *const_ptr() *= q;
    return *this;
}

int Equation::guess_basic_var(int min)
{
    if (coeffs.empty()) return -1;
    for (const VarCoeff &vc : coeffs) {
        if (vc.var > 0 && vc.var > min && vc.coeff == -1L) return vc.var;
    }
    if (min >= 1) return -1;
    // No usable entry has -1, so the signs are turned to make one out of a +1: 1*x3 + 2*x5 becomes
    // -1*x3 - 2*x5 and gives 3. min is at most 0 here, so the test for a positive variable covers
    // it.
    for (VarCoeff &vc : coeffs) vc.coeff.self_neg();
    for (const VarCoeff &vc : coeffs) {
        if (vc.var > 0 && vc.coeff == -1L) return vc.var;
    }
    return -1;
}

// v must occur in the row, and the row must have no constant, as the word is overwritten at the
// end. For x1 = 2*x2 + 4*x3 and v = 2, the factor is -1/2 and the row becomes x2 = 1/2*x1 - 2*x3.
void Equation::change_basic_var(int v)
{
    if (get_basic_var() == v) return;
    size_t i = lower_bound(v);
    QNumber f = QNumber(-1L) / coeffs[i].coeff;
    for (VarCoeff &vc : coeffs) {
        if (vc.var != v) vc.coeff *= f;
    }
    coeffs[i].coeff = -1L;
    basic_or_constant = 2 * static_cast<uintptr_t>(v) + 2;
}

// Replaces v by its definition d, where v has coefficient -1, by adding c times d. From 2*x1 +
// 3*x2 - x5 with x1 = 4*x2 + x3 comes 11*x2 + 2*x3 - x5. scratch must come in empty, since the
// merge appends to it, and it leaves with the old entries.
Equation &Equation::substitute_var(int v, const Equation &d, std::vector<int> *removed, std::vector<VarCoeff> &scratch)
{
    const QNumber &c = get_coefficient(v);
    int kind = c == 1L ? 1 : (c == -1L ? -1 : 0);
    QNumber cc = c; // the entry of v is dropped by the merge
    // v occurs in both rows and is dropped: at most n + m - 1 entries.
    scratch.reserve(coeffs.size() + d.coeffs.size() - (coeffs.empty() || d.coeffs.empty() ? 0 : 1));
    size_t i = 0, j = 0, n = coeffs.size(), m = d.coeffs.size();
    while (i < n || j < m) {
        if (j >= m || (i < n && coeffs[i].var < d.coeffs[j].var)) {
            scratch.push_back(coeffs[i]);
            ++i;
        } else if (i >= n || d.coeffs[j].var < coeffs[i].var) {
            const VarCoeff &e = d.coeffs[j];
            if (kind == 1) {
                scratch.push_back(e);
            } else if (kind == -1) {
                scratch.push_back(VarCoeff{e.var, -e.coeff});
            } else {
                scratch.push_back(VarCoeff{e.var, e.coeff * cc});
            }
            ++j;
        } else {
            int x = coeffs[i].var;
            if (x != v) {
                QNumber a = coeffs[i].coeff;
                if (kind == 1) {
                    a += d.coeffs[j].coeff;
                } else if (kind == -1) {
                    a -= d.coeffs[j].coeff;
                } else {
                    a += d.coeffs[j].coeff * cc;
                }
                if (!a.is_zero()) {
                    scratch.push_back(VarCoeff{x, std::move(a)});
                } else if (removed) {
                    // Reports a variable whose coefficients cancelled; v itself is dropped without
                    // a report.
                    removed->push_back(x);
                }
            }
            ++i;
            ++j;
        }
    }
    coeffs.swap(scratch);
    return *this;
}

Equation &Equation::substitute_var(int v, const Equation &d, std::vector<int> *removed)
{
    std::vector<VarCoeff> scratch;
    return substitute_var(v, d, removed, scratch);
}

std::string Equation::to_str(bool print_basic) const
{
    if (coeffs.empty() && !has_const()) return "EMPTY";
    std::string s;
    int b = get_basic_var();
    for (const VarCoeff &vc : coeffs) {
        if (!print_basic && vc.var == b) continue;
        s += vc.coeff.to_str();
        s += "*x";
        s += std::to_string(vc.var);
        s += " + ";
    }
    if (has_const()) {
        s += const_ptr()->to_str();
        s += " + ";
    }
    // Cuts the separator after the last part. The length test covers a row whose one entry, the
    // basic one, was skipped.
    if (s.size() >= 3) {
        s.resize(s.size() - 3);
    }
    s += " = 0";
    return s;
}

} // namespace la
} // namespace trux
