// Test-only theory solver: a strict/non-strict order over integer-sorted
// terms, plugged into the theory manager at index 1 to exercise theory
// combination. Atoms: a <= b over integers and integer equalities; every
// integer term other than an uninterpreted constant is alien (it is a
// variable here and an interface term for the manager). A set of <=, <, =
// and != facts is consistent over the integers exactly when no cycle of the
// <= graph holds a strict edge and no disequality joins two terms of one
// strongly connected component; the model numbers the components in
// topological order.
#pragma once

#include "smt/dpll/dpllproof.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trux {
namespace testing {

// Facts arrive through the two assume methods and pile up in items. check and both model builders
// then run solve, which rebuilds the whole graph from items, so nothing derived has to be undone
// on backtracking. A failed solve leaves conflict_items for get_conflict; a successful one leaves
// comp and order_of for the model queries. Terms are treated as opaque graph nodes, and their
// structure is never looked into.
class OrderSolver : public TheorySolver {
public:
    // One fact: a literal from the engine, or an equality from another
    // theory (owned copy).
    struct Item {
        TheoryLit lit;
        // Null for an engine literal. Otherwise the item list must destroy it, either on
        // backtracking or in the destructor, and lit is tlit_Undef.
        TheoryEq *eq = nullptr;
    };

    explicit OrderSolver(TermManager *m) : TheorySolver(m) {}
    ~OrderSolver() override
    {
        for (Item &i : items)
            if (i.eq)
                i.eq->destroy();
    }

    const char *get_name() const override { return "la"; }

    bool is_int(const Term_ *t) const { return t->symbol->get_output_type() == term_manager->int_type; }
    // The equality test comes first so that children are read only for a term known to have two of
    // them.
    bool own_atom(const Term_ *t) const
    {
        if (t->symbol == term_manager->leq_int_symbol)
            return true;
        return term_manager->is_equality(t->symbol) && is_int(t->children[0]) && is_int(t->children[1]);
    }

    TellResult tell_atom(const Term_ *t) override
    {
        TellResult r;
        r.own = r.wants_values = own_atom(t);
        ++told;
        return r;
    }
    void retract_atom(const Term_ *) override {}
    // An inequality is never alien itself, even over alien arguments. An integer equality is alien
    // as soon as one side is: x = y over constants is not, x = f(x) is.
    bool is_alien(const Term_ *t) override
    {
        if (t->symbol == term_manager->leq_int_symbol)
            return false;
        if (own_atom(t))
            return is_alien(t->children[0]) || is_alien(t->children[1]);
        return !(is_int(t) && term_manager->is_constant(t->symbol));
    }
    void notify_interface_term(const Term_ *t) override { notified.push_back(t); }
    void retract_interface_term(const Term_ *t) override { retracted.push_back(t); }

    void new_decision_level() override { marks.push_back(items.size()); }
    // marks[i] holds the item count at the moment level i + 1 was opened. With marks {0, 3, 5},
    // cancel_until(1) keeps the first 3 items and one mark. Dropped equalities must be destroyed
    // before the resize loses their pointers.
    void cancel_until(int level) override
    {
        if (static_cast<size_t>(level) >= marks.size())
            return;
        size_t keep = marks[level];
        for (size_t i = keep; i < items.size(); ++i)
            if (items[i].eq)
                items[i].eq->destroy();
        items.resize(keep);
        marks.resize(level);
    }
    bool assume(TheoryLit l) override
    {
        items.push_back(Item{l, nullptr});
        return true;
    }
    // Equalities over other sorts are accepted but neither stored nor counted in received_eqs.
    bool assume(TheoryEq *e) override
    {
        if (!is_int(e->lhs) || !is_int(e->rhs))
            return true;
        ++received_eqs;
        items.push_back(Item{tlit_Undef, e->new_copy()});
        return true;
    }

