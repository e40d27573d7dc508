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

#include <algorithm>

namespace trux {
namespace opt {

void MaxResEngine::reset()
{
    // The goal is left alone here; do_init_maxres_search sets it from the objective right after
    // calling this.
    soft_clauses.clear();
    hard_clauses.clear();
    cost = QNumber(0);
}

bool MaxResEngine::should_handle(iterator it)
{
    // Both must hold: the pseudo-Boolean manager tracks the objective's term, whose soft clauses
    // do_init_maxres_search reads, and the configuration selects engine 1.
    return env->get_pb_manager()->is_tracked_pseudo_boolean((*it)->get_objective()->term) &&
           env->get_config().optimization.maxsmt_engine == 1;
}

bool MaxResEngine::update_soft_clause(const Term_ *t, const QNumber &w)
{
    // Clauses are keyed by term pointer, so the same term met twice becomes one entry: weights 2
    // and 3 on one clause leave a single clause of weight 5, asserted once and charged through one
    // core entry.
    auto it = soft_clauses.find(t);
    if (it != soft_clauses.end()) {
        it->second += w;
        return true;
    }
    soft_clauses[t] = w;
    return false;
}

MaxResEngine::HardClauseIter MaxResEngine::hard_find(const Term_ *t) const
{
    // This finds only clauses still waiting to be asserted, because assert_hard_clauses empties
    // the list.
    return std::find(hard_clauses.begin(), hard_clauses.end(), t);
}

SoftClauseIter MaxResEngine::soft_find(const Term_ *t) const
{
    SoftClauseIter it = soft_begin(), e = soft_end();
    while (it != e && *it != t) ++it;
    return it;
}

void MaxResEngine::assert_hard_clauses()
{
    // Starting from true makes an empty list assert the trivial formula instead of needing a case
    // of its own.
    const Term_ *f = mgr->true_term;
    for (const Term_ *h : hard_clauses) f = mgr->make_and(f, h);
    env->assert_formula(f);
    // The asserted conjunction stays in force for the rest of the check, so the list is emptied to
    // keep later rounds from asserting the same clauses again.
    hard_clauses.clear();
}

void MaxResEngine::assert_soft_clauses()
{
    // Must run inside the round's own backtrack point: the next round may have dropped or replaced
    // some of these clauses, and their assertion has to vanish with the pop.
    for (const auto &c : soft_clauses) env->assert_formula(c.first);
}

void MaxResEngine::do_init_maxres_search(OptSearch *s)
{
    reset();
    const Objective *o = s->get_objective();
    goal = o->goal;
    PBManager *pb = env->get_pb_manager();
    for (PBSum::iterator it = pb->softclauses_begin(o->term); it != pb->softclauses_end(o->term); ++it) {
        const Term_ *c = it->first;
        QNumber w(0);
        mgr->is_number(it->second->symbol, &w);
        // The weight is paid when c is false. Paying -3 for a false c equals a constant -3 plus
        // paying 3 for a true c, hence the negated clause with weight 3.
        if (w.sign() < 0) {
            cost += w;
            w = w.neg();
            c = mgr->make_not(c);
        }
        // Runs after the sign flip, so w is not negative here. For weight -3 on c the flip gives
        // cost -3 and (not c, 3); this step then gives cost 0 and c again with weight 3, which is
        // the best value, reached when c holds.
        if (goal == Objective::maximize) {
            cost += w;
            c = mgr->make_not(c);
        }
        update_soft_clause(c, w);
    }
}

QNumber MaxResEngine::compute_unsat_core_progress(CoreIter begin, CoreIter end,
                                                  std::vector<std::pair<const Term_ *, QNumber>> &out)
{
    out.clear();
    QNumber w(0);
    bool first = true;
    for (CoreIter f = begin; f != end; ++f) {
        auto it = soft_clauses.find(*f);
        // A core may also name formulas that are not soft clauses; they carry no weight and cannot
        // be relaxed.
        if (it == soft_clauses.end()) continue;
        out.emplace_back(*f, it->second);
        // The flag lets the first weight found replace the initial 0, which would otherwise stay
        // the minimum.
        if (first || it->second < w) w = it->second;
        first = false;
    }
    return w;
}

int MaxResEngine::do_maxres_search_step(CoreIter begin, CoreIter end)
{
    std::vector<std::pair<const Term_ *, QNumber>> pairs;
    // The pairs copy terms and weights out of the map, so the loop below can erase or overwrite
    // entries while it goes through them.
    QNumber w = compute_unsat_core_progress(begin, end, pairs);
    // A core without soft clauses means that the remaining formulas contradict each other on their
    // own, so no relaxation can help.
    if (w.is_zero()) return 0;
    if (goal == Objective::minimize) {
        cost += w;
    } else if (goal == Objective::maximize) {
        cost -= w;
    }
    const Term_ *disj = mgr->false_term;
    std::vector<const Term_ *> relaxed;
    for (const auto &p : pairs) {
        // For c0, c1, c2 with weights 3, 2, 2, w is 2: c0 stays with weight 1, while c1 and c2
        // leave the map.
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
    // A core of one clause needs no new soft clause: the charge and the hard clause that negates
    // it say everything. This part must follow the loop above, as a new clause may equal one
    // already in the map and its weight has to be added to what is left there.
    if (n >= 2) {
        update_soft_clause(mgr->make_or(relaxed[1], relaxed[0]), w);
        const Term_ *conj = mgr->make_and(relaxed[0], relaxed[1]);
        for (size_t i = 2; i < n; ++i) {
            const Term_ *b = mgr->make_constant(mgr->make_unique_symbol(".maxres", mgr->bool_type));
            // One direction is enough, since b occurs otherwise only as a way to satisfy its soft
            // clause: it may be true only when all earlier core clauses hold. With w = 2 and all
            // of c0, c1, c2 false, both new soft clauses fail and cost 4, which with the 2 already
            // charged makes 2 for each false clause.
            hard_clauses.push_back(mgr->make_or(mgr->make_not(b), conj));
            // Extended only after b has been tied to the conjunction of the clauses before
            // relaxed[i].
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
        // Asserted before the push, so the clauses gained from a core outlive the round that found
        // it.
        assert_hard_clauses();
        env->push_backtrack_point();
        assert_soft_clauses();
        int rc = env->do_check();
        env->reset_model();
        if (rc == -1) {
            env->pop_backtrack_point();
            return -1;
        }
        if (rc == 1) {
            // The optimum is the accumulated cost, not a value read from a model. The following
            // unsat step closes the search, because every earlier round proved that a smaller
            // charge is impossible.
            s->candidate_optimum_store(mgr->make_number(cost));
            s->search_step_sat(false);
            if (s->search_should_continue()) s->search_step_unsat();
            env->pop_backtrack_point();
            return 1;
        }
        std::vector<const Term_ *> core;
        env->get_unsat_core(core);
        // The core is read and relaxed while the round's assertions still stand. The step only
        // queues hard clauses and edits the map; the next round asserts both after the pop.
        int step = do_maxres_search_step(core.begin(), core.end());
        env->pop_backtrack_point();
        if (step == 0) {
            s->search_step_unsat();
            return 0;
        }
    }
}

int MaxResEngine::check(iterator first, iterator)
{
    // Only the first objective of the range is handled; the end iterator is unused.
    int cores = env->get_config().unsat_core_generation;
    int base = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    if (cores == 0) throw Exception("maximum resolution requires`unsat_core_generation' to be enabled", true);
    try {
        // This outer point holds the hard clauses of all rounds, so the final pop leaves none of
        // them behind.
        env->push_backtrack_point();
        int r = do_maxres_search(*first);
        env->pop_backtrack_point();
        return r;
    } catch (TerminationTest::terminated &) {
        env->set_interrupted();
        // The clauses of an abandoned search are dropped, and the loop below pops whatever points
        // it left open, down to the depth recorded on entry.
        reset();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw;
    } catch (const Exception &e) {
        reset();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw Exception(e);
    }
}

} // namespace opt
} // namespace trux
