// Pareto optimisation: in incremental mode each check yields the next
// Pareto-optimal model, in callback mode one check hands every point of the
// front to the caller's handler. ParetoGiaEngine climbs from any model to
// one that no model dominates (guided improvement); ParetoLexEngine finds
// each point by one lexicographic optimisation in a random order, with the
// objectives that grow without limit last. Each point found is blocked by
// the front cut: a later point must beat it in some objective. User
// assertions, objectives, soft formulas, backtrack points and checks with
// another priority restart the enumeration.
#pragma once

#include "smt/opt/engine.h"

#include <cstdint>
#include <vector>

namespace trux {

class ModelStore;
class OptModelFoundHook;
struct Term_;

namespace opt {

class ParetoEngine : public Engine {
public:
    explicit ParetoEngine(OptEnvironment *env) : Engine(env) {}
    virtual void set_pareto_model_handler(OptModelFoundHook *h) = 0;
};

class ParetoGiaEngine : public ParetoEngine {
public:
    explicit ParetoGiaEngine(OptEnvironment *env) : ParetoEngine(env) {}
    ~ParetoGiaEngine() override { reset_model(); }
    void notify_check() override;
    void notify_assert_formula() override { do_reset_search(); }
    void notify_assert_objective() override { do_reset_search(); }
    void notify_assert_soft_formula() override { do_reset_search(); }
    void notify_push_backtrack_point() override { do_reset_search(); }
    void notify_pop_backtrack_point() override { do_reset_search(); }
    void reset() override { do_reset_search(); }
    int check(iterator first, iterator last) override;
    using Engine::check;
    void set_pareto_model_handler(OptModelFoundHook *h) override { pareto_handler = h; }

protected:
    void do_reset_search();
    void save_model();
    void restore_model();
    void reset_model();
    void get_search_cuts(iterator first, iterator last, const Term_ *&not_worse, const Term_ *&better);
    void restore_objectives(iterator first, iterator last, int r);
    bool do_find_pareto_front_model(iterator first, iterator last);
    int do_first_pareto_search_step(iterator first, iterator last);
    int do_pareto_search_step(iterator first, iterator last);
    int do_check_incremental(iterator first, iterator last);
    int do_check_callback(iterator first, iterator last);

    bool first_step = true;
    const Term_ *front_cut = nullptr;
    ModelStore *saved_model = nullptr;
    OptModelFoundHook *pareto_handler = nullptr;
};

class ParetoLexEngine : public ParetoEngine {
public:
    explicit ParetoLexEngine(OptEnvironment *env) : ParetoEngine(env) {}
    ~ParetoLexEngine() override { reset_model(); }
    void notify_check() override;
    void notify_assert_formula() override { do_reset_search(); }
    void notify_assert_objective() override { do_reset_search(); }
    void notify_assert_soft_formula() override { do_reset_search(); }
    void notify_push_backtrack_point() override { do_reset_search(); }
    void notify_pop_backtrack_point() override { do_reset_search(); }
    void reset() override { do_reset_search(); }
    int check(iterator first, iterator last) override;
    using Engine::check;
    void set_pareto_model_handler(OptModelFoundHook *h) override { pareto_handler = h; }

protected:
    void do_reset_search();
    void save_model();
    void save_model(OptSearch *s);
    void restore_model();
    void reset_model();
    const Term_ *get_none_worse_cut(iterator first, iterator last, bool bounded_only);
    const Term_ *get_some_better_cut(iterator first, iterator last, bool bounded_only);
    bool validate_box_optimize_result(OptSearch *s);
    int do_find_pareto_front_model(iterator first, iterator last);
    int do_first_pareto_search_step(iterator first, iterator last);
    int do_pareto_search_step(iterator first, iterator last);
    int do_check_incremental(iterator first, iterator last);
    int do_check_callback(iterator first, iterator last);
    // Optimises the order lexicographically under the none-worse cut.
    int reoptimise(std::vector<OptSearch *> &order, const Term_ *nw);

    bool first_step = true;
    const Term_ *front_cut = nullptr;
    std::vector<OptSearch *> bounded_objectives;
    std::vector<OptSearch *> unbounded_objectives;
    ModelStore *saved_model = nullptr;
    OptModelFoundHook *pareto_handler = nullptr;
};

} // namespace opt
} // namespace trux
