// SAT back end over the program's CDCL solver: "zsat" runs the simplifying
// solver (variable elimination over unfrozen variables, models not extended
// to eliminated ones), "zsat-core" the plain solver.
#pragma once

#include "aigic3/satsolver.h"

namespace Zsat {
class Solver;
class SimpSolver;
}  // namespace Zsat

namespace grendal {

class ZsatSolver : public SatSolver {
public:
    ZsatSolver(bool simp, bool unused = false);
    ~ZsatSolver() override;
    int new_var() override;
    bool add_clause(const std::vector<SatLit>& c) override;
    bool add_clause(const std::vector<SatLit>& c, SatLit extra);
    void set_frozen(int v, bool b) override;
    void set_random_seed(int s) override;
    bool solve(const std::vector<SatLit>& assumptions) override;
    SatValue solve_approx(const std::vector<SatLit>& assumptions, uint64_t limit) override;
    SatValue get_model_value(SatLit l) override;
    void get_unsat_core(SatLitSet& out) override;
    void push() override;
    void pop() override;
    void set_all_frozen(bool b) override;
    void preprocess() override;
    int reset_frequency() const override { return 5000; }
    uint64_t get_last_propagations() const override;
    uint64_t get_last_conflicts() const override;
    uint64_t get_last_decisions() const override;
    void set_random_phase_hint(bool b) override;
    bool add_preferred(int v, SatValue value) override;
    void clear_preferred() override;
    using CnfSink::add_clause;

private:
    struct Impl;
    SatValue answer(int r);
    bool simp;
    Impl* impl;
};

}  // namespace grendal
