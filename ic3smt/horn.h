// Constrained Horn clauses, the maker of numbered fresh variables used by
// the Horn front end, and the output of clauses as an SMT-LIB 2 script in
// Horn logic (the safety problem of a transition system as three clauses
// over one invariant relation).
#pragma once

#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace trux {
class TermManager;
class Type;
struct Term_;
struct Symbol;
} // namespace trux

namespace trux::ic3 {

// constraint and every body application imply the head (false when the
// head is null).
struct HornClause {
    const Term_ *constraint = nullptr;
    const Term_ *head = nullptr;
    std::vector<const Term_ *> body;

    std::string to_str(bool include_constraint = true) const;
};

// Orders relation applications: by the relation symbol's id, then by the
// term's id.
bool symbol_term_lt(const Term_ *a, const Term_ *b);

// Hashes a symbol by its id, so that sets of relations iterate in an order
// that does not depend on addresses.
struct Symbol_hash {
    size_t operator()(const Symbol *s) const;
};

// Maker of numbered fresh variables "." + prefix + "{" + n + "}" with one
// counter for all sorts. The variables made for a sort form a pool that
// mkvar hands out again in order while the cursor of that sort is behind
// the pool's end (nobody rewinds it here: each cache hands out fresh ones).
class VarCache {
public:
    VarCache(TermManager *tm, const std::string &prefix) : manager(tm), prefix(prefix) {}
    const Term_ *mkvar(const Type *sort);

    TermManager *manager;
    std::string prefix;
    int counter = 1;
    hsh::HashMap<const Type *, std::vector<const Term_ *>> pool;
    hsh::HashMap<const Type *, size_t> next_index;
};

class HornPrinter {
public:
    explicit HornPrinter(TermManager *tm) : tm_(tm) {}
    // The relations and the other uninterpreted functions are declared;
    // every variable of a clause is bound by its quantifier.
    void print(std::ostream &out, const std::vector<HornClause> &clauses);

private:
    TermManager *tm_;
};

} // namespace trux::ic3
