/*
 * Records which atoms, clauses and symbols each numbered group holds, and from a choice of A
 * groups works out which side they belong to. Filling a group also writes to an undo trail while a
 * backtrack point is open, so that a pop can take the additions back. Choosing the A side ends in
 * build_symbols_sets, which derives the symbol sets and the colour of each atom; later additions
 * and pops clear `symbols_built`, and the atom colour queries then search the groups directly.
 * Definitions are kept apart from the groups and take their side from the atom they define. Each
 * clause stored in a group or definition holds one reference, which has to be given back when the
 * clause leaves.
 */
#include "smt/itp/atomclassifier.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {
namespace itp {

// Gives back the one reference that add_clause took for each stored entry. A clause held by two
// groups was retained twice, so it is rightly met twice here.
AtomClassifier::~AtomClassifier()
{
    for (Group &g : groups)
        for (const dpll::Clause *c : g.clauses)
            const_cast<dpll::Clause *>(c)->destroy();
    for (Definition &d : definitions)
        for (const dpll::Clause *c : d.clauses)
            const_cast<dpll::Clause *>(c)->destroy();
}

// Opens a definition that collects whatever is added with a negative group until end_definition.
// `cur_group` is saved now because it may have changed by the time definition_sides needs it as a
// fallback. Only one definition can be open, as `defining` holds a single atom.
void AtomClassifier::begin_definition(int atom)
{
    defining = atom;
    definitions.push_back(Definition{atom, cur_group, {}, {}, hsh::HashSet<const Symbol *>()});
}

// Works from the current groups and A_groups on each call, so the answer follows later changes.
// With A = {0}, an atom held by group 1 alone gives 2, and one held by groups 0 and 1 gives 3,
// returned as 1. The result is 0 when no group holds the atom and no valid group was saved.
unsigned AtomClassifier::definition_sides(const Definition &d) const
{
    unsigned sides = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].atoms.count(d.atom))
            sides |= A_groups.count(static_cast<int>(g)) ? 1 : 2;
    if (!sides && d.group >= 0 && static_cast<size_t>(d.group) < groups.size())
        sides = A_groups.count(d.group) ? 1 : 2;
    // An atom of both sides: its definitions go to A alone, so that the
    // symbols they introduce never count as shared.
    return sides == 3 ? 1 : sides;
}

// The record with atom -1 marks a group creation, so that a pop of this level empties the group as
// a whole. Group 3 gets the tag 0x80000003. With no backtrack point open nothing is recorded and
// the group is permanent.
int AtomClassifier::new_group_index()
{
    groups.emplace_back();
    int g = static_cast<int>(groups.size()) - 1;
    record(atom_item(-1), static_cast<uint32_t>(g) | KIND_BIT);
    return g;
}

// The clauses must be released before the assignment, which would drop the pointers without giving
// their references back. An unknown group number makes `at` throw.
void AtomClassifier::reset_group(int group)
{
    Group &g = groups.at(static_cast<size_t>(group));
    for (const dpll::Clause *c : g.clauses)
        const_cast<dpll::Clause *>(c)->destroy();
    g = Group();
    symbols_built = false;
}

