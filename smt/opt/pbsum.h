// One group of soft formulas: entries (soft literal, weight) in the order
// added, marks of the entry count at each objective backtrack point, and
// the bounds of the sum's value. Subclasses say how the group's id term is
// tied to the entries (the pending definition, asserted before each
// check): the plain sum defines it as the sum of ite(literal, 0, weight);
// the composite sum counts violated literals per weight with circuits.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
struct Term_;

namespace opt {

class OptEnvironment;

class PBSum {
public:
    typedef std::pair<const Term_ *, const Term_ *> Entry; // soft literal, weight
    PBSum(OptEnvironment *env, const Term_ *id_term);
    virtual ~PBSum() {}
    virtual bool is_empty() const { return soft_entries.empty(); }
    virtual void push() { entry_marks.push_back(soft_entries.size()); }
    virtual void pop();
    virtual void assert_soft_formula(const Term_ *formula, const Term_ *weight);
    // The definition of the id term over the current entries.
    virtual const Term_ *pending_definition() = 0;
    const std::vector<Entry> &entries() const { return soft_entries; }
    const Term_ *get_id_term() const { return id_term; }
    const Term_ *get_lower() const { return lower; }
    const Term_ *get_upper() const { return upper; }

    // Validation of a soft formula and its weight (the manager checks
    // before it makes a group, the sum again for direct callers).
    static void do_check_clause_type(TermManager *mgr, const Term_ *clause);
    static void do_check_weight_type(TermManager *mgr, const Term_ *weight);
    // Sign tests of a numeral weight; 0 counts as positive.
    static bool is_zero_weight(TermManager *mgr, const Term_ *weight);
    static bool is_positive_weight(TermManager *mgr, const Term_ *weight);
    static bool is_negative_weight(TermManager *mgr, const Term_ *weight) { return !is_positive_weight(mgr, weight); }

protected:
    virtual void do_push_soft_clause(const Entry &) {}
    virtual void do_pop_soft_clause(const Entry &) {}
    void recompute_bounds();

    OptEnvironment *env;
    TermManager *mgr;
    const Term_ *zero;
    const Term_ *id_term;
    std::vector<Entry> soft_entries;
    std::vector<size_t> entry_marks;
    const Term_ *lower;
    const Term_ *upper;
};

class PBSimpleSum : public PBSum {
public:
    using PBSum::PBSum;
    const Term_ *pending_definition() override;
};

} // namespace opt
} // namespace trux
