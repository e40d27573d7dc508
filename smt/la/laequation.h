// Sparse linear rows sum c_i * x_i (+ k) = 0 of the arithmetic solvers.
//
// Entries are kept strictly ascending by variable, without zero
// coefficients. One word holds either the basic variable (as 2*(v+1), even;
// 0 for none) or the address of an owned constant with bit 0 set; a row
// never has both. A simplex row has its basic variable at coefficient -1 and
// reads x_b = sum of its other entries; a constraint row may carry a
// constant and has no basic variable.
#pragma once

#include "smt/utils/qnumber.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trux {
namespace la {

class Equation {
public:
    struct VarCoeff {
        int var;
        QNumber coeff;
    };
    typedef std::vector<VarCoeff>::iterator iterator;
    typedef std::vector<VarCoeff>::const_iterator const_iterator;

    static const QNumber coeff_zero;

    Equation() : basic_or_constant(0) {}
    Equation(const Equation &o);
    Equation(Equation &&o) noexcept : basic_or_constant(o.basic_or_constant), coeffs(std::move(o.coeffs))
    {
        o.basic_or_constant = 0;
    }
    Equation &operator=(const Equation &o);
    Equation &operator=(Equation &&o) noexcept;
    ~Equation() { free_const(); }
    Equation *new_copy() const { return new Equation(*this); }

    const QNumber &get_coefficient(int var) const;
    bool is_simple() const;
    std::vector<int> get_variables() const;
    // -1 when the row has no basic variable.
    int get_basic_var() const
    {
        return (basic_or_constant & 1u) || basic_or_constant == 0 ? -1 : static_cast<int>(basic_or_constant / 2) - 1;
    }
    bool has_const() const { return (basic_or_constant & 1u) && basic_or_constant != 1; }
    // The constant (0 when absent).
    const QNumber &get_const() const { return has_const() ? *const_ptr() : coeff_zero; }

    void add_var(const QNumber &c, int x);
    void add_const(const QNumber &q);
    // Removes the constant (no-op without one).
    void clear_const();
    // Sets the constant; it stays present also when q is 0.
    void set_const(const QNumber &q);
    Equation &mult(const QNumber &q);
    void set_basic_var(int v) { free_const(); basic_or_constant = 2 * static_cast<uintptr_t>(v) + 2; }

    int guess_basic_var(int min);
    void change_basic_var(int v);
    Equation &substitute_var(int v, const Equation &d, std::vector<int> *removed, std::vector<VarCoeff> &scratch);
    Equation &substitute_var(int v, const Equation &d, std::vector<int> *removed = nullptr);

    std::string to_str(bool print_basic = true) const;

    size_t size() const { return coeffs.size(); }
    bool empty() const { return coeffs.empty(); }
    iterator begin() { return coeffs.begin(); }
    iterator end() { return coeffs.end(); }
    const_iterator begin() const { return coeffs.begin(); }
    const_iterator end() const { return coeffs.end(); }
    const VarCoeff &operator[](size_t i) const { return coeffs[i]; }
    // Position of the first entry whose variable is not below x.
    size_t lower_bound(int x) const;
    // Drops every entry (keeps the constant / basic word).
    void clear_vars() { coeffs.clear(); }
    void reserve(size_t n) { coeffs.reserve(n); }
    // Appends an entry; the caller keeps the order (x above every entry).
    void push_back(int x, const QNumber &c) { coeffs.push_back(VarCoeff{x, c}); }

private:
    QNumber *const_ptr() const { return reinterpret_cast<QNumber *>(basic_or_constant & ~uintptr_t(1)); }
    void free_const();

    uintptr_t basic_or_constant;
    std::vector<VarCoeff> coeffs;
};

} // namespace la
} // namespace trux
