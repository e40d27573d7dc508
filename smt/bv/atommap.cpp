// The lazy bit-vector solver's atom map: adding, removing and dropping
// atoms at backtrack points. Both tables always describe the same pairs.
#include "smt/bv/atommap.h"

#include "smt/terms/term.h"

#include <cstdio>
#include <cstdlib>

namespace trux {
namespace bv {
namespace lazy {

void AtomMap::add_atom(const Term_ *atom, BvLit lit)
{
    auto it = atom_to_lit.find(atom);
    if (it != atom_to_lit.end()) {
        if (it->second != lit)
            std::printf("Atom : %s: already seen with a different clausification\n", atom->to_shallow_str().c_str());
        return;
    }
    atom_to_lit[atom] = lit;
    int v = lit.var();
    if (var_to_atom.count(v)) {
        // The owner gives every atom a variable of its own.
        std::fprintf(stderr, "internal error: bit-vector atom map variable %d already taken\n", v);
        std::abort();
    }
    var_to_atom[v] = atom;
    if (v > max_var) max_var = v;
}

BvLit AtomMap::lit_of(const Term_ *atom) const
{
    auto it = atom_to_lit.find(atom);
    if (it == atom_to_lit.end()) {
        std::fprintf(stderr, "internal error: bit-vector atom %s has no literal\n", atom->to_shallow_str().c_str());
        std::abort();
    }
    return it->second;
}

void AtomMap::remove_atom(const Term_ *atom)
{
    auto it = atom_to_lit.find(atom);
    if (it == atom_to_lit.end()) return;
    var_to_atom.erase(it->second.var());
    atom_to_lit.erase(atom);
}

void AtomMap::pop_backtrack_point()
{
    max_var = backtrack_stack.back();
    backtrack_stack.pop_back();
    // The keys to drop are collected on the stack's tail, then cut off.
    const size_t base = backtrack_stack.size();
    for (auto &kv : var_to_atom)
        if (kv.first > max_var) backtrack_stack.push_back(kv.first);
    for (size_t i = base; i < backtrack_stack.size(); ++i) {
        int k = backtrack_stack[i];
        atom_to_lit.erase(var_to_atom.find(k)->second);
        var_to_atom.erase(k);
    }
    backtrack_stack.resize(base);
}

} // namespace lazy
} // namespace bv
} // namespace trux