// A negative group means the open definition if there is one, otherwise the current group. An
// explicit group goes straight to that group even while a definition is open.
void AtomClassifier::do_add_atom(int atom, int group, bool pre)
{
    // While a definition is open, atoms (and clauses) given for the current
    // group go to the definition instead: put in the current group, the
    // definitions of an atom that only B asserts would make its symbols
    // shared, and an assumption defined with no group current would fail
    // the check (tests DefinitionsOfAssumedAtomsFollowTheirGroup,
    // AssumptionsBeforeAnyFormula, DefinitionsOfAnAtomOfBothSidesStayLocal).
    if (defining >= 0 && group < 0) {
        // A definition collects its atoms once their terms exist.
        if (pre || atom == defining || definition_atoms.count(atom))
            return;
        Definition &d = definitions.back();
        d.atoms.push_back(atom);
        // The index stays valid because definitions are appended and removed only at the end of
        // the vector.
        definition_atoms[atom] = definitions.size() - 1;
        collect_atom_symbols(atom, d.symbols);
        symbols_built = false;
        return;
    }
    if (group < 0)
        group = cur_group;
    if (group < 0)
        throw Exception((error("No interpolation group for atom: ") << atom).get_msg(), false);
    // Groups that come into being by this growth have no creation record, so a pop undoes their
    // atoms and clauses one by one.
    if (static_cast<size_t>(group) >= groups.size())
        groups.resize(static_cast<size_t>(group) + 1);
    groups[group].atoms.insert(atom);
    // Counted and recorded also when present: a pre-added atom gets its
    // symbols (its term exists now) and its undo record here.
    update_symbols(static_cast<size_t>(group), atom, true);
    symbols_built = false;
    if (!pre)
        record(atom_item(atom), static_cast<uint32_t>(group) | KIND_BIT);
}

// Must follow push_backtrack_point, or the empty trail takes no record. The tag has all bits set,
// as in the marker of the level; only the atom tells them apart, which is -1 for the marker.
void AtomClassifier::add_btpoint_atom(int atom)
{
    btpoint_atoms.insert(atom);
    record(atom_item(atom), KIND_BIT | SUB_BIT | 0x3fffffffu);
}

// Pushes the marker directly, since record() ignores an empty trail and this cell is what makes it
// non-empty. The tag -1 sets both kind bits. The number of definitions is saved alongside, so both
// stacks gain one entry per level.
void AtomClassifier::push_backtrack_point()
{
    undo_trail.push_back(UndoCell{atom_item(-1), -1});
    extra_marks.push_back(definitions.size());
}

bool AtomClassifier::has_atom(const Term_ *t) const { return has_atom(solver ? solver->proxy_for_term(t) : -1); }

bool AtomClassifier::has_atom(int atom, int group) const
{
    return group >= 0 && static_cast<size_t>(group) < groups.size() && groups[group].atoms.count(atom);
}

// Works in two passes over the innermost level. The first only reads back to the marker, to find
// the groups created inside; after these are emptied, the second removes the cells and undoes them
// one at a time. Definitions made inside the level go last.
void AtomClassifier::pop_backtrack_point()
{
    // Groups created inside the level: emptied as a whole, so that their
    // own records need nothing more.
    hsh::HashSet<int> created;
    for (size_t i = undo_trail.size(); i-- > 0;) {
        const UndoCell &u = undo_trail[i];
        uint32_t tag = static_cast<uint32_t>(u.tag);
        if (!(tag & KIND_BIT))
            continue;
        if (tag & SUB_BIT) {
            if (cell_atom(u) == -1)
                break;
            continue;
        }
        if (cell_atom(u) == -1)
            created.insert(cell_group(u));
    }
    // This already releases the clauses of these groups. The second pass therefore skips their
    // cells, as it would otherwise give the same references back again.
    for (int g : created)
        reset_group(g);
    while (!undo_trail.empty()) {
        UndoCell u = undo_trail.back();
        undo_trail.pop_back();
        uint32_t tag = static_cast<uint32_t>(u.tag);
        // With bit 31 clear the tag is the plain group number and the item is the clause pointer.
        if (!(tag & KIND_BIT)) {
            int g = static_cast<int>(tag);
            if (created.count(g))
                continue;
            auto *c = reinterpret_cast<const dpll::Clause *>(u.item);
            groups[g].clauses.erase(c);
            const_cast<dpll::Clause *>(c)->destroy();
        } else if (tag & SUB_BIT) {
            // The marker itself has been removed by now, so the trail ends just where the
            // enclosing level left it.
            if (cell_atom(u) == -1)
                break;
            btpoint_atoms.erase(cell_atom(u));
        } else if (cell_atom(u) != -1) {
            int g = cell_group(u);
            if (created.count(g))
                continue;
            groups[g].atoms.erase(cell_atom(u));
            // The term is looked up through the solver, so the pop has to run while the variable
            // still has its term; without one the symbol counts would stay as they are.
            update_symbols(static_cast<size_t>(g), cell_atom(u), false);
        }
    }
    if (!extra_marks.empty()) {
        size_t mark = extra_marks.back();
        extra_marks.pop_back();
        // With a mark of 2 and five definitions, the last three go. Their entries in the two index
        // maps are erased too, or they would point past the end of the vector.
        while (definitions.size() > mark) {
            Definition &d = definitions.back();
            for (int a : d.atoms)
                definition_atoms.erase(a);
            for (const dpll::Clause *c : d.clauses) {
                definition_clauses.erase(c);
                const_cast<dpll::Clause *>(c)->destroy();
            }
            definitions.pop_back();
        }
    }
    symbols_built = false;
}

