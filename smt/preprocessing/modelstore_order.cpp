// Representatives of the model solver's classes: a value if the class has
// one, never a term that contains a term of its own class, otherwise the
// simplest term. The same preference (equalities last) orders the classes
// the model store visits when it completes the model.
#include "smt/preprocessing/modelstore.h"

#include "smt/dpll/dpllclause.h"
#include "smt/euf/eufsolver.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/terms/termmanager.h"

#include <cstring>

namespace trux {

namespace {

// Picks the preferred one of two class nodes, or of two terms, by a cascade of tests that stops at
// the first one to tell them apart. Both the call operator and lt end in is_smaller, which asks
// occurs for containment modulo the solver's classes and weight for term size. These two share one
// work stack, so neither may run inside the other. Weights are kept for the selector's lifetime,
// while containment is worked out anew for each comparison, since it depends on the current
// representatives.
class ModelRootSelector : public euf::EqRootSelector {
public:
    ModelRootSelector(TermManager *m, euf::Solver *s) : manager(m), model_solver(s) {}

    void operator()(euf::EqNode *&p, euf::EqNode *&q) override
    {
        // Starting with the lower id in p makes the outcome independent of the order in which the
        // caller passed the nodes.
        if (p->id > q->id)
            std::swap(p, q);
        // Nodes of other kinds are judged by size alone: the larger ends in p, and equal sizes
        // keep the lower id there.
        if (p->kind != euf::EqNode::TERM) {
            if (p->size < q->size)
                std::swap(p, q);
            return;
        }
        if (is_smaller(q->term, p->term))
            std::swap(p, q);
    }

    bool is_smaller(const Term_ *a, const Term_ *b);
    // Equalities last, then the preference.
    bool lt(const Term_ *a, const Term_ *b)
    {
        bool ea = manager->is_equality(a->symbol), eb = manager->is_equality(b->symbol);
        if (ea != eb)
            return eb;
        return is_smaller(a, b);
    }

private:
    bool occurs(const Term_ *x, const Term_ *y, lbool &memo);
    uint64_t weight(const Term_ *t);
    bool is_interpreted(const Symbol *s) const
    {
        int tag = manager->get_tag(s);
        // These three rank with the uninterpreted symbols, so at equal weight they lose to other
        // tagged operators.
        if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ || tag == SymbolTag::ARRAY_WRITE)
            return false;
        if (tag >= 1)
            return true;
        return manager->is_number(s);
    }
    static bool at_name(const Symbol *s) { return s->name && s->name[0] == '@'; }

    TermManager *manager;
    euf::Solver *model_solver;
    std::vector<const Term_ *> stack;
    hsh::HashMap<const Term_ *, uint64_t> weights;
    hsh::HashSet<const Term_ *> visited;
    std::vector<const Term_ *> visited_keys;
};

// True if x is y or is reached from y when each child is replaced by its class representative.
// With x = a and y = f(b), where b's representative is a, the answer is true although f(b) does
// not mention a. The memo serves one ordered pair and must start as l_Undef.
bool ModelRootSelector::occurs(const Term_ *x, const Term_ *y, lbool &memo)
{
    if (memo != l_Undef)
        return memo == l_True;
    bool r;
    if (x->symbol == manager->true_term->symbol || x->symbol == manager->false_term->symbol) {
        r = x == y;
    } else if (y->id < x->id) {
        r = false;
    } else {
        r = false;
        // Emptied entry by entry: clearing the set walks every bucket it
        // ever grew to, and the sort of the classes asks this often.
        for (const Term_ *v : visited_keys)
            visited.erase(v);
        visited_keys.clear();
        stack.clear();
        stack.push_back(y);
        while (!stack.empty()) {
            const Term_ *z = stack.back();
            stack.pop_back();
            if (z == x) {
                r = true;
                break;
            }
            // Terms with ids up to x's are not opened, which relies on children being made before
            // their parents. The visited set also ends the walk when representatives lead back to
            // an opened term.
            if (x->id < z->id && visited.insert(z).second) {
                visited_keys.push_back(z);
                for (uint64_t i = 0; i < z->arity(); ++i) {
                    const Term_ *a = z->children[i];
                    const Term_ *rep = model_solver->get_representative(a);
                    stack.push_back(rep ? rep : a);
                }
            }
        }
        stack.clear();
    }
    memo = r ? l_True : l_False;
    return r;
}

// Tree size, with a shared child counted at each place it appears: f(a, a) weighs 3.
uint64_t ModelRootSelector::weight(const Term_ *t)
{
    auto it = weights.find(t);
    if (it != weights.end())
        return it->second;
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        // In f(a, a) the child is pushed twice; its second entry is dropped here.
        if (weights.count(u)) {
            stack.pop_back();
            continue;
        }
        bool ready = true;
        uint64_t w = 1;
        for (uint64_t i = 0; i < u->arity(); ++i) {
            auto c = weights.find(u->children[i]);
            if (c == weights.end()) {
                stack.push_back(u->children[i]);
                ready = false;
            } else {
                w += c->second;
            }
        }
        if (ready) {
            weights[u] = w;
            stack.pop_back();
        }
    }
    return weights[t];
}

