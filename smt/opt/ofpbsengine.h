// Bit-wise optimisation of one floating-point objective. Both engines take
// a first model, exclude NaN (the worst value) when anything else exists,
// then walk the IEEE pattern from the sign down. OFPBSEngine ties an
// attractor to each bit and asks, under the assumptions fixed so far, for
// the bit's expected value; a small state machine re-aims the bits still to
// come when one is refused (what is best below depends on the sign and on
// an all-ones exponent). OFPBLSEngine keeps a pivot pattern: at each bit
// the weakest value that needs the better choice of that bit, asserted as
// "not worse than it" when a model exists, else "worse than it".
#pragma once

#include "smt/opt/engine.h"
#include "smt/utils/qnumber.h"

#include <cstddef>
#include <vector>

namespace trux {

class ModelStore;
struct Term_;

namespace opt {

class Objective;

class OFPBSEngine : public Engine {
public:
    enum attractor { neg_inf = 0, neg_max = 1, neg_zero = 2, pos_zero = 3, pos_max = 4, pos_inf = 5, done = 6 };
    explicit OFPBSEngine(OptEnvironment *env) : Engine(env) {}
    ~OFPBSEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;

    size_t do_init_search(const Objective *o, std::vector<const Term_ *> &attractors);
    static attractor init_expected_values(std::vector<bool> &expected, int goal, size_t e, size_t s);
    static bool update_expected_values(std::vector<bool> &expected, attractor &state, bool v, size_t i, size_t e,
                                       size_t s);
    void do_set_polarity_and_branching(const std::vector<const Term_ *> &attractors,
                                       const std::vector<bool> &expected, size_t start, size_t e, size_t s,
                                       attractor state);
    int do_ofpbs_search(iterator it);

private:
    void save_model(OptSearch *s);
    void restore_model();
    void reset_model();
    const Term_ *get_model_value(const Term_ *t);
    bool do_store_solution(OptSearch *s, const Term_ *t);

    ModelStore *saved_model = nullptr;
};

class OFPBLSEngine : public Engine {
public:
    explicit OFPBLSEngine(OptEnvironment *env) : Engine(env) {}
    ~OFPBLSEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;

    static void update_fp_piv(const Objective *o, QNumber &pivot, size_t e, size_t s, size_t i, bool flipped);
    int do_ofpbls_search(iterator it);

private:
    void save_model(OptSearch *s);
    void restore_model();
    void reset_model();
    const Term_ *get_model_value(const Term_ *t);
    bool do_store_solution(OptSearch *s, const Term_ *t);

    ModelStore *saved_model = nullptr;
};

} // namespace opt
} // namespace trux