// Passes explicit group numbers, so an open definition does not divert the atom. If `other` is in
// no group, nothing is added, even when a definition holds it.
void AtomClassifier::add_atom_to_same_groups(int atom, int other)
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].atoms.count(other))
            add_atom(atom, static_cast<int>(g));
    symbols_built = false;
}

// Takes one reference for each place that stores the clause. In a definition a repeated clause is
// ignored, and no undo record is written because a pop drops definitions by their count.
void AtomClassifier::add_clause(const dpll::Clause *c, int group)
{
    if (defining >= 0 && group < 0) {
        if (definition_clauses.count(c))
            return;
        const_cast<dpll::Clause *>(c)->retain();
        definitions.back().clauses.push_back(c);
        definition_clauses[c] = definitions.size() - 1;
        symbols_built = false;
        return;
    }
    if (group < 0)
        group = cur_group;
    if (group < 0) {
        throw Exception((error("No interpolation group for clause: ") << *c).get_msg(), false);
    }
    if (static_cast<size_t>(group) >= groups.size())
        groups.resize(static_cast<size_t>(group) + 1);
    // A clause the group holds already takes no second reference and
    // leaves no record: a record would take it out of the group at the
    // pop even when the group holds it for good (added with no level open,
    // then again inside one), and the extra reference would outlive the
    // classifier (test AClauseAddedAgainInsideALevelStaysInItsGroup).
    const_cast<dpll::Clause *>(c)->retain();
    if (!groups[group].clauses.insert(c).second) {
        const_cast<dpll::Clause *>(c)->destroy();
        return;
    }
    // Bit 31 of the tag is clear here, which is how a pop tells a clause from an atom or a marker.
    record(reinterpret_cast<uint64_t>(c), static_cast<uint32_t>(group));
    symbols_built = false;
}

bool AtomClassifier::is_interpreted(const Symbol *s) const
{
    return solver->get_term_manager()->is_interpreted(s);
}

// The symbols of an atom's term, interpreted ones included; false for
// atoms that carry none (no term yet, Boolean connectives and constants).
const Term_ *AtomClassifier::symbol_term(int atom) const
{
    if (!solver)
        return nullptr;
    const Term_ *t = solver->var_term(atom);
    TermManager *m = solver->get_term_manager();
    // An atom for `(and p q)` gives null, so p and q reach the symbols of a group only through
    // atoms of their own.
    if (!t || t->symbol->get_output_type() != m->bool_type || t->symbol == m->true_term->symbol ||
        t->symbol == m->false_term->symbol || t->symbol == m->and_symbol || t->symbol == m->or_symbol ||
        t->symbol == m->not_symbol || t->symbol == m->iff_symbol)
        return nullptr;
    return t;
}

// Adds to `syms` without clearing it, so one definition gathers the symbols of all its atoms. When
// the atom carries no symbols the set is left untouched. `seen` keeps shared subterms from being
// walked again.
bool AtomClassifier::collect_atom_symbols(int atom, hsh::HashSet<const Symbol *> &syms) const
{
    const Term_ *t = symbol_term(atom);
    if (!t)
        return false;
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> st{t};
    while (!st.empty()) {
        const Term_ *u = st.back();
        st.pop_back();
        if (!seen.insert(u).second)
            continue;
        syms.insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i)
            st.push_back(u->children[i]);
    }
    return true;
}

