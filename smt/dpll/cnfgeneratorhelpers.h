// Helpers of the clausifier: recognising formulas that already are clauses
// (so they reach the engine without labels) and counting parent argument
// slots per term over the asserted formulas (so shared subformulas get one
// label of their own instead of being inlined into each parent).
#pragma once

#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

class TermManager;
struct Term_;

// Recognises formulas that already are clauses and counts, per term, the
// parent argument slots over the formulas counted so far.
class CnfHelper {
public:
    explicit CnfHelper(TermManager *mgr) : mgr_(mgr) {}
    void check_clause(const Term_ *t, hsh::HashMap<const Term_ *, bool> &cache);
    void find_parents(const Term_ *t, hsh::HashMap<const Term_ *, int> &counts, bool add);
    bool is_bool_atom(const Term_ *t) const;

private:
    TermManager *mgr_;
    std::vector<const Term_ *> stack_;
    std::vector<bool> negated_;
    std::vector<uint8_t> state_;
    std::vector<const Term_ *> seen_;
};

} // namespace trux
