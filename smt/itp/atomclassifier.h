// Interpolation bookkeeping for one CDCL engine: the asserted formulas are
// split into numbered groups; per group the classifier records its atoms
// (engine variables), clauses and the symbols of its atoms. Once the A
// groups are chosen (every other group is B) it answers the colour
// questions of the interpolators (the term-level view of one theory
// lemma is TheoryAtomClassifier, smt/itp/tclassifier.h).
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/terms/term.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <vector>

namespace trux {

class DpllSolver;
class TermManager;

namespace itp {

class AtomClassifier {
public:
    // Builds the classifier's messages; what is thrown is a plain
    // trux::Exception carrying the built text.
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    struct Group {
        hsh::HashSet<int> atoms;
        hsh::HashSet<const dpll::Clause *> clauses;
        hsh::HashMap<const Symbol *, unsigned> symbols;
    };

    AtomClassifier() = default;
    ~AtomClassifier();
    AtomClassifier(const AtomClassifier &) = delete;
    AtomClassifier &operator=(const AtomClassifier &) = delete;

    int new_group_index();
    // Empties a group: its clauses are released, its atoms and symbols
    // forgotten; the group keeps its number.
    void reset_group(int group);
    void add_atom(int atom, int group) { do_add_atom(atom, group, false); }
    // Puts an atom whose engine variable is about to be created into its
    // group already; unlike add_atom it is not undone by a pop.
    void pre_add_atom(int atom, int group) { do_add_atom(atom, group, true); }
    void add_atom_to_same_groups(int atom, int other);
    void add_clause(const dpll::Clause *c, int group);
    void add_temporary_A_atom(int atom) { tmp_A_atoms.insert(atom); }
    void add_temporary_B_atom(int atom) { tmp_B_atoms.insert(atom); }
    void clear_temporary_atoms()
    {
        tmp_A_atoms.clear();
        tmp_B_atoms.clear();
    }
    void add_btpoint_atom(int atom);
    // The clauses made between begin_definition and end_definition define
    // the given atom (an atom that only assumptions hold, with the side
    // constraints of its operators). They hold in every model, so they
    // belong to no group of their own: they follow the groups that hold
    // the defined atom at the time the colours are built, or the group
    // that was current while they were made when no group holds it. They
    // are never undone by a pop, like the clauses in the engine.
    void begin_definition(int atom);
    void end_definition() { defining = -1; }
    bool in_definition() const { return defining >= 0; }

    void set_A_groups(const std::vector<int> &groups);
    // The A side is groups 0 .. frontier (the table grows to hold them).
    void set_frontier(int frontier);
    void build_symbols_sets();

    bool is_of_A(const dpll::Clause *c) const;
    bool is_of_B(const dpll::Clause *c) const;
    bool atom_is_of_A(int atom) const;
    bool atom_is_of_B(int atom) const;
    bool has_atom(int atom) const;
    // Whether the term's atom (none when the term has no variable) is in
    // some group.
    bool has_atom(const Term_ *t) const;
    bool has_atom(int atom, int group) const;
    // Backtrack points: a pop undoes what was recorded since the matching
    // push: the selector atom of the level leaves btpoint_atoms, groups
    // created inside the level are emptied (their numbers stay taken), and
    // atoms and clauses added to older groups leave them again.
    void push_backtrack_point();
    void pop_backtrack_point();
    bool term_is_A_pure(const Term_ *t) { return term_is_pure(t, A_symbols); }
    bool term_is_B_pure(const Term_ *t) { return term_is_pure(t, B_symbols); }
    bool term_is_AB_mixed(const Term_ *t) { return !term_is_A_pure(t) && !term_is_B_pure(t); }
    // 1 B-pure (also when pure on both sides), 0 A-pure, 2 mixed.
    int get_term_status(const Term_ *t);
    std::vector<int> get_compatible_groups(const Term_ *t, bool check_interpreted);
    bool are_compatible(const Term_ *a, const Term_ *b, bool check_interpreted);
    bool term_is_mixed(const Term_ *t);
    // Whether both sides have the symbol (as last built); an interpreted
    // symbol is common at once unless check_interpreted.
    bool symbol_is_common(const Symbol *s, bool check_interpreted) const;
    // Every symbol of the term's DAG, interpreted ones and its own top
    // symbol included; the set is overwritten by the next call.
    const hsh::HashSet<const Symbol *> &get_term_symbols(const Term_ *t);
    // Forgets the built symbol sets and colours; with drop_clauses, also
    // frees the group clauses that nothing else holds any more.
    void gc(bool drop_clauses);
    size_t num_groups() const { return groups.size(); }
    // Debugging aid: the A groups and every group's atoms on standard output.
    void debug_dump() const;

private:
    struct Definition {
        int atom;
        int group;
        std::vector<int> atoms;
        std::vector<const dpll::Clause *> clauses;
        hsh::HashSet<const Symbol *> symbols;
    };
    // Bit 1: the definition follows an A group, bit 2: a B group.
    unsigned definition_sides(const Definition &d) const;
    bool collect_atom_symbols(int atom, hsh::HashSet<const Symbol *> &syms) const;
    void do_add_atom(int atom, int group, bool pre);
    // The term of an atom when it carries symbols: null without a term
    // yet, for non-Boolean terms and for constants and connectives.
    const Term_ *symbol_term(int atom) const;
    void update_symbols(size_t group, int atom, bool add);
    // Whether every symbol of the term is in the set (map keys); an
    // interpreted symbol counts as present unless check_interpreted.
    template <class Set>
    bool term_is_pure(const Term_ *t, const Set &symbols, bool check_interpreted = false);
    bool is_interpreted(const Symbol *s) const;

