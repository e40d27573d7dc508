// Term manager: free-variable maps. One walk, children before parents,
// gives every subterm the union of its children's free variables; a
// quantifier takes its body's set less its bound variable (argument 0).
// Closed subterms get no entry. Nothing is kept across calls.
#include "smt/terms/termmanager.h"

namespace trux {

int FreeVariableVisitorCallback::visit(const Term_ *t, bool preorder)
{
    if (map.count(t)) {
        return SKIP_CHILDREN;
    }
    if (preorder) {
        return DESCEND;
    }
    working.clear();
    const Symbol *s = t->symbol;
    if (manager->is_variable(s)) {
        working.insert(s);
    } else if (manager->is_quantifier(s)) {
        auto body = map.find(t->children[1]);
        if (body != map.end()) {
            working = body->second;
            working.erase(t->children[0]->symbol);
        }
    } else {
        for (uint64_t i = 0, n = s->arity; i < n; ++i) {
            auto c = map.find(t->children[i]);
            if (c == map.end()) {
                continue;
            }
            for (const Symbol *v : c->second) {
                working.insert(v);
            }
        }
    }
    if (!working.empty()) {
        map[t] = working;
    }
    return DESCEND;
}

TermManager::FreeVariableSetMap TermManager::get_free_variable_set_map(const Term_ *t) const
{
    FreeVariableVisitorCallback cb(this);
    TermVisitor<FreeVariableVisitorCallback> visitor(&cb);
    visitor.visit(t, false);
    return cb.map;
}

TermManager::FreeVariableMap TermManager::get_free_variable_map(const Term_ *t) const
{
    FreeVariableSetMap sets = get_free_variable_set_map(t);
    FreeVariableMap out;
    for (const auto &e : sets) {
        std::vector<const Symbol *> &v = out[e.first];
        v.reserve(e.second.size());
        for (const Symbol *s : e.second) {
            v.push_back(s);
        }
    }
    return out;
}

} // namespace trux
