// Independent reference for conjunctions of linear constraints over the
// rationals: Fourier-Motzkin elimination with strictness, exact arithmetic,
// disequalities by case splits. Exponential; meant for a handful of
// variables and constraints.
#pragma once

#include "smt/utils/qnumber.h"

#include <map>
#include <vector>

namespace trux {
namespace lraref {

// sum coeffs[v] * x_v  op  rhs, with op one of "<", "<=", "=", "!=", ">=", ">".
struct Constraint {
    // A variable missing from the map counts as having coefficient zero, and stored zeros are
    // tolerated.
    std::map<int, QNumber> coeffs;
    int op; // 0 <, 1 <=, 2 =, 3 !=, 4 >=, 5 >
    QNumber rhs;
};

namespace detail {

// sum a x <= b (strict: <).
struct Ineq {
    std::map<int, QNumber> a;
    QNumber b;
    bool strict;
};

// Decides satisfiability over the rationals by eliminating one variable per round. Takes its list
// by value, so the caller's accumulated inequalities survive. An empty list is satisfiable.
inline bool fm(std::vector<Ineq> cs)
{
    for (;;) {
        int var = -1;
        for (const Ineq &c : cs) {
            for (const auto &e : c.a) {
                if (!e.second.is_zero()) {
                    var = e.first;
                    break;
                }
            }
            if (var >= 0) break;
        }
        if (var < 0) break;
        std::vector<Ineq> pos, neg, rest;
        for (Ineq &c : cs) {
            auto it = c.a.find(var);
            if (it == c.a.end() || it->second.is_zero()) {
                rest.push_back(c);
            } else if (it->second.sign() > 0) {
                pos.push_back(c);
            } else {
                neg.push_back(c);
            }
        }
        for (const Ineq &p : pos) {
            for (const Ineq &n : neg) {
                // Both multipliers are positive, so scaling keeps the direction of each
                // inequality, and the terms in var cancel. For 2x <= 3 and -3x <= -6, cp is 2 and
                // cn is 3, giving 0 <= 3*3 + (-6)*2 = -3, a contradiction.
                QNumber cp = p.a.at(var), cn = -n.a.at(var);
                Ineq r;
                for (const auto &e : p.a) r.a[e.first] += e.second * cn;
                for (const auto &e : n.a) r.a[e.first] += e.second * cp;
                r.a.erase(var);
                for (auto it = r.a.begin(); it != r.a.end();) {
                    if (it->second.is_zero()) {
                        it = r.a.erase(it);
                    } else {
                        ++it;
                    }
                }
                r.b = p.b * cn + n.b * cp;
                r.strict = p.strict || n.strict;
                rest.push_back(r);
            }
        }
        // Inequalities with var survive only through their pairings. If var is bounded on one side
        // only, they vanish, since a suitable value always exists. No later round sees var again,
        // so the loop ends.
        cs.swap(rest);
    }
    for (const Ineq &c : cs) {
        // No variables are left, so each row reads 0 <= b or 0 < b. For x < 1 and x >= 1 the
        // combined row is 0 < 0, which fails because strictness was carried over.
        if (c.strict ? !(QNumber(0L) < c.b) : !(QNumber(0L) <= c.b)) return false;
    }
    return true;
}

// Negation turns a lower bound into the stored upper-bound form: x >= 4 becomes -x <= -4.
inline void add(std::vector<Ineq> &out, const std::map<int, QNumber> &a, const QNumber &b, bool strict, bool negate)
{
    Ineq c;
    for (const auto &e : a) c.a[e.first] = negate ? -e.second : e.second;
    c.b = negate ? -b : b;
    c.strict = strict;
    out.push_back(c);
}

// Translates constraint i and recurses; fm runs once all are translated. On return acc is back to
// its length at entry, which the case split relies on.
inline bool solve(const std::vector<Constraint> &cs, size_t i, std::vector<Ineq> &acc)
{
    if (i == cs.size()) return fm(acc);
    const Constraint &c = cs[i];
    size_t mark = acc.size();
    bool r;
    switch (c.op) {
    case 0: add(acc, c.coeffs, c.rhs, true, false); r = solve(cs, i + 1, acc); break;
    case 1: add(acc, c.coeffs, c.rhs, false, false); r = solve(cs, i + 1, acc); break;
    case 2:
        add(acc, c.coeffs, c.rhs, false, false);
        add(acc, c.coeffs, c.rhs, false, true);
        r = solve(cs, i + 1, acc);
        break;
    case 4: add(acc, c.coeffs, c.rhs, false, true); r = solve(cs, i + 1, acc); break;
    case 5: add(acc, c.coeffs, c.rhs, true, true); r = solve(cs, i + 1, acc); break;
    default:
        // A disequality holds if either strict side does, so try below rhs first and above it only
        // on failure. The first half must be dropped before adding the second, or the two would
        // contradict each other. With k disequalities, up to 2^k leaves are tried.
        add(acc, c.coeffs, c.rhs, true, false);
        r = solve(cs, i + 1, acc);
        if (!r) {
            acc.resize(mark);
            add(acc, c.coeffs, c.rhs, true, true);
            r = solve(cs, i + 1, acc);
        }
        break;
    }
    acc.resize(mark);
    return r;
}

} // namespace detail

inline bool satisfiable(const std::vector<Constraint> &cs)
{
    std::vector<detail::Ineq> acc;
    return detail::solve(cs, 0, acc);
}

// Evaluates the constraint under a model; a variable the model lacks contributes nothing, as if it
// were zero.
inline bool holds(const Constraint &c, const std::map<int, QNumber> &model)
{
    QNumber s;
    for (const auto &e : c.coeffs) {
        auto it = model.find(e.first);
        if (it != model.end()) s += e.second * it->second;
    }
    switch (c.op) {
    case 0: return s < c.rhs;
    case 1: return s <= c.rhs;
    case 2: return s == c.rhs;
    case 3: return s != c.rhs;
    case 4: return s >= c.rhs;
    default: return s > c.rhs;
    }
}

} // namespace lraref
} // namespace trux