// Walks the term with two bits per term id: entered at 2*id and finished at 2*id+1. A term stays
// on the stack while its arguments are handled above it, and its symbol is taken when it comes to
// the top again. Both bits must be clear on return, since the next call relies on that.
const hsh::HashSet<const Symbol *> &AtomClassifier::get_term_symbols(const Term_ *t)
{
    term_symbols.clear();
    auto grow = [this](const Term_ *u) {
        // For id 5 the bits are 10 and 11, so the table needs at least 2 * (5 + 1) = 12 entries.
        if (visit_marks.size() < 2 * (u->id + 1))
            visit_marks.resize(2 * (u->id + 1));
    };
    term_stack.clear();
    term_stack.push_back(t);
    while (!term_stack.empty()) {
        const Term_ *u = term_stack.back();
        grow(u);
        // A term shared by several parents is pushed once for each; later copies are already
        // finished and are just dropped.
        if (visit_marks[2 * u->id + 1]) {
            term_stack.pop_back();
        } else if (!visit_marks[2 * u->id]) {
            visit_marks[2 * u->id] = true;
            for (uint64_t i = 0; i < u->arity(); ++i)
                term_stack.push_back(u->children[i]);
        } else {
            visit_marks[2 * u->id + 1] = true;
            term_symbols.insert(u->symbol);
            term_stack.pop_back();
        }
    }
    // Clear the marks again: a term with its entered bit set was visited,
    // and so were its arguments.
    term_stack.push_back(t);
    while (!term_stack.empty()) {
        const Term_ *u = term_stack.back();
        term_stack.pop_back();
        if (!visit_marks[2 * u->id])
            continue;
        visit_marks[2 * u->id] = false;
        visit_marks[2 * u->id + 1] = false;
        for (uint64_t i = 0; i < u->arity(); ++i)
            term_stack.push_back(u->children[i]);
    }
    return term_symbols;
}

// Reads the sets of the last build, so after gc an uninterpreted symbol is not common until they
// are built again.
bool AtomClassifier::symbol_is_common(const Symbol *s, bool check_interpreted) const
{
    if (!check_interpreted && is_interpreted(s))
        return true;
    return A_symbols.count(s) && B_symbols.count(s);
}

// A_groups survives, so build_symbols_sets can restore what is cleared here. Clauses of
// definitions are not released.
void AtomClassifier::gc(bool drop_clauses)
{
    A_symbols.clear();
    B_symbols.clear();
    atom_color.clear();
    symbols_built = false;
    if (!drop_clauses)
        return;
    std::vector<const dpll::Clause *> dead;
    for (Group &g : groups) {
        dead.clear();
        // A count of 1 means this group is the sole holder; a clause in two groups has at least 2
        // and stays in both. Candidates are gathered first so that the set is not changed while it
        // is being iterated.
        for (const dpll::Clause *c : g.clauses)
            if (c->refcount() == 1)
                dead.push_back(c);
        for (const dpll::Clause *c : dead) {
            g.clauses.erase(c);
            const_cast<dpll::Clause *>(c)->destroy();
        }
    }
}

// Counts the additions of atoms that contain a symbol, not its occurrences: f(f(x)) raises f by 1.
// With x<y and x=z in a group x stands at 2, so removing the first atom leaves x at 1.
void AtomClassifier::update_symbols(size_t group, int atom, bool add)
{
    const Term_ *t = symbol_term(atom);
    if (!t)
        return;
    const hsh::HashSet<const Symbol *> &syms = get_term_symbols(t);
    auto &map = groups[group].symbols;
    for (const Symbol *s : syms) {
        if (add) {
            ++map[s];
        } else {
            auto it = map.find(s);
            // The entry must go at zero, because the purity tests and build_symbols_sets look at
            // the keys and ignore the counts.
            if (it != map.end() && --it->second == 0)
                map.erase(s);
        }
    }
}