    // One record of the undo trail. `tag` holds a group number and two
    // kind bits: bit 31 clear is a clause added to a group (`item` the
    // clause); bits 31 and 30 set are a backtrack-point marker (atom -1)
    // or a selector atom; bit 31 alone is a group created (atom -1) or an
    // atom added to a group. Records are kept only while a backtrack point
    // is open: what is done with an empty trail is permanent.
    struct UndoCell {
        uint64_t item;
        int32_t tag;
    };
    static constexpr uint32_t KIND_BIT = 1u << 31;
    static constexpr uint32_t SUB_BIT = 1u << 30;
    void record(uint64_t item, uint32_t tag)
    {
        if (!undo_trail.empty())
            undo_trail.push_back(UndoCell{item, static_cast<int32_t>(tag)});
    }
    static uint64_t atom_item(int atom) { return static_cast<uint32_t>(atom); }
    static int cell_atom(const UndoCell &u) { return static_cast<int32_t>(static_cast<uint32_t>(u.item)); }
    static int cell_group(const UndoCell &u) { return static_cast<int>(static_cast<uint32_t>(u.tag) & ~KIND_BIT); }

    // The tables; btpoint_atoms, cur_group and solver are read and set by
    // the classifier's users.
    std::vector<Group> groups;

public:
    hsh::HashSet<int> btpoint_atoms;

private:
    hsh::HashSet<int> tmp_A_atoms, tmp_B_atoms, A_groups;

public:
    int cur_group = -1;

private:
    bool symbols_built = false;
    hsh::HashSet<const Symbol *> A_symbols, B_symbols;
    std::vector<uint8_t> atom_color;
    std::vector<const Term_ *> term_stack;
    // Scratch of get_term_symbols: its result, and two bits per term id
    // (entered, finished), all clear between calls.
    hsh::HashSet<const Symbol *> term_symbols;
    std::vector<bool> visit_marks;

public:
    DpllSolver *solver = nullptr;

private:
    std::vector<UndoCell> undo_trail;

public:
    // The asserted formulas of the A groups and of the B groups for the
    // current interpolant, as written: the context in which a private
    // solver may look for the partial interpolant of a clause (which must
    // follow from A with the clause's negated A literals and refute B with
    // its negated B literals).
    std::vector<const Term_ *> context_A, context_B;
    // Where theory atom classification puts an atom of both sides: on the
    // A side when the propositional system colours shared atoms as A
    // (the weak labelling, `MCMILLAN_PRIME`), else on the B side. A lemma's literals must be
    // split between the sides as the resolution steps colour them.
    bool shared_atoms_on_A = false;

private:
    // Per open backtrack point: the number of definitions before it. They
    // are keyed by engine variables, which the engine frees at the pop, so
    // the pop drops those made inside.
    std::vector<size_t> extra_marks;
    int defining = -1;
    std::vector<Definition> definitions;
    hsh::HashMap<const dpll::Clause *, size_t> definition_clauses;
    hsh::HashMap<int, size_t> definition_atoms;
};

} // namespace itp
} // namespace trux
