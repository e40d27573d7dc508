// Link between the CDCL engine and the theory layer. This first version
// decides equality with uninterpreted functions only: it owns one
// congruence-closure engine, hands it every assigned theory literal, opens
// one checkpoint per decision level, and turns its conflicts, implied atoms
// and explanations into engine literals.
#pragma once

#include "smt/dpll/dplltheory.h"
#include "smt/euf/eufsolver.h"
#include "smt/utils/exception.h"

#include <deque>
#include <vector>

namespace trux {

class DpllSolver;
class TermManager;

class TheoryManager : public DpllTheoryInterface {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    TheoryManager(TermManager *mgr, DpllSolver *solver);
    ~TheoryManager() override;

    void tell_atom(const Term_ *term, int var) override;
    void retract_atom(const Term_ *term, int var) override;
    bool is_theory_atom(int var) const override;
    void do_assume(dpll::Lit lit, bool filter) override;
    void check_approx() override {}
    void check_complete() override {}
    bool conflict() const override { return !cc.check(); }
    void get_conflict(std::vector<dpll::Lit> &out) override;
    bool get_explanation(dpll::Lit lit, bool eager, std::vector<dpll::Lit> &out) override;
    dpll::Lit get_next_implied() override;
    bool has_lemmas() override { return false; }
    unsigned get_lemma(std::vector<dpll::Lit> &out, bool *tracked, bool *permanent) override;
    void retract_lemma(unsigned) override {}
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    int boolean_model_found() override { return -1; }
    void build_model() override {}

    euf::Solver &euf_solver() { return cc; }

private:
    int var_of(const Term_ *t) const;
    void to_lits(const std::vector<const Term_ *> &atoms, bool negated_first, std::vector<dpll::Lit> &out);

    TermManager *mgr;
    DpllSolver *solver;
    euf::Solver cc;
    std::vector<const Term_ *> var_atoms; // by variable; null for non-theory variables
    std::vector<int> term_vars;           // by term id; -1 for none
    std::deque<dpll::Lit> implied;
    std::vector<const Term_ *> scratch;
    int levels = 0;
};

} // namespace trux
