// Tseitin clausification of Boolean formulas into the CDCL engine.
// Connectives (and, or, iff) get a label variable with both directions of
// their definition; unshared chains of the same connective are flattened;
// formulas that already are clauses are emitted without labels; not-terms
// never get a label. The generator remembers which terms it has finished and
// undoes that memory at backtrack points (the engine removes the clauses).
// The clause sink maps terms and signs to engine literals.
#pragma once

#include "smt/dpll/cnfgeneratorhelpers.h"
#include "smt/dpll/dpllclause.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {

class DpllSolver;
class PolarityChecker;
class TermManager;
class TerminationTest;
struct Term_;

class CNFGenerator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };
    virtual ~CNFGenerator() {}
    virtual void operator()(const Term_ *formula) = 0;
    virtual void push_backtrack_point() = 0;
    virtual void pop_backtrack_point() = 0;
    virtual void set_termination_test(const TerminationTest *t) { termination_test = t; }

protected:
    const TerminationTest *termination_test = nullptr;
};

// Sink into a DpllSolver: atoms and labels become proxy variables marked as
// problem variables; finished clauses go to add_clause_inplace.
class DpllClauseSink {
public:
    DpllClauseSink(TermManager *mgr, DpllSolver *solver, PolarityChecker *pc = nullptr, bool keep_unstored = false);
    virtual ~DpllClauseSink();
    DpllClauseSink(const DpllClauseSink &) = delete;
    DpllClauseSink &operator=(const DpllClauseSink &) = delete;
    virtual void begin_clause(bool)
    {
        lits.clear();
        ++num_clauses;
    }
    // Hands the clause to the engine and returns the engine's clause, or
    // null when the engine keeps none. With keep_unstored, a non-empty
    // clause the engine does not keep comes back as a free-standing clause
    // for the unsat core store; the sink holds one reference to it until
    // the next clause ends (the store takes its own).
    virtual dpll::Clause *end_clause();
    virtual int create_label(const Term_ *t);
    virtual dpll::Lit add_literal(const Term_ *t, bool negated);

    uint32_t num_new_vars = 0, num_literals = 0, num_clauses = 0;

protected:
    TermManager *manager;
    DpllSolver *solver;
    PolarityChecker *polarity_checker;
    std::vector<dpll::Lit> lits;
    bool keep_unstored;

private:
    void release_unstored();
    dpll::Clause *unstored = nullptr;
};

template <class Sink>
class TseitinCNFGenerator : public CNFGenerator {
public:
    TseitinCNFGenerator(TermManager *mgr, Sink *sink, bool full_conversion);
    void operator()(const Term_ *formula) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;

private:
    void make_cnf(const Term_ *root);
    void handle_and(const Term_ *t) { define_chain(t, true); }
    void handle_or(const Term_ *t) { define_chain(t, false); }
    void define_chain(const Term_ *t, bool is_and);
    void handle_iff(const Term_ *t);
    void handle_clause(const Term_ *t, bool negated);
    bool is_shared(const Term_ *t) const;
    void do_set_seen(const Term_ *t, std::vector<bool> &bits, std::vector<const Term_ *> &trail);
    static bool test(const std::vector<bool> &bits, const Term_ *t);
    void check_symbol(const Term_ *t) const;

    TermManager *manager;
    Sink *sink;
    bool full_conversion;
    hsh::HashMap<const Term_ *, int> parent_count;
    hsh::HashMap<const Term_ *, bool> clause_cache;
    CnfHelper cnf_util;
    std::vector<bool> labelled, clausified;
    std::vector<const Term_ *> work_stack, aux_stack, leaves;
    std::vector<bool> polarity_stack;
    std::vector<const Term_ *> labelled_trail, clausified_trail, asserted_trail;
};

extern template class TseitinCNFGenerator<DpllClauseSink>;

} // namespace trux
