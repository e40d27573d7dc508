#include "smt/fp/fpicdepmanager.h"

#include "smt/fp/fpicdeduction.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include "base/Sort.h"

namespace trux {
namespace fp {

bool FpDecDepManager::is_leaf_fp(const Term_ *t) const
{
    return is_leaf_symbol(tm, t) && tm->is_fp_type(t->symbol->get_output_type());
}

// The FP leaves below t (a leaf's arguments are not walked).
void FpDecDepManager::collect(const Term_ *t, hsh::HashSet<const Term_ *> &out) const
{
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *s = stack.back();
        stack.pop_back();
        if (!seen.insert(s).second) continue;
        if (is_leaf_fp(s)) {
            out.insert(s);
            continue;
        }
        for (uint64_t i = 0; i < s->arity(); ++i) stack.push_back(s->children[i]);
    }
}

void FpDecDepManager::tell_atom(const Term_ *atom)
{
    auto note = [&](const Term_ *t) {
        if (decision_terms.insert(t).second) decision_terms_order.push_back(t);
    };
    SymbolTag::tag tag = tm->get_tag(atom->symbol);
    bool candidate = (tag == SymbolTag::EQ && atom->arity() == 2 &&
                      atom->children[0]->symbol->get_output_type() != tm->get_fprounding_type()) ||
                     tag == SymbolTag::FP_EQ;
    if (candidate) {
        const Term_ *l = atom->children[0], *r = atom->children[1];
        bool L = is_leaf_symbol(tm, l), R = is_leaf_symbol(tm, r);
        if (L != R) {
            const Term_ *v = L ? l : r, *e = L ? r : l;
            uintptr_t key = TheoryLit(atom, false).word();
            auto &inner = definitions[v];
            hsh::HashSet<const Term_ *> &deps = inner[key];
            collect(e, deps);
            note(v);
            std::vector<const Term_ *> sorted;
            for (const Term_ *d : deps) sorted.push_back(d);
            trux::sortimpl::sort(sorted.data(), sorted.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
            for (const Term_ *d : sorted) note(d);
            if (deps.count(v)) inner.erase(key);
            return;
        }
    }
    hsh::HashSet<const Term_ *> leaves;
    collect(atom, leaves);
    std::vector<const Term_ *> sorted;
    for (const Term_ *d : leaves) sorted.push_back(d);
    trux::sortimpl::sort(sorted.data(), sorted.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    for (const Term_ *d : sorted) note(d);
}

bool FpDecDepManager::depends_on(const Term_ *a, const Term_ *b) const
{
    auto it = definitions.find(a);
    if (it == definitions.end()) return false;
    for (auto &kv : it->second)
        if (active_lits.count(kv.first) && kv.second.count(b)) return true;
    return false;
}

void FpDecDepManager::get_dependencies(const Term_ *t, hsh::HashSet<const Term_ *> &out) const
{
    out.clear();
    auto it = definitions.find(t);
    if (it == definitions.end()) return;
    for (auto &kv : it->second)
        if (active_lits.count(kv.first))
            for (const Term_ *d : kv.second) out.insert(d);
}

bool FpDecDepManager::Order_lt::operator()(const Term_ *a, const Term_ *b) const
{
    bool dab = mgr->depends_on(a, b), dba = mgr->depends_on(b, a);
    if (dab == dba) return a->id < b->id;
    return dba;
}

void FpDecDepManager::compute_order()
{
    decision_order.assign(decision_terms_order.begin(), decision_terms_order.end());
    // Undefined terms to the front: a defined term met from the front
    // changes places with the last undefined one met from the back.
    std::vector<const Term_ *> &o = decision_order;
    size_t i = 0, j = o.size();
    while (i < j) {
        if (!definitions.count(o[i])) {
            ++i;
            continue;
        }
        --j;
        while (j > i && definitions.count(o[j])) --j;
        if (j == i) break;
        std::swap(o[i], o[j]);
        ++i;
    }
    order_split = i;
    // Order_lt is asymmetric and total (a dependency one way, else the
    // ids), though not transitive where dependencies disagree with the
    // ids: the sort then stays within its range, and only its order
    // between such terms depends on the procedure.
    std::sort(o.begin(), o.begin() + static_cast<long>(order_split), Order_lt{this});
    std::sort(o.begin() + static_cast<long>(order_split), o.end(), Order_lt{this});
}

} // namespace fp
} // namespace trux
