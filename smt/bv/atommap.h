// Two-way map between the Boolean atoms the lazy bit-vector solver has
// bit-blasted into its inner engine and the bit literal of each atom there;
// atoms are keyed by the variable index of their literal (the two constant
// literals share index -1). Backtrack points drop the atoms whose variable
// was created after the matching push.
#pragma once

#include "smt/aig/clausesink.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class Logger;
struct Term_;

namespace bv {
namespace lazy {

class AtomMap {
public:
    AtomMap() = default;
    AtomMap(const AtomMap &) = delete;
    AtomMap &operator=(const AtomMap &) = delete;

    void set_logger(Logger *l) { logger = l; }
    void add_atom(const Term_ *atom, BvLit lit);
    void remove_atom(const Term_ *atom);
    void push_backtrack_point() { backtrack_stack.push_back(max_var); }
    void pop_backtrack_point();

    bool empty() const { return atom_to_lit.empty(); }
    bool has_atom(const Term_ *atom) const { return atom_to_lit.count(atom) != 0; }
    // The literal of an atom in the map; the owner asks only for atoms it
    // has added, so an absent one is an internal error (the process aborts).
    BvLit lit_of(const Term_ *atom) const;
    const Term_ *atom_of_var(int v) const
    {
        auto it = var_to_atom.find(v);
        return it == var_to_atom.end() ? nullptr : it->second;
    }

    hsh::HashMap<const Term_ *, BvLit> atom_to_lit;
    hsh::HashMap<int, const Term_ *> var_to_atom;
    std::vector<int> backtrack_stack;
    int max_var = 0;
    Logger *logger = nullptr;
};

} // namespace lazy
} // namespace bv
} // namespace trux
