// Difference-logic engine beside the simplex: bounds on x_pos - x_neg (or on
// one variable, read against the constant-zero variable 0) become edges of
// a constraint graph; constraints are activated and deactivated as the LA
// theory solver pushes and pops them, and a check looks for a negative
// cycle, whose constraints are the conflict. Lemmas learnt by the graph are
// handed out as theory literals.
#pragma once

#include "smt/dl/graph.h"
#include "smt/la/laequation.h"
#include "smt/theory/theorysolver.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TerminationTest;

namespace dl {

class Solver {
public:
    Solver(const Configuration::Theory::La *config, la::LinearTermMapper *mapper, TermManager *mgr);
    virtual ~Solver() {}

    bool initialize()
    {
        unsat_ = false;
        return true;
    }
    void set_logger(Logger *l)
    {
        logger_ = l;
        graph_.set_logger(l);
    }
    void set_termination_test(const TerminationTest *t) { termination_test_ = t; }

    void tell_upper_bound(int c, int v, const la::Equation *eq, const la::DNumber &b) { do_tell_bound(c, v, eq, b, 3); }
    void tell_lower_bound(int c, int v, const la::Equation *eq, const la::DNumber &b) { do_tell_bound(c, v, eq, b, 1); }
    void tell_equal_bound(int c, int v, const la::Equation *eq, const la::DNumber &b) { do_tell_bound(c, v, eq, b, 2); }
    void tell_diseq_bound(int c, int v, const la::Equation *eq, const la::DNumber &b) { do_tell_bound(c, v, eq, b, 4); }
    void do_tell_bound(int c, int v, const la::Equation *eq, const la::DNumber &b, int kind);
    bool has_constraint(int c) const { return constraints_.find(c) != constraints_.end(); }
    void retract_bound(int c);

    bool push_constraint(int c);
    void pop_constraint(int c);
    bool check(bool approx);
    bool is_unsat() const { return unsat_; }
    bool get_conflict_set(std::vector<int> *out);
    proof::Proof *get_conflict_proof() { return nullptr; }

    bool has_lemmas() const { return graph_.has_lemmas(); }
    TheorySolver::LemmaResult get_lemma(std::vector<TheoryLit> &out);
    proof::Proof *get_lemma_proof(void *) { return nullptr; }
    void retract_lemma(void *) {}
    TheoryLit get_next_implied() { return TheoryLit(nullptr, false); }
    void set_constraint_deducible(int, bool) {}
    void set_constraint_deduced(int, bool) {}
    void set_constraint_never_deducible(int, bool) {}

    void get_stats(std::vector<std::pair<std::string, std::string>> &out) const { graph_.get_stats(out); }
    void print_stats(std::ostream &out) const { graph_.print_stats(out); }
    void dump_debug_status(std::ostream &out) const;

    Graph &graph() { return graph_; }

private:
    bool log_on(int level) const;

    hsh::HashSet<int> constraints_;
    bool unsat_ = false;
    const TerminationTest *termination_test_ = nullptr;
    Logger *logger_ = nullptr;
    int log_level_ = 2;
    const Configuration::Theory::La *config_;
    TermManager *mgr_;
    Graph graph_;
};

} // namespace dl
} // namespace trux
