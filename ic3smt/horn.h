// Constrained Horn clauses and their output: the safety problem of a
// transition system as three clauses over one invariant relation, written
// as an SMT-LIB 2 script in Horn logic.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace trux {
class TermManager;
struct Term_;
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
