// Test support for the term simplifiers: a small s-expression reader that
// builds terms (so cases read as text), an SMT-LIB 2 writer for z3, and a
// batch of equivalence queries answered by one z3 run.
#pragma once

#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <map>
#include <string>
#include <vector>

namespace trux {
namespace testing {

// A manager with a standard simplifier installed; simplification starts off.
struct SimpFixture {
    TermManager mgr;
    StdTermSimplifier *simp;
    SimpFixture();
    ~SimpFixture();

    // Reads a term (see termoracle.cpp for the syntax) with make-time
    // simplification on or off.
    const Term_ *parse(const std::string &text, bool simplify);
    // The term rebuilt bottom-up through make_term with simplification on.
    const Term_ *simplified(const Term_ *plain);
    const Term_ *var(const std::string &name);
};

// SMT-LIB 2 text of a term for z3; declarations of its free symbols are
// collected in decls (name -> declaration line).
std::string to_smtlib(const TermManager &mgr, const Term_ *t, std::map<std::string, std::string> &decls);

// Equivalence queries answered by one z3 process.
class Z3Batch {
public:
    static bool available();
    // Asks whether a and b (of one sort) are equal in every model.
    void add_equivalence(const TermManager &mgr, const Term_ *a, const Term_ *b, const std::string &label);
    // Asks whether f holds in every model, for some values of the
    // constants in exists (which f may mention).
    void add_valid(const TermManager &mgr, const Term_ *f, const std::vector<const Term_ *> &exists,
                   const std::string &label);
    // Asks for the satisfiability of f; the answer ("sat", "unsat", ...)
    // comes back from run_answers in query order.
    void add_check(const TermManager &mgr, const Term_ *f, const std::string &label);
    std::vector<std::string> run_answers(double timeout_per_query_s = 120.0);
    // Runs z3; returns the labels of the queries z3 did not prove (sat,
    // unknown or error), empty when all hold. The timeout is generous: a
    // loaded machine slows the floating-point queries several times over.
    std::vector<std::string> run(double timeout_per_query_s = 120.0);
    size_t size() const { return labels_.size(); }

private:
    std::vector<std::string> run_blocks(double timeout_per_query_s);
    std::vector<std::string> queries_;
    std::vector<std::string> labels_;
};

} // namespace testing
} // namespace trux