// Numbers that match no existing group are dropped silently. Each group not listed counts as B.
void AtomClassifier::set_A_groups(const std::vector<int> &gs)
{
    A_groups.clear();
    for (int g : gs)
        if (g >= 0 && static_cast<size_t>(g) < groups.size())
            A_groups.insert(g);
    build_symbols_sets();
}

void AtomClassifier::set_frontier(int frontier)
{
    // A negative frontier leaves no group on the A side and the table as
    // it is.
    if (frontier >= 0 && static_cast<size_t>(frontier) >= groups.size())
        groups.resize(static_cast<size_t>(frontier) + 1);
    A_groups.clear();
    for (int g = 0; g <= frontier; ++g)
        A_groups.insert(g);
    build_symbols_sets();
}

// Has to run after A_groups is set, as both the groups and definition_sides are read against it.
// Symbols go into one set or both, and colours are or-ed: an atom in an A group and a B group ends
// with 1 | 2 = 3.
void AtomClassifier::build_symbols_sets()
{
    A_symbols.clear();
    B_symbols.clear();
    // Sized by the variables that exist now; atoms numbered beyond that get no colour until the
    // next build.
    atom_color.assign(solver ? static_cast<size_t>(solver->next_var()) : 0, 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        bool a = A_groups.count(static_cast<int>(g)) != 0;
        for (auto &e : groups[g].symbols)
            (a ? A_symbols : B_symbols).insert(e.first);
        for (int v : groups[g].atoms)
            if (v >= 0 && static_cast<size_t>(v) < atom_color.size())
                atom_color[v] |= a ? 1 : 2;
    }
    for (const Definition &d : definitions) {
        unsigned sides = definition_sides(d);
        for (int v : d.atoms)
            if (v >= 0 && static_cast<size_t>(v) < atom_color.size())
                atom_color[v] |= static_cast<uint8_t>(sides);
        for (const Symbol *s : d.symbols) {
            if (sides & 1)
                A_symbols.insert(s);
            if (sides & 2)
                B_symbols.insert(s);
        }
    }
    // Temporary atoms last only until the next build, so they must be added after the sides are
    // chosen.
    clear_temporary_atoms();
    symbols_built = true;
}

// Searches the groups themselves, so it does not depend on `symbols_built`. A clause held by
// groups of both sides is of A and of B at once.
bool AtomClassifier::is_of_A(const dpll::Clause *c) const
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (A_groups.count(static_cast<int>(g)) && groups[g].clauses.count(c))
            return true;
    auto it = definition_clauses.find(c);
    return it != definition_clauses.end() && (definition_sides(definitions[it->second]) & 1);
}

bool AtomClassifier::is_of_B(const dpll::Clause *c) const
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (!A_groups.count(static_cast<int>(g)) && groups[g].clauses.count(c))
            return true;
    auto it = definition_clauses.find(c);
    return it != definition_clauses.end() && (definition_sides(definitions[it->second]) & 2);
}

// Tries the built colour, then the temporary atoms. The groups and definitions are searched only
// when the colours are out of date; with a current table, an atom that has no A bit and is not
// temporary is simply not of A.
bool AtomClassifier::atom_is_of_A(int atom) const
{
    if (symbols_built && atom >= 0 && static_cast<size_t>(atom) < atom_color.size() && (atom_color[atom] & 1))
        return true;
    if (tmp_A_atoms.count(atom))
        return true;
    if (!symbols_built)
        for (size_t g = 0; g < groups.size(); ++g)
            if (A_groups.count(static_cast<int>(g)) && groups[g].atoms.count(atom))
                return true;
    if (!symbols_built) {
        auto it = definition_atoms.find(atom);
        return it != definition_atoms.end() && (definition_sides(definitions[it->second]) & 1);
    }
    return false;
}