    bool check(bool) override { return solve(); }
    // Equalities from other theories are replaced by the literals that explain them, so the result
    // holds engine literals only. Must run before cancel_until, because conflict_items are
    // positions in items. A literal can occur more than once.
    void get_conflict(std::vector<TheoryLit> &out) override
    {
        out.clear();
        std::vector<TheoryLit> tmp;
        for (size_t k : conflict_items) {
            const Item &i = items[k];
            if (i.eq) {
                tmp.clear();
                i.eq->explain(tmp, nullptr);
                out.insert(out.end(), tmp.begin(), tmp.end());
            } else {
                out.push_back(i.lit);
            }
        }
    }
    // The result is dropped: if the facts conflict, comp stays empty and the model queries report
    // no value.
    void build_abstract_model() override { solve(); }
    void build_model() override { solve(); }
    // Undefined for a term that no current fact mentions. Different components get different
    // numbers in the model, hence a definite false.
    lbool equal_in_model(const Term_ *a, const Term_ *b) override
    {
        auto ia = comp.find(a), ib = comp.find(b);
        if (ia == comp.end() || ib == comp.end())
            return l_Undef;
        return ia->second == ib->second ? l_True : l_False;
    }
    // comp gives the representative node of the term, and only entries of order_of at
    // representatives carry a model value.
    const Term_ *get_model_value(const Term_ *t) override
    {
        auto it = comp.find(t);
        if (it == comp.end())
            return nullptr;
        return term_manager->make_number(order_of[it->second]);
    }

    // Public so that tests can look at what the manager sent: the stored facts, the interface term
    // calls in order, and the counts of atoms told and integer equalities received.
    std::vector<Item> items;
    std::vector<size_t> marks;
    std::vector<const Term_ *> notified, retracted;
    int told = 0;
    int received_eqs = 0;

private:
    // An edge from u to node "to" says u <= to, or u < to when strict; item is the position in
    // items of the fact behind it.
    struct Edge {
        int to;
        bool strict;
        size_t item;
    };

    // index, terms and adj grow together, so a node number is valid in all of them until the next
    // solve clears them.
    int node(const Term_ *t)
    {
        auto it = index.find(t);
        if (it != index.end())
            return it->second;
        int n = static_cast<int>(terms.size());
        index[t] = n;
        terms.push_back(t);
        adj.emplace_back();
        return n;
    }

    // Path of edges from a to b inside the graph (BFS); item indices.
    bool path(int a, int b, std::vector<size_t> &out)
    {
        std::vector<int> prev(terms.size(), -1);
        std::vector<size_t> via(terms.size(), 0);
        std::vector<int> queue{a};
        // The start is its own predecessor, which marks it visited and ends the walk back below.
        // For a == b nothing is appended.
        prev[a] = a;
        for (size_t h = 0; h < queue.size(); ++h) {
            int u = queue[h];
            if (u == b)
                break;
            for (const Edge &e : adj[u]) {
                if (prev[e.to] != -1)
                    continue;
                prev[e.to] = u;
                via[e.to] = e.item;
                queue.push_back(e.to);
            }
        }
        if (prev[b] == -1)
            return false;
        for (int u = b; u != a; u = prev[u])
            out.push_back(via[u]);
        return true;
    }

