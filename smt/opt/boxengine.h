// Box optimisation: every objective of a range gets its own optimum over
// the asserted formulas. Objectives that a specialised engine takes are
// optimised by it alone; the others are searched one at a time, each step
// one solver check under the step constraint (the other open objectives'
// steps may be offered through preferred labels), each model also handed
// to the other open searches.
#pragma once

#include "smt/opt/engine.h"

#include <cstddef>

namespace trux {

class ModelStore;
struct Term_;

namespace opt {

class BoxEngine : public Engine {
public:
    explicit BoxEngine(OptEnvironment *env) : Engine(env) {}
    ~BoxEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    int check(iterator first, iterator last) override;
    using Engine::check;

    int do_box_search(iterator first, iterator last);
    int do_box_dpll_search(iterator first, iterator last, bool shuffle);
    int do_incr_dpll_search(iterator first, iterator last, size_t limit, bool shuffle);
    iterator next_objective(iterator first, iterator last, size_t limit, bool shuffle);
    // One step of a search: one check under its step constraint; answers
    // the check's result after reporting it to the searches (with
    // hand_over, each model also to the other open searches of the range).
    // *linear tells whether the step taken was a linear one.
    int do_search_step(iterator first, iterator last, OptSearch *cur, bool hand_over, bool *linear);

private:
    void check_config_is_supported(iterator it);
    const Term_ *get_model_value(const Term_ *t);
    void save_model(OptSearch *s);
    void restore_model();
    void reset_model();
    int dpll_optimize(iterator first, iterator last, OptSearch *cur, bool hand_over);
    int dpll_optimize_all(iterator first, iterator last);

    ModelStore *saved_model = nullptr;
};

} // namespace opt
} // namespace trux
