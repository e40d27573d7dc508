// Soft formulas grouped by id. Each group is a pseudo-Boolean sum whose
// value, the total weight of the soft formulas a model makes false, is
// carried by the group's id term (an arithmetic constant named by the id).
// What ties the group to its id term changes with every new soft formula:
// it is asserted before each check inside a temporary backtrack point of
// the manager, closed again as soon as the caller changes the assertions.
#pragma once

#include "smt/opt/engine.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace trux {

struct Term_;

namespace opt {

class PBSum;

class PBManager : public OptNotify {
public:
    explicit PBManager(OptEnvironment *env);
    ~PBManager() override;

    void notify_assert_formula() override { pop(); }
    void notify_assert_soft_formula() override { pop(); }
    void notify_push_backtrack_point() override;
    void notify_pop_backtrack_point() override;
    void reset() override;
    // Asserts the pending definitions of all sums in a temporary level.
    virtual void push();
    virtual void assert_soft_formula(const Term_ *formula, const Term_ *weight, const std::string &id);
    // Closes the temporary level, if open.
    virtual void pop();
    // Whether the term is the id term of a group.
    virtual bool is_tracked_pseudo_boolean(const Term_ *t) const;
    PBSum *get_sum(const Term_ *id_term) const;
    // Id terms of the groups, in order of their first soft formula.
    const std::vector<const Term_ *> &id_terms() const { return order_; }

private:
    OptEnvironment *env;
    TermManager *mgr;
    std::unordered_map<const Term_ *, PBSum *> sums;
    std::vector<const Term_ *> order_;
    bool pushed = false;
    int saved_level = 0;
    // Open objective backtrack points, and the number open when each group
    // was made.
    size_t levels = 0;
    std::unordered_map<const Term_ *, size_t> created_at;
};

} // namespace opt
} // namespace trux
