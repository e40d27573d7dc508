// Clause recognition and parent-slot counting for the clausifier; both
// walks go through the term visitor over the term manager's shared marks,
// so each distinct subterm is examined once per walk, at its first
// encounter (the last argument of a term is walked first).
#include "smt/dpll/cnfgeneratorhelpers.h"

#include "smt/terms/termmanager.h"

namespace trux {

static bool bool_atom(const TermManager *m, const Term_ *t)
{
    const Symbol *s = t->symbol;
    if (s->get_output_type() != m->bool_type) return false;
    return s != m->true_symbol && s != m->false_symbol && s != m->and_symbol && s != m->or_symbol &&
           s != m->not_symbol && s != m->iff_symbol;
}

static bool is_iff_or_negated_iff(const TermManager *m, const Term_ *e)
{
    return e->symbol == m->iff_symbol || (e->symbol == m->not_symbol && e->children[0]->symbol == m->iff_symbol);
}

static const Term_ *strip_not(const TermManager *m, const Term_ *t)
{
    while (t->symbol == m->not_symbol) t = t->children[0];
    return t;
}

CnfHelper::CnfHelper(TermManager *mgr)
    : manager(mgr), checker(mgr), finder(mgr), check_walker(&checker), count_walker(&finder)
{
}

bool CnfHelper::is_bool_atom(const Term_ *t) const { return bool_atom(manager, t); }

// A cached term is an accepted disjunct only under positive polarity, when
// it is known to be a clause and is no iff (which stands for two clauses).
bool CnfHelper::ClauseChecker::cached_part_ok(const Term_ *e, bool entry) const
{
    return !negated_stack.back() && entry && !is_iff_or_negated_iff(manager, e);
}

int CnfHelper::ClauseChecker::visit(const Term_ *e, bool preorder)
{
    auto it = cache->find(e);
    if (it != cache->end()) {
        if (cached_part_ok(e, it->second)) return preorder ? SKIP_CHILDREN : DESCEND;
        is_clause = false;
        return STOP;
    }
    if (!preorder) {
        negated_stack.pop_back();
        return DESCEND;
    }
    bool p = negated_stack.back();
    if ((e->symbol == manager->and_symbol && p) || (e->symbol == manager->or_symbol && !p)) {
        negated_stack.push_back(p);
        return DESCEND;
    }
    if (e->symbol == manager->not_symbol) {
        negated_stack.push_back(!p);
        return DESCEND;
    }
    if (bool_atom(manager, e)) {
        negated_stack.push_back(p);
        return SKIP_CHILDREN;
    }
    is_clause = false;
    return STOP;
}

// An iff (or negated iff) of two literals counts as a clause: the clausifier
// emits it as two binary clauses. Any other formula is walked.
void CnfHelper::check_clause(const Term_ *t, hsh::HashMap<const Term_ *, bool> &cache)
{
    if (cache.count(t)) return;
    if (t->symbol == manager->iff_symbol) {
        cache[t] = bool_atom(manager, strip_not(manager, t->children[0])) &&
                   bool_atom(manager, strip_not(manager, t->children[1]));
        return;
    }
    if (t->symbol == manager->not_symbol && t->children[0]->symbol == manager->iff_symbol) {
        const Term_ *iff = t->children[0];
        cache[t] = bool_atom(manager, strip_not(manager, iff->children[0])) &&
                   bool_atom(manager, strip_not(manager, iff->children[1]));
        return;
    }
    checker.cache = &cache;
    checker.is_clause = true;
    checker.negated_stack.assign(1, false);
    check_walker.marks = &manager->scratch_flags;
    check_walker.visit(t, true);
    cache[t] = checker.is_clause;
}

int CnfHelper::ParentFinder::visit(const Term_ *e, bool preorder)
{
    if (!preorder) return DESCEND;
    if (bool_atom(manager, e)) return SKIP_CHILDREN;
    for (uint64_t i = 0, n = e->symbol->arity; i < n; ++i) {
        const Term_ *a = e->children[i];
        int &c = (*counts)[a];
        c += delta;
        if (c == 0) counts->erase(a);
    }
    return DESCEND;
}

void CnfHelper::find_parents(const Term_ *t, hsh::HashMap<const Term_ *, int> &counts, bool add)
{
    finder.counts = &counts;
    finder.delta = add ? 1 : -1;
    count_walker.marks = &manager->scratch_flags;
    count_walker.visit(t, true);
}

} // namespace trux
