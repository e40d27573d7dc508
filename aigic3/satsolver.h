// Abstract SAT solver of the AIG engine library and the factory that makes
// solvers by back-end name. A solver is a CnfSink, so a CNF converter writes
// straight into it.
//
// One push level at a time: push() opens a level whose clauses carry an
// activation literal; pop() drops them for good.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "aigic3/cnf.h"

namespace grendal {

typedef uint8_t SatValue;  // 0 undefined, 1 false, 2 true
constexpr SatValue satValue_Undef = 0, satValue_False = 1, satValue_True = 2;

struct Hasher {
    size_t operator()(SatLit l) const { return (size_t)(int64_t)l; }
};
typedef std::unordered_set<SatLit, Hasher> SatLitSet;

class SatSolver : public CnfSink {
public:
    ~SatSolver() override {}
    virtual void set_random_seed(int) {}
    virtual bool solve(const std::vector<SatLit>& assumptions) = 0;
    virtual SatValue solve_approx(const std::vector<SatLit>& assumptions, uint64_t limit);
    virtual SatValue get_model_value(SatLit l) = 0;
    virtual void get_unsat_core(SatLitSet& out) = 0;
    virtual void push() = 0;
    virtual void pop() = 0;
    virtual void set_all_frozen(bool b) = 0;
    virtual void preprocess() = 0;
    virtual int reset_frequency() const { return 0; }
    virtual uint64_t get_last_propagations() const { return 0; }
    virtual uint64_t get_last_conflicts() const { return 0; }
    virtual uint64_t get_last_decisions() const { return 0; }
    virtual void set_random_phase_hint(bool) {}
    virtual bool add_preferred(int, SatValue) { return false; }
    virtual void clear_preferred() {}
    virtual uint64_t get_unsat_proof() { return 0; }
    virtual bool proof_is_res(uint64_t) { return false; }
    virtual uint64_t proof_size(uint64_t) { return 0; }
    virtual SatLit proof_lit(uint64_t, uint64_t) { return satLit_Undef; }
    virtual bool proof_res(uint64_t, uint64_t, SatLit&, uint64_t&) { return false; }
    virtual void set_relevant(const std::vector<const std::unordered_set<int>*>&) {}
    using CnfSink::add_clause;
};

class SatSolverFactory {
public:
    virtual ~SatSolverFactory() {}
    // An owned new solver, or null when the factory can't provide one.
    virtual SatSolver* new_satsolver(bool proof) = 0;
    static SatSolverFactory* get(const std::string& name);
    static std::vector<std::string> getnames();
};

}  // namespace grendal
