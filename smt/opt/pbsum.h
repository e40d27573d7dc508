// One group of soft formulas: a pseudo-Boolean sum whose value, the total
// weight of the soft entries whose soft literal is false, is carried by the
// group's id term. A soft entry is (soft literal, weight): the literal is
// the soft clause itself or a fresh Boolean constant defined from it.
//
// The encoding is split in two: what belongs to one soft formula (the
// definition of its literal and of its weight variable) is asserted at
// once; what ties the whole group to the id term changes with every soft
// formula and is the sum's pending definition (has_pending_push), which the
// manager asserts before each check inside a temporary backtrack point.
//
// Switches of pb_encoding_flags read here: bit 3 define_both_ways (kept in
// the record; a fresh literal is equivalent to its clause with the bit set
// or not, since a literal that only implied its clause would let the sum
// count a satisfied clause as violated), bit 4
// prefer_literals (Boolean-constant literals become preferred branching
// variables), bit 5 literal_is_clause (no fresh literals). The plain sum
// reads bits 0 to 2 (pbsimplesum.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
class TheoryLit;
struct Term_;

namespace opt {

class OptEnvironment;

// The sum term of a sum saved at each push and given back at each pop;
// pushes made while it was null save nothing, so popping past them gives
// null.
class SavedSums {
public:
    void save(const Term_ *t)
    {
        if (t) saved.push_back(t);
    }
    const Term_ *restore()
    {
        if (saved.empty()) return nullptr;
        const Term_ *t = saved.back();
        saved.pop_back();
        return t;
    }

private:
    std::vector<const Term_ *> saved;
};

class PBSum {
public:
    typedef std::pair<const Term_ *, const Term_ *> SoftEntry; // soft literal, weight
    typedef std::vector<SoftEntry>::iterator iterator;
    typedef std::vector<SoftEntry>::reverse_iterator reverse_iterator;

    PBSum(OptEnvironment *env, const Term_ *id_term);
    virtual ~PBSum() {}
    PBSum(const PBSum &) = delete;
    PBSum &operator=(const PBSum &) = delete;

    virtual bool is_empty() const = 0;
    virtual void push();
    virtual void assert_soft_formula(const Term_ *clause, const Term_ *weight) = 0;
    virtual void pop();
    // The definition that ties the id term to the entries, when there is one.
    virtual bool has_pending_push(const Term_ *&out) = 0;
    virtual bool has_pending_assumptions(const std::vector<TheoryLit> &assumptions) = 0;
    virtual const Term_ *get_lower() const { return lower; }
    virtual const Term_ *get_upper() const { return upper; }
    virtual iterator begin() { return soft_entries.begin(); }
    virtual iterator end() { return soft_entries.end(); }
    virtual reverse_iterator rbegin() { return soft_entries.rbegin(); }
    virtual reverse_iterator rend() { return soft_entries.rend(); }

    // The step every encoding shares: validates the soft formula, makes its
    // weight variable and its soft literal (with the literal's definition),
    // prefers the literal for branching when asked, and records the entry.
    // False when the soft formula adds nothing (zero weight, true clause);
    // the outputs are then left alone.
    virtual bool do_assert_soft_formula(const Term_ *clause, const Term_ *weight, const Term_ *&lit,
                                        const Term_ *&neg_lit, const Term_ *&weight_var, const Term_ *&definition);
    virtual void do_push_soft_clause(const SoftEntry &e);
    virtual void do_pop_soft_clause(const SoftEntry &e);
    virtual void do_check_clause_type(const Term_ *clause);
    virtual void do_check_weight_type(const Term_ *weight);
    virtual bool is_zero_weight(const Term_ *weight);
    virtual bool is_negative_weight(const Term_ *weight);
    // 0 counts as positive.
    virtual bool is_positive_weight(const Term_ *weight);

    const Term_ *get_id_term() const { return id_term; }
    size_t size() const { return soft_entries.size(); }

protected:
    OptEnvironment *env;
    TermManager *mgr;
    const Term_ *zero;
    const Term_ *minus_one;
    const Term_ *id_term;
    std::vector<SoftEntry> soft_entries;
    std::vector<size_t> entry_marks;
    bool literal_is_clause;
    bool define_both_ways;
    bool prefer_literals;
    const Term_ *lower;
    const Term_ *upper;
};

} // namespace opt
} // namespace trux
