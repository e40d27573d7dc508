// Bit-wise BV engine: attractors, polarity hints and the walk from the most
// significant bit.
#include "smt/opt/obvbsengine.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

#include <string>

namespace trux {
namespace opt {

bool OBVBSEngine::should_handle(iterator it)
{
    const Term_ *t = (*it)->get_objective()->term;
    return mgr->is_bv_type(t->symbol->get_output_type()) && env->get_config().theory.bv.opt_engine == 2;
}

void OBVBSEngine::save_model()
{
    reset_model();
    // The store comes with a reference of its own, which the engine keeps until reset_model; hence
    // no extra ref here.
    saved_model = env->build_model_store(false);
}

void OBVBSEngine::restore_model() { env->set_model_store(saved_model); }

void OBVBSEngine::reset_model()
{
    if (saved_model) {
        saved_model->unref();
        saved_model = nullptr;
    }
}

const Term_ *OBVBSEngine::get_model_value(const Term_ *t)
{
    ModelStore *m = env->build_model_store(false);
    // The value stays usable after the store is released, because terms belong to the term
    // manager.
    const Term_ *v = m->get_value(t);
    m->unref();
    return v;
}

bool OBVBSEngine::do_store_solution(OptSearch *s, const Term_ *t)
{
    s->candidate_optimum_store(get_model_value(t));
    s->search_step_sat(false);
    // False tells the caller that the search wants no further improvement, and the walk then ends
    // early.
    return s->search_should_continue();
}

int OBVBSEngine::check(iterator first, iterator)
{
    int depth = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    reset_model();
    try {
        env->push_backtrack_point();
        int r = do_obvbs_search(first);
        env->pop_backtrack_point();
        reset_model();
        return r;
    } catch (TerminationTest::terminated &e) {
        env->set_interrupted();
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        // The best model found before the interruption becomes the environment's model again,
        // after the open points have been popped.
        if (saved_model) restore_model();
        throw TerminationTest::terminated(e);
    } catch (Exception &e) {
        // The kept model stays until the next check or reset.
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        throw Exception(e);
    }
}

size_t OBVBSEngine::do_init_search(const Objective *o, std::vector<const Term_ *> &attractors,
                                   std::vector<bool> &expected)
{
    const BvObjective *bv = static_cast<const BvObjective *>(o);
    uint64_t w = bv->width;
    const Term_ *c = o->cost_term;
    const Term_ *one = mgr->make_bv_number(1, 1);
    attractors.clear();
    expected.clear();
    attractors.reserve(w);
    expected.reserve(w);
    // The bits of the ideal pattern, least significant first.
    std::vector<bool> ideal_bits;
    QNumber rest = bv->ideal;
    // Halving peels off the bits from the lowest up. For a signed 4-bit maximum the pattern is 7
    // (0111), which gives 1, 1, 1, 0 here; the loop below reads it backwards, so expected becomes
    // 0, 1, 1, 1.
    for (uint64_t i = 0; i < w; ++i) {
        QNumber half = (rest / QNumber(2)).floor();
        ideal_bits.push_back(!(rest - half * QNumber(2)).is_zero());
        rest = half;
    }
    const Term_ *phi = mgr->true_term;
    // Testing before decrementing lets the unsigned index run from w - 1 down to 0 without
    // wrapping. Index 0 of both result vectors is therefore the most significant bit, the order
    // the walk relies on.
    for (uint64_t k = w; k-- > 0;) {
        const Term_ *a = mgr->make_constant(mgr->make_unique_symbol(".obvbs_attr_" + std::to_string(k), mgr->bool_type));
        const Term_ *b = mgr->make_equal(mgr->make_bv_extract(k, k, c), one);
        // The two clauses make a equivalent to "bit k is 1", whatever the ideal bit is; the wish
        // for a particular value lives only in expected and in the assumptions.
        phi = mgr->make_and(phi, mgr->make_and(mgr->make_or(mgr->make_not(a), b), mgr->make_or(a, mgr->make_not(b))));
        attractors.push_back(a);
        expected.push_back(ideal_bits[k]);
    }
    env->assert_formula(phi);
    return w;
}

void OBVBSEngine::do_set_polarity_and_branching(const std::vector<const Term_ *> &attractors,
                                                const std::vector<bool> &expected, size_t start)
{
    const Configuration::Theory::Bv &cfg = env->get_config().theory.bv;
    if (!cfg.opt_set_phase && !cfg.opt_prefer_branching) return;
    // Starts at the first undecided bit, as the earlier ones are fixed by assumptions.
    for (size_t k = start; k < attractors.size(); ++k)
        env->add_preferred_for_branching(attractors[k], cfg.opt_set_phase ? (expected[k] ? 0 : 1) : 2);
    // With only the phase option on, the list is emptied again at once, so the attractors do not
    // remain preferred decisions.
    if (!cfg.opt_prefer_branching) env->clear_preferred_for_branching();
}

int OBVBSEngine::do_obvbs_search(iterator it)
{
    OptSearch *s = *it;
    const Objective *o = s->get_objective();
    std::vector<const Term_ *> attractors;
    std::vector<bool> expected;
    size_t n = do_init_search(o, attractors, expected);
    s->search_start();
    do_set_polarity_and_branching(attractors, expected, 0);
    int r = env->do_check();
    if (r == -1) return -1;
    if (r == 0) {
        s->search_step_unsat();
        return 0;
    }
    // From here on the kept model satisfies every assumption made so far; each step of the walk
    // preserves this.
    save_model();
    if (!do_store_solution(s, o->term)) return 1;
    std::vector<Environment::Literal> assumptions;
    assumptions.reserve(n);
    // Agreeing with the ideal pattern on a higher bit outweighs all lower bits, so each bit can be
    // settled for good in turn. Maximising an unsigned 3-bit value that may be at most 5, from the
    // model 010: bit 2 can be 1 (say 100), bit 1 cannot, bit 0 can, which gives 101 after three
    // checks.
    for (size_t k = 0; k < n; ++k) {
        bool m = get_model_value(attractors[k]) == mgr->true_term;
        bool x = expected[k];
        // The current model already shows that this bit can have its ideal value together with the
        // fixed prefix, so no check is spent. The second field of a literal is true when the
        // attractor is negated.
        if (m == x) {
            assumptions.push_back({attractors[k], !m});
            continue;
        }
        assumptions.push_back({attractors[k], !x});
        do_set_polarity_and_branching(attractors, expected, k);
        r = env->check_with_assumptions(assumptions);
        if (r == 1) {
            // Later bits are compared with this new model, which may already have some of them
            // right.
            save_model();
            if (!do_store_solution(s, o->term)) return 1;
        } else if (r == 0) {
            // The ideal value is refuted under the prefix, so the bit must have the other one,
            // which is the value in the kept model. That model is put back because the next bit is
            // read from the environment's model.
            assumptions.back() = {attractors[k], !m};
            restore_model();
        } else {
            // The check gave up: the candidates stored so far stay with the search, but the
            // closing unsat step is left out, as no optimum has been proved.
            return -1;
        }
    }
    // Every bit is now fixed at its best possible value, so nothing better exists and the search
    // can be closed.
    s->search_step_unsat();
    return 1;
}

bool OBVWAEngine::should_handle(iterator it)
{
    const Term_ *t = (*it)->get_objective()->term;
    // The value 1 selects this engine and 2 the bit-wise one, so at most one of the two accepts a
    // given bit-vector objective.
    return mgr->is_bv_type(t->symbol->get_output_type()) && env->get_config().theory.bv.opt_engine == 1;
}

int OBVWAEngine::check(iterator first, iterator)
{
    int depth = env->num_backtrack_points();
    Configuration &cfg = env->get_mutable_config();
    // These options belong to the whole environment and are changed only for this search. The old
    // values are put back on the normal path and in both handlers, so a new way out must call
    // restore as well.
    int strategy = cfg.optimization.dpll.search_strategy;
    bool phases = cfg.theory.bv.opt_set_phase;
    bool branching = cfg.theory.bv.opt_prefer_branching;
    auto restore = [&]() {
        cfg.optimization.dpll.search_strategy = strategy;
        cfg.theory.bv.opt_set_phase = phases;
        cfg.theory.bv.opt_prefer_branching = branching;
    };
    try {
        env->push_backtrack_point();
        cfg.optimization.dpll.search_strategy = 0;
        cfg.theory.bv.opt_set_phase = true;
        cfg.theory.bv.opt_prefer_branching = true;
        int r = do_obvwa_search(first);
        restore();
        env->pop_backtrack_point();
        return r;
    } catch (TerminationTest::terminated &e) {
        restore();
        env->set_interrupted();
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        throw TerminationTest::terminated(e);
    } catch (Exception &e) {
        restore();
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        throw Exception(e);
    }
}

// One improving call: the search is handed to the propositional search's
// optimisation hook, takes at most one sat step, and its first improvement
// is then taken as the optimum.
int OBVWAEngine::do_obvwa_search(iterator it)
{
    OptSearch *s = *it;
    // Empties the preferred list first, so that entries left from before do not steer this search.
    env->clear_preferred_for_branching();
    DpllSolver *dpll = env->get_engine();
    // Registered outside the inner backtrack point and removed after its pop, so the hook covers
    // the whole check.
    dpll->optimization_set(std::vector<OptSearch *>{s});
    env->push_backtrack_point();
    s->search_impose_limit_on_sat_steps(1);
    env->do_check();
    // The limit of one sat step is meant for the check above alone.
    s->search_impose_limit_on_sat_steps(0);
    if (s->search_should_continue()) s->search_step_unsat();
    env->pop_backtrack_point();
    dpll->optimization_unset();
    return 1;
}

} // namespace opt
} // namespace trux