bool ModelRootSelector::is_smaller(const Term_ *a, const Term_ *b)
{
    // Equalities are compared by their first differing side, so x = 1 against x = 2 becomes 1
    // against 2.
    while (a->symbol == b->symbol && manager->is_equality(a->symbol)) {
        if (a->children[0] != b->children[0]) {
            a = a->children[0];
            b = b->children[0];
        } else {
            a = a->children[1];
            b = b->children[1];
        }
    }
    bool va = termsimpl::is_value(manager, a, true), vb = termsimpl::is_value(manager, b, true);
    if (va != vb)
        return va;
    if (va && vb)
        return a->id < b->id;
    lbool ab = l_Undef, ba = l_Undef;
    bool ia = manager->is_term_ite(a->symbol), ib = manager->is_term_ite(b->symbol);
    // An ite loses to a non-ite unless it occurs in it: a = ite(c, x, y) is not rejected against b
    // = f(a), and wins at the containment test below.
    if (ia && !ib && !occurs(a, b, ab))
        return false;
    if (ib && !ia && !occurs(b, a, ba))
        return true;
    // Containment must be tested before weight: through representatives, a heavy term can occur in
    // a lighter one.
    if (occurs(a, b, ab))
        return true;
    if (occurs(b, a, ba))
        return false;
    uint64_t wa = weight(a), wb = weight(b);
    if (wa != wb)
        return wa < wb;
    // At equal weight and equal head, the first differing argument decides: f(a, g(b)) against
    // f(a, h(c)) comes down to g against h.
    while (a->symbol == b->symbol) {
        if (a->arity() == 0)
            return false;
        uint64_t i = 0;
        while (i < a->arity() && a->children[i] == b->children[i])
            ++i;
        if (i == a->arity())
            return false;
        a = a->children[i];
        b = b->children[i];
    }
    // The heads differ from here on: numerals win, then '@' names, then interpreted symbols, and
    // symbol ids settle the rest.
    bool na = manager->is_number(a->symbol), nb = manager->is_number(b->symbol);
    if (na != nb)
        return na;
    if (na && nb)
        return a->symbol->id < b->symbol->id;
    bool aa = at_name(a->symbol), ab2 = at_name(b->symbol);
    if (aa != ab2)
        return aa;
    if (aa && ab2)
        return a->symbol->id < b->symbol->id;
    bool pa = is_interpreted(a->symbol), pb = is_interpreted(b->symbol);
    if (pa != pb)
        return pa;
    return a->symbol->id < b->symbol->id;
}

} // namespace

// The result is a raw owning pointer, and it keeps both arguments, which must outlive it.
euf::EqRootSelector *new_model_root_selector(TermManager *mgr, euf::Solver *solver)
{
    return new ModelRootSelector(mgr, solver);
}

bool model_lt(euf::EqRootSelector *selector, const Term_ *a, const Term_ *b)
{
    // The cast is unchecked, so the selector must come from new_model_root_selector.
    return static_cast<ModelRootSelector *>(selector)->lt(a, b);
}

} // namespace trux
