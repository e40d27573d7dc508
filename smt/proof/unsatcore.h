// Unsat cores over the asserted formulas. The store is fed with every
// asserted formula, every backtrack point and every clause the clausifier
// makes for a formula; after an unsatisfiable check it computes, on the
// first request, a subset of the formulas that is already unsatisfiable:
//   - label mode: each formula F is asserted as (not L or F) for a fresh
//     label L assumed at every check; the core is read from the final
//     conflict over the labels;
//   - proof mode: the input clauses used by the resolution proof are mapped
//     back to their formulas;
//   - external mode: the formulas' clauses (and the kept theory lemmas) are
//     given, in DIMACS form with group numbers, to a caller's extractor.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class DpllSolver;
struct Term_;

namespace dpll {
namespace proof {
class BooleanResolutionChain;
}
} // namespace dpll

// Computes an unsat core of numbered clause groups. clauses[i] is in group
// groups[i] (0: theory lemmas, never part of a core); the answer lists the
// groups of the core.
class BooleanUnsatCoreExtractor {
public:
    virtual ~BooleanUnsatCoreExtractor() {}
    virtual bool operator()(const std::vector<std::vector<int>> &clauses, const std::vector<int> &groups,
                            std::vector<int> &core) = 0;
};

// The input clauses (hypotheses) that a resolution proof uses, in the order
// in which a last-in-first-out walk of the proof first reaches them.
class CNFUnsatCoreStore {
public:
    explicit CNFUnsatCoreStore(dpll::proof::BooleanResolutionChain *root);
    ~CNFUnsatCoreStore();
    CNFUnsatCoreStore(const CNFUnsatCoreStore &) = delete;
    CNFUnsatCoreStore &operator=(const CNFUnsatCoreStore &) = delete;

    using iterator = std::vector<const dpll::Clause *>::const_iterator;
    iterator begin();
    iterator end();
    void compute();

private:
    dpll::proof::BooleanResolutionChain *root;
    std::vector<const dpll::Clause *> core_clauses;
    bool computed = false;
};

class UnsatCoreStore {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    using Core = hsh::HashSet<const Term_ *>;
    using iterator = Core::iterator;

    // Label mode when the engine's configuration has unsat_core_generation 3.
    explicit UnsatCoreStore(DpllSolver *solver);
    ~UnsatCoreStore();
    UnsatCoreStore(const UnsatCoreStore &) = delete;
    UnsatCoreStore &operator=(const UnsatCoreStore &) = delete;

    // Records F; returns the formula to assert in its place.
    const Term_ *add_formula(const Term_ *f);
    const Term_ *create_label();
    void add_clause(dpll::Clause *c);
    void push_backtrack_point();
    void pop_backtrack_point();
    void set_trivial_unsat_core();
    // Appends the labels to assume; false outside label mode.
    bool get_assumptions(std::vector<dpll::Lit> &out) const;
    void set_external_core_extractor(BooleanUnsatCoreExtractor *e) { extractor = e; }
    bool label_mode() const { return label_mode_; }
    // The label of the formula added last in label mode (null before).
    const Term_ *last_label() const { return last_label_; }
    // True when the literal is the positive literal of one of the labels.
    bool is_label_assumption(dpll::Lit l) const;

    iterator begin();
    iterator end();

    void compute_from_labels();
    void compute_from_proof();
    void compute_external();
    static void clause_to_dimacs(const dpll::Clause *c, const hsh::HashSet<int> &skip, std::vector<int> &out);

private:
    void ensure_computed();
    void invalidate();

    DpllSolver *solver;
    Core core;
    int trivial_index = -1;
    std::vector<const Term_ *> formulas;
    std::vector<dpll::Lit> labels;
    hsh::HashMap<const dpll::Clause *, const Term_ *> clause_map;
    hsh::HashMap<const Term_ *, hsh::HashSet<const dpll::Clause *>> formula_map;
    // Clauses reported for more than one formula.
    hsh::HashSet<const dpll::Clause *> shared_clauses;
    bool core_valid = false;
    bool label_mode_ = false;
    const Term_ *last_label_ = nullptr;
    BooleanUnsatCoreExtractor *extractor = nullptr;
};

// Strict weak order of clauses by the engine's serial numbers; clauses made
// outside the engine (number 0) by length and then literal codes.
bool DimacsClause_lt(const dpll::Clause *a, const dpll::Clause *b);

} // namespace trux
