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
    ~ParetoEngine() override { reset_model(); }
    virtual void set_pareto_model_handler(OptModelFoundHook *h) { pareto_handler = h; }
    void notify_check() override;
    void notify_assert_formula() override { do_reset_search(); }
    void notify_assert_objective() override { do_reset_search(); }
    void notify_assert_soft_formula() override { do_reset_search(); }
    void notify_push_backtrack_point() override { do_reset_search(); }
    void notify_pop_backtrack_point() override { do_reset_search(); }
    void reset() override { do_reset_search(); }
    int check(iterator first, iterator last) override;
    using Engine::check;

protected:
    virtual void do_reset_search() = 0;
    virtual int do_check_incremental(iterator first, iterator last) = 0;
    int do_check_callback(iterator first, iterator last);
    void save_model(ModelStore *m);
    void restore_model();
    void reset_model();
    void shuffle(std::vector<OptSearch *> &v);
    void limit(iterator first, iterator last);
    const Term_ *value(OptSearch *s);

    bool first_step = true;
    const Term_ *front_cut = nullptr;
    ModelStore *saved_model = nullptr;
    OptModelFoundHook *pareto_handler = nullptr;
};

class ParetoGiaEngine : public ParetoEngine {
public:
    using ParetoEngine::ParetoEngine;

protected:
    void do_reset_search() override;
    int do_check_incremental(iterator first, iterator last) override;
    void get_search_cuts(iterator first, iterator last, const Term_ *&not_worse, const Term_ *&better);
    void restore_objectives(iterator first, iterator last, int r);
    bool do_find_pareto_front_model(iterator first, iterator last);
    int do_first_pareto_search_step(iterator first, iterator last);
    int do_pareto_search_step(iterator first, iterator last);
};

class ParetoLexEngine : public ParetoEngine {
public:
    using ParetoEngine::ParetoEngine;

protected:
    void do_reset_search() override;
    int do_check_incremental(iterator first, iterator last) override;
    const Term_ *get_none_worse_cut(iterator first, iterator last, bool bounded_only);
    const Term_ *get_some_better_cut(iterator first, iterator last, bool bounded_only);
    bool validate_box_optimize_result(OptSearch *s);
    int do_find_pareto_front_model(iterator first, iterator last);
    int do_first_pareto_search_step(iterator first, iterator last);
    int do_pareto_search_step(iterator first, iterator last);
    // Optimises the order lexicographically under the none-worse cut.
    int reoptimise(std::vector<OptSearch *> &order, const Term_ *nw);

    std::vector<OptSearch *> bounded_objectives;
    std::vector<OptSearch *> unbounded_objectives;
};

} // namespace opt
} // namespace trux
