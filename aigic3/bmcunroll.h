// Step-by-step CNF encoding of a model for the bounded engines (BMC and
// k-induction). Relational mode gives every latch and input its own variable
// per step and copies a CNF template of the transition relation for every
// step; functional mode unrolls the model as an AIG and converts only the
// cones that are asked for. The initial states are encoded under an
// activation literal that the engine asserts, assumes or leaves open.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/cnf.h"

namespace grendal {

class Model;
class SatSolver;
class ModelUnroll;

// Records the clauses of the transition relation over template variables
// numbered from 1, and renames them into a solver step by step.
class BmcCnfSink : public CnfSink {
public:
    int new_var() override {
        step_map.push_back(0);
        return num_vars++;
    }
    bool add_clause(const std::vector<SatLit>& c) override {
        clauses.push_back(c);
        return true;
    }
    void set_frozen(int, bool) override {}
    using CnfSink::add_clause;

    // Template variable of the AIG variable with the given index (0: none).
    int& var_of(int32_t index) {
        if ((size_t)index >= var_map.size()) var_map.resize((size_t)index + 1, 0);
        return var_map[(size_t)index];
    }
    // The solver variable that template variable v stands for in the step
    // being built (0: none yet).
    int& step_var(int v) { return step_map[(size_t)v - 1]; }

    int num_vars = 1;          // the next template variable (0 is none)
    std::vector<int> var_map;  // AIG variable index -> template variable
    // Slot v - 1 belongs to template variable v; one slot after
    // construction and one more per new_var.
    std::vector<int> step_map = std::vector<int>(1, 0);
    std::vector<std::vector<SatLit>> clauses;  // in order of arrival
};

class BmcCnfUnroll {
public:
    BmcCnfUnroll(Model* model, SatSolver* solver, bool relational, bool cnf_simple);
    ~BmcCnfUnroll();
    BmcCnfUnroll(const BmcCnfUnroll&) = delete;
    BmcCnfUnroll& operator=(const BmcCnfUnroll&) = delete;

    SatLit get_init();
    void get_trans();
    void next();
    SatLit lit(Aig x, int step, bool clausify);
    SatLit get_target(Aig a);
    SatLit get_prop(uint64_t index);
    int step() const { return counter; }
    bool is_relational() const { return relational; }

private:
    CnfConv* new_conv(CnfSink* sink);
    int template_var(Aig v);
    std::vector<int>& history(Aig x);

    Model* model;
    SatSolver* solver;
    bool relational;
    bool cnf_simple;
    CnfConv* conv = nullptr;
    ModelUnroll* unroller = nullptr;
    BmcCnfSink* trans = nullptr;
    std::vector<std::vector<int>> hist;
    int counter = 0;
};

}  // namespace grendal
