// MaxSMT over an external MaxSAT engine, refined by the SMT solver's
// unsatisfiable assumptions. The MaxSAT engine learns only what the SMT
// solver refuted: each refutation adds the clause that excludes its
// unsatisfiable assumptions, so every assignment it proposes is new, and
// nothing asserted inside a backtrack point that has been popped since
// constrains it.
#include "smt/opt/lemliftengine.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/maxsatinterface.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/pbmanager.h"
#include "smt/opt/pbsum.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <vector>

namespace trux {
namespace opt {

bool LemLiftEngine::should_handle(iterator it)
{
    return env->get_config().optimization.maxsmt_engine == 2 &&
           env->get_pb_manager()->is_tracked_pseudo_boolean((*it)->get_objective()->term);
}

void LemLiftEngine::set_maxsat_interface(dpll::MaxSatInterface *m)
{
    std::vector<const Term_ *> stack;
    env->get_asserted_formulas(stack);
    if (!stack.empty() || env->num_backtrack_points() > 0)
        throw Environment::error("can't set maxsat assistent, assertion stack is not empty");
    maxsat = m;
    // The solver is rebuilt around the engine (the environment's init ends
    // with this engine's).
    env->do_reset();
    env->init();
}

int LemLiftEngine::check(iterator first, iterator)
{
    int base = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    if (!maxsat) throw Environment::error("external maxsat engine not set");
    try {
        env->push_backtrack_point();
        int r = do_lemma_lifting_search(*first);
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        return r;
    } catch (TerminationTest::terminated &e) {
        env->set_interrupted();
        reset();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw TerminationTest::terminated(e);
    } catch (Exception &e) {
        reset();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw Exception(e);
    }
}

int LemLiftEngine::do_lemma_lifting_search(OptSearch *s)
{
    const Term_ *t = s->get_objective()->term;
    goal = s->get_objective()->goal;
    cost = QNumber(0);
    s->search_start();
    int64_t w = 0;
    int r = do_check_with_external_maxsat_solver(t, w);
    if (r == 1) {
        QNumber q(static_cast<long>(w));
        if (goal == Objective::minimize) {
            cost += q;
        } else if (goal == Objective::maximize) {
            cost -= q;
        }
        s->candidate_optimum_store(mgr->make_number(cost));
        s->search_step_sat(false);
        if (s->search_should_continue()) s->search_step_unsat();
    } else if (r == 0) {
        s->search_step_unsat();
    }
    return r;
}

// Each SMT call is the environment's own check under assumptions, which
// does the bookkeeping of a check (an interrupted solver reset, the stack
// asserted again, the model, the last result) itself.
int LemLiftEngine::do_check_with_external_maxsat_solver(const Term_ *t, int64_t &w)
{
    if (!env->get_config().debug.solver_enabled) return -1;
    // Assertions already refuted: unsatisfiable at once, the MaxSAT engine
    // is not asked.
    if (env->is_refuted()) return 0;
    env->get_logger()("") << loglevel(1) << "searching..." << endlog;
    return do_check_with_external_maxsat_solver_search(t, w);
}

int LemLiftEngine::do_check_with_external_maxsat_solver_search(const Term_ *t, int64_t &w)
{
    PBManager *pb = env->get_pb_manager();
    // Soft literals as labelled constants, so that the SMT solver can be
    // asked under assumptions about them and the MaxSAT engine can name them.
    std::vector<const Term_ *> labels;
    std::vector<int> vars;
    std::vector<int64_t> weights;
    for (PBSum::iterator it = pb->softclauses_begin(t); it != pb->softclauses_end(t); ++it) {
        const PBSum::SoftEntry &e = *it;
        const Term_ *c = e.first;
        QNumber wq(0);
        mgr->is_number(e.second->symbol, &wq);
        if (wq.sign() < 0) {
            cost += wq;
            wq = wq.neg();
            c = mgr->make_not(c);
        }
        if (goal == Objective::maximize) {
            cost += wq;
            c = mgr->make_not(c);
        }
        long wl = 0;
        if (!wq.get_long(&wl))
            throw Environment::error(
                "external maxsat engine requires weights that can be represented with a long variable.");
        const Term_ *l = mgr->make_constant(mgr->make_unique_symbol(".lemlift_soft", mgr->bool_type));
        env->assert_formula(mgr->make_iff(l, c));
        labels.push_back(l);
        // A fresh MaxSAT variable per soft formula and check: the engine
        // keeps what earlier checks gave it, over variables of their own.
        vars.push_back(++num_vars);
        weights.push_back(wl);
        int clause[2] = {num_vars, 0};
        maxsat->add_soft_clause(clause, wl);
    }
    w = 0;
    std::vector<bool> value(labels.size(), true);
    for (;;) {
        std::vector<Environment::Literal> assumptions;
        for (size_t i = 0; i < labels.size(); ++i) assumptions.push_back({labels[i], !value[i]});
        double t0 = get_cpu_time_sec();
        int r = env->check_with_assumptions(assumptions);
        env->get_logger()("ENV") << loglevel(2) << "SMT call took " << get_cpu_time_sec() - t0 << " seconds .."
                                 << endlog;
        if (r == 1) return 1;
        if (r == -1) return -1;
        if (env->is_refuted()) return 0;
        std::vector<Environment::Literal> core;
        env->get_unsat_assumptions(core);
        // The clause excluding the core: some core literal takes the other value.
        std::vector<int> clause;
        for (const Environment::Literal &c : core) {
            for (size_t i = 0; i < labels.size(); ++i) {
                if (labels[i] == c.term) clause.push_back(c.negated ? vars[i] : -vars[i]);
            }
        }
        // No soft literal in the core: the hard constraints alone are
        // unsatisfiable. The MaxSAT engine gets the empty clause and finds
        // no solution.
        clause.push_back(0);
        maxsat->add_clause(clause.data(), true);
        ++lifted_lemmas;
        // On request the solver's learnt clauses go to the MaxSAT engine as
        // well (flag false); the solver refuses to hand them out
        // ("unimplemented"), which ends the check through the handler of
        // check.
        if (env->get_config().optimization.max_dpll.maxsat_learnt_clauses) env->get_engine()->learnt_clauses();
        t0 = get_cpu_time_sec();
        w = maxsat->solve();
        env->get_logger()("ENV") << loglevel(2) << "MaxSAT call took " << get_cpu_time_sec() - t0 << " seconds .."
                                 << endlog;
        if (w < 0) {
            env->get_logger()("ENV") << loglevel(2) << "No optimum exists .." << endlog;
            // Clauses of an earlier check that had no solution stay in the
            // engine, which then answers so for good: only the assertions
            // refuted by themselves make the objective unsatisfiable.
            if (!stale_refutation) {
                stale_refutation = true;
                return 0;
            }
            return env->check_with_assumptions(std::vector<Environment::Literal>()) == 0 ? 0 : -1;
        }
        // The weight of this check's soft formulas: those of earlier checks
        // lie over other variables and add their own least weight to the
        // engine's answer.
        w = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            value[i] = maxsat->model_value(vars[i]) >= 1;
            if (!value[i]) w += weights[i];
        }
        env->get_logger()("ENV") << loglevel(2) << "Found a model with weight: " << static_cast<int64_t>(w) << " .."
                                 << endlog;
    }
}

} // namespace opt
} // namespace trux
