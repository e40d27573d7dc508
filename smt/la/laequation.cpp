// Linear rows: building, the one-row half of a pivot (change_basic_var) and
// elimination of a variable by a defining row as one sorted merge into a
// caller-provided buffer.
#include "smt/la/laequation.h"

#include <algorithm>

namespace trux {
namespace la {

const QNumber Equation::coeff_zero;

Equation::Equation(const Equation &o) : word_(o.word_), coeffs_(o.coeffs_)
{
    if (o.has_const()) word_ = reinterpret_cast<uintptr_t>(new QNumber(*o.const_ptr())) | 1u;
}

Equation &Equation::operator=(const Equation &o)
{
    if (this == &o) return *this;
    coeffs_ = o.coeffs_;
    if (has_const() && o.has_const()) {
        *const_ptr() = *o.const_ptr();
    } else if (has_const()) {
        free_const();
        word_ = o.word_;
    } else if (o.has_const()) {
        word_ = reinterpret_cast<uintptr_t>(new QNumber(*o.const_ptr())) | 1u;
    } else {
        word_ = o.word_;
    }
    return *this;
}

Equation &Equation::operator=(Equation &&o) noexcept
{
    if (this == &o) return *this;
    free_const();
    word_ = o.word_;
    o.word_ = 0;
    coeffs_ = std::move(o.coeffs_);
    return *this;
}

void Equation::free_const()
{
    if (has_const()) delete const_ptr();
    word_ = 0;
}

size_t Equation::lower_bound(int x) const
{
    size_t lo = 0, hi = coeffs_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (coeffs_[mid].var < x) {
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
    if (i < coeffs_.size() && coeffs_[i].var == var) return coeffs_[i].coeff;
    return coeff_zero;
}

bool Equation::is_simple() const
{
    if (coeffs_.size() != 1) return false;
    const QNumber &c = coeffs_[0].coeff;
    return c == 1L || c == -1L;
}

std::vector<int> Equation::get_variables() const
{
    std::vector<int> out;
    out.reserve(coeffs_.size());
    for (const VarCoeff &vc : coeffs_) out.push_back(vc.var);
    return out;
}

void Equation::add_var(const QNumber &c, int x)
{
    if (c.is_zero()) return;
    size_t i = lower_bound(x);
    if (i < coeffs_.size() && coeffs_[i].var == x) {
        coeffs_[i].coeff += c;
        if (coeffs_[i].coeff.is_zero()) coeffs_.erase(coeffs_.begin() + static_cast<long>(i));
        return;
    }
    coeffs_.insert(coeffs_.begin() + static_cast<long>(i), VarCoeff{x, c});
}

void Equation::add_const(const QNumber &q)
{
    if (!has_const()) {
        word_ = reinterpret_cast<uintptr_t>(new QNumber(q)) | 1u;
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
    word_ = reinterpret_cast<uintptr_t>(new QNumber(q)) | 1u;
}

void Equation::clear_const()
{
    if (has_const()) free_const();
}

Equation &Equation::mult(const QNumber &q)
{
    for (VarCoeff &vc : coeffs_) vc.coeff *= q;
    if (has_const()) *const_ptr() *= q;
    return *this;
}

int Equation::guess_basic_var(int min)
{
    if (coeffs_.empty()) return -1;
    for (const VarCoeff &vc : coeffs_) {
        if (vc.var > 0 && vc.var > min && vc.coeff == -1L) return vc.var;
    }
    if (min >= 1) return -1;
    for (VarCoeff &vc : coeffs_) vc.coeff.self_neg();
    for (const VarCoeff &vc : coeffs_) {
        if (vc.var > 0 && vc.coeff == -1L) return vc.var;
    }
    return -1;
}

void Equation::change_basic_var(int v)
{
    if (get_basic_var() == v) return;
    size_t i = lower_bound(v);
    QNumber f = QNumber(-1L) / coeffs_[i].coeff;
    for (VarCoeff &vc : coeffs_) {
        if (vc.var != v) vc.coeff *= f;
    }
    coeffs_[i].coeff = -1L;
    word_ = 2 * static_cast<uintptr_t>(v) + 2;
}

Equation &Equation::substitute_var(int v, const Equation &d, std::vector<int> *removed, std::vector<VarCoeff> &scratch)
{
    const QNumber &c = get_coefficient(v);
    int kind = c == 1L ? 1 : (c == -1L ? -1 : 0);
    QNumber cc = c; // the entry of v is dropped by the merge
    // v occurs in both rows and is dropped: at most n + m - 1 entries.
    scratch.reserve(coeffs_.size() + d.coeffs_.size() - (coeffs_.empty() || d.coeffs_.empty() ? 0 : 1));
    size_t i = 0, j = 0, n = coeffs_.size(), m = d.coeffs_.size();
    while (i < n || j < m) {
        if (j >= m || (i < n && coeffs_[i].var < d.coeffs_[j].var)) {
            scratch.push_back(coeffs_[i]);
            ++i;
        } else if (i >= n || d.coeffs_[j].var < coeffs_[i].var) {
            const VarCoeff &e = d.coeffs_[j];
            if (kind == 1) {
                scratch.push_back(e);
            } else if (kind == -1) {
                scratch.push_back(VarCoeff{e.var, -e.coeff});
            } else {
                scratch.push_back(VarCoeff{e.var, e.coeff * cc});
            }
            ++j;
        } else {
            int x = coeffs_[i].var;
            if (x != v) {
                QNumber a = coeffs_[i].coeff;
                if (kind == 1) {
                    a += d.coeffs_[j].coeff;
                } else if (kind == -1) {
                    a -= d.coeffs_[j].coeff;
                } else {
                    a += d.coeffs_[j].coeff * cc;
                }
                if (!a.is_zero()) {
                    scratch.push_back(VarCoeff{x, std::move(a)});
                } else if (removed) {
                    removed->push_back(x);
                }
            }
            ++i;
            ++j;
        }
    }
    coeffs_.swap(scratch);
    return *this;
}

Equation &Equation::substitute_var(int v, const Equation &d, std::vector<int> *removed)
{
    std::vector<VarCoeff> scratch;
    return substitute_var(v, d, removed, scratch);
}

std::string Equation::to_str(bool print_basic) const
{
    if (coeffs_.empty() && !has_const()) return "EMPTY";
    std::string s;
    int b = get_basic_var();
    for (const VarCoeff &vc : coeffs_) {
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
    if (s.size() >= 3) {
        s.resize(s.size() - 3);
    }
    s += " = 0";
    return s;
}

} // namespace la
} // namespace trux
