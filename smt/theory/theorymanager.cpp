#include "smt/theory/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"

namespace trux {

using dpll::Lit;

TheoryManager::TheoryManager(TermManager *m, DpllSolver *s) : mgr(m), solver(s), cc(*m)
{
    // Atoms are told once by the engine; the closure re-tells the ones it
    // loses when it backtracks below the level that told them.
    cc.keep_told = true;
}

TheoryManager::~TheoryManager() = default;

void TheoryManager::tell_atom(const Term_ *t, int var)
{
    bool theory = (mgr->is_equality(t->symbol) && t->arity() == 2) ||
                  (t->arity() > 0 && mgr->is_uninterpreted_function(t->symbol) &&
                   t->symbol->get_output_type() == mgr->bool_type);
    if (!theory)
        return;
    if (var_atoms.size() <= static_cast<size_t>(var))
        var_atoms.resize(var + 1, nullptr);
    var_atoms[var] = t;
    if (term_vars.size() <= t->id)
        term_vars.resize(t->id + 1, -1);
    term_vars[t->id] = var;
    cc.tell_atom(t);
}

void TheoryManager::retract_atom(const Term_ *t, int var)
{
    if (static_cast<size_t>(var) < var_atoms.size())
        var_atoms[var] = nullptr;
    if (t->id < term_vars.size())
        term_vars[t->id] = -1;
}

bool TheoryManager::is_theory_atom(int var) const
{
    return var >= 0 && static_cast<size_t>(var) < var_atoms.size() && var_atoms[var];
}

int TheoryManager::var_of(const Term_ *t) const
{
    return t->id < term_vars.size() ? term_vars[t->id] : -1;
}

void TheoryManager::do_assume(Lit l, bool)
{
    if (!cc.check())
        return;
    cc.push_constraint(var_atoms[dpll::var(l)], !dpll::sign(l));
}

// Explanation atoms stand positive, except the first when negated_first.
void TheoryManager::to_lits(const std::vector<const Term_ *> &atoms, bool negated_first, std::vector<Lit> &out)
{
    for (size_t i = 0; i < atoms.size(); ++i)
        out.push_back(dpll::mk_lit(var_of(atoms[i]), i == 0 && negated_first));
}

void TheoryManager::get_conflict(std::vector<Lit> &out)
{
    scratch.clear();
    bool nf = false;
    cc.get_conflict(scratch, nf);
    to_lits(scratch, nf, out);
}

bool TheoryManager::get_explanation(Lit l, bool, std::vector<Lit> &out)
{
    // Called right after the implication was handed out, so the closure is
    // still in the state that implied it.
    bool nf = false;
    cc.get_implied_reason(var_atoms[dpll::var(l)], dpll::sign(l), scratch, nf);
    to_lits(scratch, nf, out);
    return true;
}

Lit TheoryManager::get_next_implied()
{
    // Drain the closure's queue first: explaining a negated predicate
    // asserts and backtracks inside the closure, which empties its queue.
    const Term_ *atom;
    bool negated;
    while (cc.get_next_implied(atom, negated)) {
        int v = var_of(atom);
        if (v >= 0)
            implied.push_back(dpll::mk_lit(v, negated));
    }
    while (!implied.empty()) {
        Lit l = implied.front();
        implied.pop_front();
        if (solver->value(dpll::var(l)) == l_Undef)
            return l;
    }
    return dpll::lit_Undef;
}

unsigned TheoryManager::get_lemma(std::vector<Lit> &, bool *, bool *)
{
    throw error("no theory lemmas");
}

void TheoryManager::new_decision_level()
{
    implied.clear();
    cc.push_checkpoint();
    ++levels;
}

void TheoryManager::cancel_until(int level)
{
    implied.clear();
    if (levels > level) {
        cc.backtrack(static_cast<uint64_t>(levels - level));
        levels = level;
    }
}

// The engine opens a decision level for each backtrack point and cancels
// it on pop, so the closure follows through its checkpoints; atoms told
// inside a point are re-told by the closure and forgotten here when the
// engine retracts them.
void TheoryManager::push_backtrack_point() {}

void TheoryManager::pop_backtrack_point() {}

} // namespace trux
