// Soft formulas grouped by id. Each group is a pseudo-Boolean sum whose
// value, the total weight of the soft formulas a model makes false, is
// carried by the group's id term (an arithmetic constant named by the id,
// declared Real unless the name is taken). What ties a group to its id term
// changes with every new soft formula: the manager asserts these pending
// definitions before each check inside a temporary backtrack point of its
// own, and closes it again as soon as the caller changes the assertions.
//
//   closed --push (some sum has a pending definition)--> open
//   open --any notification but notify_check, reset--> closed
//
// A caller's push and pop must be announced before the environment's own
// backtrack point moves: closing removes every level above saved_level.
#pragma once

#include "smt/opt/engine.h"
#include "smt/opt/pbsum.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <vector>

namespace trux {

struct Term_;

namespace opt {

class PBManager : public OptNotify {
public:
    explicit PBManager(OptEnvironment *env);
    ~PBManager() override;

    void notify_assert_formula() override { pop(); }
    void notify_assert_soft_formula() override { pop(); }
    void notify_push_backtrack_point() override;
    void notify_pop_backtrack_point() override;
    void reset() override;
    // Opens the temporary backtrack point and asserts the pending
    // definitions of all sums (nothing when already open).
    virtual void push();
    virtual void assert_soft_formula(const Term_ *clause, const Term_ *weight, const std::string &id);
    // Closes the temporary backtrack point, if open.
    virtual void pop();
    // The pending definition of a throw-away sum over the given soft
    // formulas with t as its id term (null when it has none).
    virtual const Term_ *make_circuit(const std::vector<const Term_ *> &clauses,
                                      const std::vector<const Term_ *> &weights, const Term_ *t);
    // Whether the term is the id term of a group.
    virtual bool is_tracked_pseudo_boolean(const Term_ *t) const;
    // The soft entries of the group of an id term; raise when the term is
    // not one.
    virtual PBSum::iterator softclauses_begin(const Term_ *t);
    virtual PBSum::iterator softclauses_end(const Term_ *t);
    virtual PBSum::reverse_iterator softclauses_rbegin(const Term_ *t);
    virtual PBSum::reverse_iterator softclauses_rend(const Term_ *t);
    virtual void notify_push_minimize() {}
    virtual void notify_push_maximize() {}
    virtual void notify_push_minmax() {}
    virtual void notify_push_maxmin() {}

    // The sum of an id term, or null.
    PBSum *get_sum(const Term_ *id_term) const;
    // The id terms of the groups, in the map's order.
    std::vector<const Term_ *> id_terms() const;
    bool is_pushed() const { return pushed; }

private:
    PBSum *make_sum(const Term_ *id_term);
    PBSum *tracked(const Term_ *t) const;

    OptEnvironment *env;
    TermManager *mgr;
    hsh::HashMap<const Term_ *, PBSum *> sums;
    bool pushed = false;
    int saved_level = 0;
    // Open objective backtrack points: a pop without a matching push
    // leaves the groups alone. Popping the sums there emptied them (a plain
    // sum gives its sum term back as null): soft p of weight 2, not p,
    // minimise g, an unmatched pop, check gave (- oo) for 2.
    size_t levels = 0;
};

} // namespace opt
} // namespace trux