    // On a conflict it returns before comp is filled, so an old model can never be read after a
    // failure.
    bool solve()
    {
        index.clear();
        terms.clear();
        adj.clear();
        comp.clear();
        std::vector<std::pair<std::pair<int, int>, size_t>> diseqs;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item &i = items[k];
            const Term_ *a, *b;
            bool eq, pos;
            if (i.eq) {
                a = i.eq->lhs;
                b = i.eq->rhs;
                eq = true;
                pos = true;
            } else {
                const Term_ *t = i.lit.atom();
                a = t->children[0];
                b = t->children[1];
                eq = t->symbol != term_manager->leq_int_symbol;
                pos = !i.lit.negated();
            }
            int x = node(a), y = node(b);
            if (eq && pos) {
                // An equality is two non-strict edges, both naming the same item, which puts its
                // sides in one component.
                adj[x].push_back(Edge{y, false, k});
                adj[y].push_back(Edge{x, false, k});
            } else if (eq) {
                diseqs.push_back({{x, y}, k});
            } else if (pos) {
                adj[x].push_back(Edge{y, false, k});
            } else {
                // The negation of a <= b is b < a, so the edge runs the other way and is strict.
                adj[y].push_back(Edge{x, true, k});
            }
        }
        // Components by mutual reachability (small graphs).
        size_t n = terms.size();
        std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
        for (size_t s = 0; s < n; ++s) {
            std::vector<int> st{static_cast<int>(s)};
            reach[s][s] = true;
            while (!st.empty()) {
                int u = st.back();
                st.pop_back();
                for (const Edge &e : adj[u])
                    if (!reach[s][e.to]) {
                        reach[s][e.to] = true;
                        st.push_back(e.to);
                    }
            }
        }
        conflict_items.clear();
        // A strict edge whose target reaches its source closes a cycle. With item 0 as x <= y and
        // item 1 as its negation, the strict edge y to x is found, the path from x back to y adds
        // item 0, and the conflict is {1, 0}.
        for (size_t u = 0; u < n; ++u)
            for (const Edge &e : adj[u])
                if (e.strict && reach[e.to][u]) {
                    conflict_items.push_back(e.item);
                    path(e.to, static_cast<int>(u), conflict_items);
                    return false;
                }
        for (auto &d : diseqs) {
            int x = d.first.first, y = d.first.second;
            // Paths both ways force x = y, so both are needed to explain the clash with the
            // disequality. For a term distinct from itself both paths are empty and the
            // disequality stands alone.
            if (reach[x][y] && reach[y][x]) {
                conflict_items.push_back(d.second);
                path(x, y, conflict_items);
                path(y, x, conflict_items);
                return false;
            }
        }
        std::vector<int> rep(n);
        for (size_t u = 0; u < n; ++u) {
            rep[u] = static_cast<int>(u);
            // The first match is the smallest node of the component and already represents itself,
            // so all members agree on one representative.
            for (size_t v = 0; v < u; ++v)
                if (reach[u][v] && reach[v][u]) {
                    rep[u] = rep[v];
                    break;
                }
        }
        // Topological order of components: count the components that reach
        // each one.
        std::vector<int> reps;
        for (size_t u = 0; u < n; ++u)
            if (rep[u] == static_cast<int>(u))
                reps.push_back(static_cast<int>(u));
        // If component A reaches a different component B, whatever reaches A also reaches B, and B
        // reaches itself, so B's count is strictly larger. For x <= y and x <= z the counts are 1,
        // 2, 2; the tie falls to the node number and the values are 0, 1, 2. Distinct values also
        // satisfy the disequalities.
        std::vector<int> reached_by(n, 0);
        for (int a : reps)
            for (int r : reps)
                reached_by[a] += reach[r][a];
        std::sort(reps.begin(), reps.end(), [&](int a, int b) {
            return reached_by[a] != reached_by[b] ? reached_by[a] < reached_by[b] : a < b;
        });
        order_of.assign(n, 0);
        for (size_t k = 0; k < reps.size(); ++k)
            order_of[reps[k]] = static_cast<int>(k);
        for (size_t u = 0; u < n; ++u)
            comp[terms[u]] = rep[u];
        return true;
    }

    // Working state of the last solve. Node numbers follow the order in which facts mention terms,
    // so they may change from one call to the next.
    std::map<const Term_ *, int> index;
    std::vector<const Term_ *> terms;
    std::vector<std::vector<Edge>> adj;
    std::map<const Term_ *, int> comp;
    std::vector<int> order_of;
    std::vector<size_t> conflict_items;
};

} // namespace testing
} // namespace trux
