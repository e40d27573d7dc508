// Bit-wise optimisation of one bit-vector objective: an attractor (a fresh
// Boolean equivalent to one bit of the cost term) per bit; from the most
// significant bit down, a check under the assumptions fixed so far asks for
// the bit's value in the ideal pattern, and keeps the model's value when
// there is no such model. One unrestricted check and at most one check per
// bit; every sat answer improves the objective.
//
// The one-step engine: the search is handed to the propositional search's
// optimisation hook with linear steps only and the attractor phase and
// branching hints of the bit-vector solvers on, takes one sat step, and is
// then declared finished.
#pragma once

#include "smt/opt/engine.h"

#include <cstddef>
#include <vector>

namespace trux {

class ModelStore;
struct Term_;

namespace opt {

class Objective;

class OBVBSEngine : public Engine {
public:
    explicit OBVBSEngine(OptEnvironment *env) : Engine(env) {}
    ~OBVBSEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;

    size_t do_init_search(const Objective *o, std::vector<const Term_ *> &attractors, std::vector<bool> &expected);
    void do_set_polarity_and_branching(const std::vector<const Term_ *> &attractors,
                                       const std::vector<bool> &expected, size_t start);
    int do_obvbs_search(iterator it);

private:
    void save_model();
    void restore_model();
    void reset_model();
    const Term_ *get_model_value(const Term_ *t);
    bool do_store_solution(OptSearch *s, const Term_ *t);

    ModelStore *saved_model = nullptr;
};

class OBVWAEngine : public Engine {
public:
    explicit OBVWAEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override {}
    bool should_handle(iterator it) override;
    // 1 whenever it returns; the search's status tells the outcome.
    int check(iterator first, iterator last) override;
    using Engine::check;

    int do_obvwa_search(iterator it);
};

} // namespace opt
} // namespace trux
