// One group of soft formulas: entries (soft literal, weight) in the order
// added, marks of the entry count at each objective backtrack point, and
// the bounds of the sum's value. The plain encoding defines the id term as
// the sum of ite(literal, 0, weight) over the entries.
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
    virtual const Term_ *pending_definition() const;
    const std::vector<Entry> &entries() const { return soft_entries; }
    const Term_ *get_id_term() const { return id_term; }
    const Term_ *get_lower() const { return lower; }
    const Term_ *get_upper() const { return upper; }

protected:
    OptEnvironment *env;
    TermManager *mgr;
    const Term_ *zero;
    const Term_ *id_term;
    std::vector<Entry> soft_entries;
    std::vector<size_t> entry_marks;
    std::vector<std::pair<const Term_ *, const Term_ *>> saved_bounds;
    const Term_ *lower;
    const Term_ *upper;
};

} // namespace opt
} // namespace trux
