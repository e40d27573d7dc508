// Soft-formula groups: their sums by id term, the temporary backtrack point
// of the pending definitions, and the groups across the caller's backtrack
// points.
#include "smt/opt/pbmanager.h"

#include "smt/api/environment.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/pbcompositesum.h"
#include "smt/opt/pbsimplesum.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

namespace trux {
namespace opt {

PBManager::PBManager(OptEnvironment *e) : env(e), mgr(e->get_term_manager()) {}

PBManager::~PBManager()
{
    // The reset reads the term manager through env even when there are no groups, so this object
    // has to be destroyed while the environment and its term manager are still alive.
    reset();
}

// Runs f with the environment's optimizing flag set, so that the manager's
// own backtrack points and assertions notify nobody.
template <class F>
static void quietly(OptEnvironment *env, F f)
{
    // The old value is put back, not false, so a call made while the flag is already set leaves it
    // set. The catch block does the same when f throws.
    bool was = env->is_optimizing();
    env->set_optimizing(true);
    try {
        f();
    } catch (...) {
        env->set_optimizing(was);
        throw;
    }
    env->set_optimizing(was);
}

void PBManager::reset()
{
    // Closing first retracts the definitions that name the id symbols before those symbols are
    // freed below.
    pop();
    for (auto &s : sums) {
        mgr->free_symbol(s.first->symbol);
        delete s.second;
    }
    sums.clear();
    pushed = false;
    saved_level = 0;
    levels = 0;
    mgr = env->get_term_manager();
}

PBSum *PBManager::make_sum(const Term_ *id_term)
{
    // An unsupported encoding number is noticed only here, when a sum is built, not when the
    // manager is created.
    switch (env->get_config().optimization.pb_sum_encoding) {
    case 0:
        return new PBSimpleSum(env, id_term);
    case 1:
    case 2:
        return new PBCompositeSum(env, id_term);
    default:
        throw Exception("soft formulas: no pseudo-Boolean sum encoding " +
                            std::to_string(env->get_config().optimization.pb_sum_encoding), true);
    }
}

void PBManager::assert_soft_formula(const Term_ *clause, const Term_ *weight, const std::string &id)
{
    const Symbol *sym = mgr->signature->get_symbol(id.c_str());
    if (!sym) sym = mgr->make_symbol(id, mgr->real_type);
    // The lookup below is by term pointer, so it relies on make_constant giving the same term for
    // the same symbol. A symbol that already has this name is taken over with whatever type it
    // has.
    const Term_ *idt = mgr->make_constant(sym);
    auto it = sums.find(idt);
    if (it != sums.end()) {
        it->second->assert_soft_formula(clause, weight);
        return;
    }
    PBSum *s = make_sum(idt);
    // The map owns the sum before its first formula is validated, so an exception from that
    // validation does not leak it. The group then stays registered without entries, just as it
    // does after a first formula of weight 0.
    sums.insert(std::make_pair(idt, s));
    s->assert_soft_formula(clause, weight);
}

bool PBManager::is_tracked_pseudo_boolean(const Term_ *t) const
{
    if (t->symbol->arity != 0 || sums.size() == 0) return false;
    return sums.count(t) != 0;
}

PBSum *PBManager::get_sum(const Term_ *id_term) const
{
    auto it = sums.find(id_term);
    return it == sums.end() ? nullptr : it->second;
}

PBSum *PBManager::tracked(const Term_ *t) const
{
    PBSum *s = sums.size() ? get_sum(t) : nullptr;
    if (!s) throw Exception("argument is not a tracked pseudo boolean", true);
    return s;
}

// These iterators point into the sum's own vector, so a further soft formula or a pop of the group
// may invalidate them.
PBSum::iterator PBManager::softclauses_begin(const Term_ *t) { return tracked(t)->begin(); }
PBSum::iterator PBManager::softclauses_end(const Term_ *t) { return tracked(t)->end(); }
PBSum::reverse_iterator PBManager::softclauses_rbegin(const Term_ *t) { return tracked(t)->rbegin(); }
PBSum::reverse_iterator PBManager::softclauses_rend(const Term_ *t) { return tracked(t)->rend(); }

std::vector<const Term_ *> PBManager::id_terms() const
{
    std::vector<const Term_ *> out;
    for (auto &s : sums) out.push_back(s.first);
    return out;
}

void PBManager::push()
{
    if (pushed) return;
    pop();
    for (auto &s : sums) {
        const Term_ *def = nullptr;
        if (!s.second->has_pending_push(def)) continue;
        // The backtrack point is opened on the first definition found, so without groups the
        // environment's level does not move.
        if (!pushed) {
            // The level is read before the point is opened. At level 2, saved_level becomes 2 and
            // the definitions live at level 3; pop() then removes levels while the count is above
            // 2.
            saved_level = env->num_backtrack_points();
            quietly(env, [&]() { env->Environment::push_backtrack_point(); });
            // Set before any definition is asserted, so that pop() can still close the point if an
            // assertion throws.
            pushed = true;
        }
        quietly(env, [&]() { env->assert_formula(def); });
    }
}

void PBManager::pop()
{
    if (!pushed) return;
    quietly(env, [&]() {
        while (env->num_backtrack_points() > saved_level) env->Environment::pop_backtrack_point();
    });
    pushed = false;
}

void PBManager::notify_push_backtrack_point()
{
    ++levels;
    // Only the groups that exist now record this level. A group made later has nothing saved for
    // it, which is how the matching pop recognises it.
    for (auto &s : sums) s.second->push();
    pop();
}

// A group left empty by the pop (made inside the level that goes, or never
// given an entry) goes with its id symbol.
void PBManager::notify_pop_backtrack_point()
{
    if (levels == 0) {
        pop();
        return;
    }
    --levels;
    std::vector<const Term_ *> gone;
    for (auto &s : sums) {
        // A plain sum that was x1 at the push and is x1 + x2 now goes back to x1. One created
        // since the push has nothing saved, gets null back and counts as empty.
        s.second->pop();
        if (s.second->is_empty()) gone.push_back(s.first);
    }
    // The empty groups are collected first because erasing from the map inside the loop over it
    // would disturb the iteration.
    for (const Term_ *id : gone) {
        mgr->free_symbol(id->symbol);
        delete get_sum(id);
        sums.erase(id);
    }
    pop();
}

const Term_ *PBManager::make_circuit(const std::vector<const Term_ *> &clauses,
                                     const std::vector<const Term_ *> &weights, const Term_ *t)
{
    if (clauses.size() != weights.size())
        throw Exception("there must be the same number of clauses and weights", true);
    // The sum is never entered in the map, so no later push or pop reaches it. What it asserts for
    // each single formula stays in the environment after the sum is deleted; only the equation for
    // t is left to the caller. With the plain encoding, two formulas give t = x1 + x2, and empty
    // lists give t = 0.
    PBSum *s = make_sum(t);
    const Term_ *out = nullptr;
    try {
        for (size_t i = 0; i < clauses.size(); ++i) s->assert_soft_formula(clauses[i], weights[i]);
        if (!s->has_pending_push(out)) out = nullptr;
    } catch (...) {
        delete s;
        throw;
    }
    delete s;
    return out;
}

} // namespace opt
} // namespace trux
