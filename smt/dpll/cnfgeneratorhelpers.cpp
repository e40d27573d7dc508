// Clause recognition and parent-slot counting for the clausifier; both
// walks are iterative with explicit stacks.
#include "smt/dpll/cnfgeneratorhelpers.h"

#include "smt/terms/termmanager.h"

namespace trux {

bool CnfHelper::is_bool_atom(const Term_ *t) const
{
    const Symbol *s = t->symbol;
    if (s->get_output_type() != mgr_->bool_type) return false;
    return s != mgr_->true_symbol && s != mgr_->false_symbol && s != mgr_->and_symbol && s != mgr_->or_symbol &&
           s != mgr_->not_symbol && s != mgr_->iff_symbol && !mgr_->is_quantifier(s);
}

static const Term_ *strip_not(const TermManager *m, const Term_ *t)
{
    while (t->symbol == m->not_symbol) t = t->children[0];
    return t;
}

// A clause: read with positive polarity, a tree of or-terms (and-terms
// under negation) and not-terms over Boolean atoms or terms already known to
// be clauses; an iff of two literals counts as two binary clauses.
void CnfHelper::check_clause(const Term_ *t, hsh::HashMap<const Term_ *, bool> &cache)
{
    if (cache.count(t)) return;
    const Term_ *iff = t->symbol == mgr_->iff_symbol ? t
                       : (t->symbol == mgr_->not_symbol && t->children[0]->symbol == mgr_->iff_symbol)
                           ? t->children[0]
                           : nullptr;
    if (iff) {
        cache[t] = is_bool_atom(strip_not(mgr_, iff->children[0])) && is_bool_atom(strip_not(mgr_, iff->children[1]));
        return;
    }
    bool ok = true;
    stack_.clear();
    negated_.clear();
    seen_.clear();
    stack_.push_back(t);
    negated_.push_back(false);
    hsh::HashSet<const Term_ *> visited;
    while (ok && !stack_.empty()) {
        const Term_ *e = stack_.back();
        bool p = negated_.back();
        stack_.pop_back();
        negated_.pop_back();
        auto it = cache.find(e);
        if (it != cache.end()) {
            bool is_iff = e->symbol == mgr_->iff_symbol ||
                          (e->symbol == mgr_->not_symbol && e->children[0]->symbol == mgr_->iff_symbol);
            if (p || !it->second || is_iff) ok = false;
            continue;
        }
        if (visited.count(e)) continue; // examined at its first encounter
        visited.insert(e);
        if ((e->symbol == mgr_->and_symbol && p) || (e->symbol == mgr_->or_symbol && !p)) {
            for (int i = 1; i >= 0; --i) {
                stack_.push_back(e->children[i]);
                negated_.push_back(p);
            }
        } else if (e->symbol == mgr_->not_symbol) {
            stack_.push_back(e->children[0]);
            negated_.push_back(!p);
        } else if (!is_bool_atom(e)) {
            ok = false;
        }
    }
    cache[t] = ok;
}

void CnfHelper::find_parents(const Term_ *t, hsh::HashMap<const Term_ *, int> &counts, bool add)
{
    int delta = add ? 1 : -1;
    hsh::HashSet<const Term_ *> visited;
    stack_.clear();
    stack_.push_back(t);
    while (!stack_.empty()) {
        const Term_ *e = stack_.back();
        stack_.pop_back();
        if (visited.count(e)) continue;
        visited.insert(e);
        if (is_bool_atom(e)) continue;
        for (uint64_t i = 0; i < e->symbol->arity; ++i) {
            const Term_ *a = e->children[i];
            int &c = counts[a];
            c += delta;
            if (c == 0) counts.erase(a);
            stack_.push_back(a);
        }
    }
}

} // namespace trux