// The counterpart for bit 2. An atom known only from a definition whose defined atom is on both
// sides is not of B, because definition_sides reports such a definition as A alone.
bool AtomClassifier::atom_is_of_B(int atom) const
{
    if (symbols_built && atom >= 0 && static_cast<size_t>(atom) < atom_color.size() && (atom_color[atom] & 2))
        return true;
    if (tmp_B_atoms.count(atom))
        return true;
    if (!symbols_built)
        for (size_t g = 0; g < groups.size(); ++g)
            if (!A_groups.count(static_cast<int>(g)) && groups[g].atoms.count(atom))
                return true;
    if (!symbols_built) {
        auto it = definition_atoms.find(atom);
        return it != definition_atoms.end() && (definition_sides(definitions[it->second]) & 2);
    }
    return false;
}

bool AtomClassifier::has_atom(int atom) const
{
    if (atom == -1)
        return false;
    for (const Group &g : groups)
        if (g.atoms.count(atom))
            return true;
    // An atom of a definition counts only if the definition follows some side.
    auto it = definition_atoms.find(atom);
    return it != definition_atoms.end() && definition_sides(definitions[it->second]) != 0;
}

// Uses nothing but `count` on the set, so it accepts both the A/B symbol sets and the counted
// symbol map of a group. The walk stops at the first symbol that fails.
template <class Set>
bool AtomClassifier::term_is_pure(const Term_ *t, const Set &symbols, bool check_interpreted)
{
    term_stack.clear();
    term_stack.push_back(t);
    while (!term_stack.empty()) {
        const Term_ *u = term_stack.back();
        term_stack.pop_back();
        if (!(!check_interpreted && is_interpreted(u->symbol)) && !symbols.count(u->symbol)) {
            term_stack.clear();
            return false;
        }
        for (uint64_t i = 0; i < u->arity(); ++i)
            term_stack.push_back(u->children[i]);
    }
    return true;
}

// B is tested first in the result: a term whose symbols are all shared is pure on both sides and
// gives 1, not 0.
int AtomClassifier::get_term_status(const Term_ *t)
{
    bool b = term_is_B_pure(t);
    bool a = term_is_A_pure(t);
    if (b)
        return 1;
    return a ? 0 : 2;
}

// Reads the live symbol maps, so no build is needed. A term of interpreted symbols alone fits
// every group unless check_interpreted is set.
std::vector<int> AtomClassifier::get_compatible_groups(const Term_ *t, bool check_interpreted)
{
    std::vector<int> out;
    for (size_t g = 0; g < groups.size(); ++g)
        if (term_is_pure(t, groups[g].symbols, check_interpreted))
            out.push_back(static_cast<int>(g));
    return out;
}

// One group has to cover both terms: if `a` fits only group 0 and `b` only group 1, the answer is
// false.
bool AtomClassifier::are_compatible(const Term_ *a, const Term_ *b, bool check_interpreted)
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (term_is_pure(a, groups[g].symbols, check_interpreted) &&
            term_is_pure(b, groups[g].symbols, check_interpreted))
            return true;
    return false;
}

bool AtomClassifier::term_is_mixed(const Term_ *t)
{
    // A term whose own atom is held by a group, or by a definition that follows one, is answered
    // before its symbols are looked at.
    if (solver) {
        int v = solver->proxy_for_term(t);
        if (v >= 0 && has_atom(v))
            return false;
    }
    int count = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        if (!term_is_pure(t, groups[g].symbols) && ++count >= 2)
            return true;
    return false;
}

void AtomClassifier::debug_dump() const
{
    std::ostream &out = std::cout;
    out << "BEGIN CLASSIFIER DUMP\n";
    out << "A INDICES: ";
    for (int g : A_groups)
        out << g << " ";
    out << "\nGROUPS:\n";
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<int> atoms;
        for (int a : groups[g].atoms)
            atoms.push_back(a);
        // The hash set promises no order, so a sorted copy keeps the listing readable and
        // comparable between dumps.
        trux::sortimpl::sort(atoms.data(), atoms.size(), [](const auto &x, const auto &y) { return x < y; });
        out << "#" << g << ": ";
        for (int a : atoms)
            out << a << " ";
        out << "\n";
    }
    out << "END CLASSIFIER DUMP" << std::endl;
}

} // namespace itp
} // namespace trux
