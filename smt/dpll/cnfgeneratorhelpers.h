// Helpers of the clausifier: recognising formulas that already are clauses
// (so they reach the engine without labels) and counting parent argument
// slots per term over the asserted formulas (so shared subformulas get one
// label of their own instead of being inlined into each parent).
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

class TermManager;

// Recognises formulas that already are clauses and counts, per term, the
// parent argument slots over the formulas counted so far. Both walks use the
// term manager's shared visit marks, so they must never run nested.
class CnfHelper {
public:
    // Callback of the clause walk: a tree of or-terms under positive
    // polarity, and-terms under negative polarity and not-terms over Boolean
    // atoms or terms already cached as clauses.
    struct ClauseChecker {
        bool is_clause = true;
        TermManager *manager;
        hsh::HashMap<const Term_ *, bool> *cache = nullptr;
        std::vector<bool> negated_stack;

        explicit ClauseChecker(TermManager *m) : manager(m) {}
        int visit(const Term_ *e, bool preorder);

    private:
        bool cached_part_ok(const Term_ *e, bool entry) const;
    };

    // Callback of the parent walk: adds delta to every argument slot of each
    // distinct non-atom term.
    struct ParentFinder {
        TermManager *manager;
        hsh::HashMap<const Term_ *, int> *counts = nullptr;
        int delta = 1;

        explicit ParentFinder(TermManager *m) : manager(m) {}
        int visit(const Term_ *e, bool preorder);
    };

    explicit CnfHelper(TermManager *mgr);
    CnfHelper(const CnfHelper &) = delete;
    CnfHelper &operator=(const CnfHelper &) = delete;

    void check_clause(const Term_ *t, hsh::HashMap<const Term_ *, bool> &cache);
    void find_parents(const Term_ *t, hsh::HashMap<const Term_ *, int> &counts, bool add);
    // A Boolean term whose head is none of and, or, not, iff, true, false;
    // quantified terms and theory atoms are atoms here.
    bool is_bool_atom(const Term_ *t) const;

private:
    TermManager *manager;
    ClauseChecker checker;
    ParentFinder finder;
    TermVisitor<ClauseChecker> check_walker;
    TermVisitor<ParentFinder> count_walker;
};

} // namespace trux
