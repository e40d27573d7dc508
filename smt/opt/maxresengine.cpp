// Maximum resolution over the environment's unsat cores.
#include "smt/opt/maxresengine.h"

#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/pbmanager.h"
#include "smt/opt/pbsum.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"

namespace trux {
namespace opt {

void MaxResEngine::reset()
{
    labels.clear();
    label_clause.clear();
    soft_clauses.clear();
    hard_clauses.clear();
    cost = QNumber(0);
}

bool MaxResEngine::should_handle(iterator it)
{
    return env->get_config().optimization.maxsmt_engine == 1 &&
           env->get_pb_manager()->is_tracked_pseudo_boolean((*it)->get_objective()->term);
}

bool MaxResEngine::update_soft_clause(const Term_ *t, const QNumber &w)
{
    auto it = soft_clauses.find(t);
    if (it != soft_clauses.end()) {
        it->second += w;
        return true;
    }
    soft_clauses[t] = w;
    return false;
}

void MaxResEngine::assert_hard_clauses()
{
    const Term_ *f = mgr->true_term;
    for (const Term_ *h : hard_clauses) f = mgr->make_and(f, h);
    env->assert_formula(f);
    hard_clauses.clear();
}

// Each soft clause is asserted behind its label, and the labels are the
// assumptions of the check: the unsatisfiable assumptions name the core.
void MaxResEngine::assert_soft_clauses()
{
    for (const auto &c : soft_clauses) {
        const Term_ *l = labels[c.first];
        if (!l) {
            l = labels[c.first] = mgr->make_constant(mgr->make_unique_symbol(".maxres_soft", mgr->bool_type));
            label_clause[l] = c.first;
        }
        env->assert_formula(mgr->make_or(mgr->make_not(l), c.first));
    }
}

void MaxResEngine::do_init_maxres_search(OptSearch *s)
{
    reset();
    const Objective *o = s->get_objective();
    goal = o->goal_;
    PBManager *pb = env->get_pb_manager();
    for (PBSum::iterator it = pb->softclauses_begin(o->term); it != pb->softclauses_end(o->term); ++it) {
        const PBSum::SoftEntry &e = *it;
        const Term_ *c = e.first;
        QNumber w(0);
        mgr->is_number(e.second->symbol, &w);
        if (w.sign() < 0) {
            cost += w;
            w = w.neg();
            c = mgr->make_not(c);
        }
        if (goal == Objective::maximize) {
            cost += w;
            c = mgr->make_not(c);
        }
        update_soft_clause(c, w);
    }
}

QNumber MaxResEngine::compute_unsat_core_progress(const std::vector<const Term_ *> &core,
                                                  std::vector<std::pair<const Term_ *, QNumber>> &out)
{
    out.clear();
    QNumber w(0);
    bool first = true;
    for (const Term_ *f : core) {
        auto it = soft_clauses.find(f);
        if (it == soft_clauses.end()) continue;
        out.emplace_back(f, it->second);
        if (first || it->second < w) w = it->second;
        first = false;
    }
    return w;
}

int MaxResEngine::do_maxres_search_step(const std::vector<const Term_ *> &core)
{
    std::vector<std::pair<const Term_ *, QNumber>> pairs;
    QNumber w = compute_unsat_core_progress(core, pairs);
    if (w.is_zero()) return 0;
    if (goal == Objective::minimize) {
        cost += w;
    } else {
        cost -= w;
    }
    const Term_ *disj = mgr->false_term;
    std::vector<const Term_ *> relaxed;
    for (const auto &p : pairs) {
        QNumber r = p.second - w;
        if (r.sign() > 0) {
            replace_soft_clause(p.first, r);
        } else {
            soft_clauses.erase(p.first);
        }
        disj = mgr->make_or(disj, mgr->make_not(p.first));
        relaxed.push_back(p.first);
    }
    hard_clauses.push_back(disj);
    size_t n = relaxed.size();
    if (n >= 2) {
        update_soft_clause(mgr->make_or(relaxed[1], relaxed[0]), w);
        const Term_ *conj = mgr->make_and(relaxed[0], relaxed[1]);
        for (size_t i = 2; i < n; ++i) {
            const Term_ *b = mgr->make_constant(mgr->make_unique_symbol(".maxres", mgr->bool_type));
            hard_clauses.push_back(mgr->make_or(mgr->make_not(b), conj));
            conj = mgr->make_and(conj, relaxed[i]);
            update_soft_clause(mgr->make_or(relaxed[i], b), w);
        }
    }
    return -1;
}

int MaxResEngine::do_maxres_search(OptSearch *s)
{
    do_init_maxres_search(s);
    s->search_start();
    for (;;) {
        assert_hard_clauses();
        env->push_backtrack_point();
        assert_soft_clauses();
        std::vector<Environment::Literal> assumptions;
        for (const auto &c : soft_clauses) assumptions.push_back({labels[c.first], false});
        int rc = env->check_with_assumptions(assumptions);
        if (rc == -1) {
            env->pop_backtrack_point();
            return -1;
        }
        if (rc == 1) {
            // The search keeps this model: every soft clause left holds in it.
            s->candidate_optimum_store(mgr->make_number(cost));
            s->search_step_sat(false);
            if (s->search_should_continue()) s->search_step_unsat();
            env->pop_backtrack_point();
            return 1;
        }
        std::vector<Environment::Literal> unsat;
        env->get_unsat_assumptions(unsat);
        std::vector<const Term_ *> core;
        for (const Environment::Literal &l : unsat) core.push_back(label_clause[l.term]);
        int step = do_maxres_search_step(core);
        env->pop_backtrack_point();
        if (step == 0) {
            s->search_step_unsat();
            return 0;
        }
    }
}

int MaxResEngine::check(iterator first, iterator)
{
    int base = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    if (env->get_config().unsat_core_generation == 0)
        throw Exception("maximum resolution requires`unsat_core_generation' to be enabled", true);
    try {
        env->push_backtrack_point();
        int r = do_maxres_search(*first);
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        return r;
    } catch (...) {
        reset();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw;
    }
}

} // namespace opt
} // namespace trux
