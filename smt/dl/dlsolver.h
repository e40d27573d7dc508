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

    // Implied constraints found by graph propagation after the last
    // successful check, with their reasons; withdrawn when the constraints
    // they rest on are popped.
    // A negated record implies the equality constraint false.
    struct ImplRecord {
        int constraint;
        std::vector<int> reason;
        size_t depth;
        bool negated;
    };
    void propagate();
    // Marks a constraint whose literal's complement is asserted (no
    // implication is looked for), and clears the mark.
    void block(int c, bool on);
    // The next implied constraint (0 when none; minus an equality
    // constraint implied false) and its record.
    int next_implied();
    const ImplRecord *last_implied_record() const
    {
        return next_implied_ > 0 ? &implied_[next_implied_ - 1] : nullptr;
    }
    // Values of the variables under the current potential.
    void model_values(std::vector<std::pair<int, QNumber>> &out) const { graph_.model_values(out); }
    const la::DNumber &potential(int v) const { return graph_.potential(v); }
    void set_constraint_deducible(int, bool) {}
    void set_constraint_deduced(int, bool) {}
    void set_constraint_never_deducible(int, bool) {}

    void get_stats(std::vector<std::pair<std::string, std::string>> &out) const { graph_.get_stats(out); }
    void print_stats(std::ostream &out) const { graph_.print_stats(out); }
    void dump_debug_status(std::ostream &out) const;

    Graph &graph() { return graph_; }
    const Configuration::Theory::La *config() const { return config_; }

private:
    bool log_on(int level) const;

    // The constraints told and not retracted (their edges are in the graph).
    hsh::HashSet<int> constraints_;
    bool unsat_ = false;
    // Records ordered by depth (the push depth of their youngest reason),
    // so that a pop drops a suffix; the survivors are offered again after a
    // pop, because the engine forgets literals it implied above the level
    // it goes back to.
    std::vector<ImplRecord> implied_;
    size_t next_implied_ = 0;
    std::vector<char> implied_mark_;
    size_t depth_ = 0;
    // Push depth of each pushed constraint (1-based; 0 not pushed).
    std::vector<size_t> pushed_depth_;
    std::vector<Graph::Implied> scratch_;
    const TerminationTest *termination_test_ = nullptr;
    Logger *logger_ = nullptr;
    int log_level_ = 2;
    const Configuration::Theory::La *config_;
    TermManager *mgr_;
    Graph graph_;
};

} // namespace dl
} // namespace trux
