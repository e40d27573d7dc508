// Terms to AIGs and back; both directions are iterative with explicit
// stacks and a per-call cache, so sharing survives and depth is unbounded.
#include "smt/terms/termaig.h"

#include "smt/aig/aig.h"

#include <sstream>

namespace trux {

// Translates Boolean structure into edges of an and-inverter graph and builds terms back from such
// edges. Two maps tie each atom to a variable index, counted from 1, and persist across calls,
// while the translation caches last for one call. Each direction leaves an item on its stack until
// its operands are cached, then computes and caches its result. The maps hold plain pointers, so
// atoms must stay alive while the simplifier is in use.
TermAigSimplifier::TermAigSimplifier(TermManager *mgr, AigManager *aig)
    : mgr_(mgr), aig_(aig ? aig : new AigManager()), next_var_(1), owns_aig_(aig == nullptr)
{
}

TermAigSimplifier::~TermAigSimplifier()
{
    if (owns_aig_) delete aig_;
}

// Enters a new atom in both maps together, so aig_term can invert the numbering. A known atom
// keeps its index, which makes repeated occurrences the same graph input.
unsigned long TermAigSimplifier::aig_var(const Term_ *t)
{
    auto it = term2var_.find(t);
    if (it != term2var_.end()) return aig_->aig_var(it->second);
    int v = next_var_++;
    term2var_[t] = v;
    var2term_[v] = t;
    return aig_->aig_var(v);
}

const Term_ *TermAigSimplifier::aig_term(int v) const
{
    auto it = var2term_.find(v);
    return it == var2term_.end() ? nullptr : it->second;
}

unsigned long TermAigSimplifier::term2aig(const Term_ *t)
{
    hsh::HashMap<const Term_ *, unsigned long> cache;
    // The constants are seeded because the tag test below would otherwise treat them as atoms and
    // give them variables.
    cache[mgr_->true_term] = aig_->aig_true();
    cache[mgr_->false_term] = aig_->aig_false();
    std::vector<const Term_ *> stack(1, t);
    while (!stack.empty()) {
        const Term_ *x = stack.back();
        // A shared subterm can be pushed by several parents before it is done; the later copies
        // are dropped here.
        if (cache.find(x) != cache.end()) {
            stack.pop_back();
            continue;
        }
        SymbolTag::tag tag = mgr_->get_tag(x->symbol);
        unsigned long r;
        if (tag == SymbolTag::AND || tag == SymbolTag::OR || tag == SymbolTag::NOT || tag == SymbolTag::IFF) {
            bool pushed = false;
            for (uint64_t i = 0; i < x->arity(); ++i) {
                if (cache.find(x->children[i]) == cache.end()) {
                    stack.push_back(x->children[i]);
                    pushed = true;
                }
            }
            if (pushed) continue;
            // Only the first two children are read, so and, or and iff must be binary. A not has
            // no second child, and its b stays unused.
            unsigned long a = cache.find(x->children[0])->second;
            unsigned long b = x->arity() > 1 ? cache.find(x->children[1])->second : 0;
            auto n = AigManager::aig_not;
            switch (tag) {
            case SymbolTag::NOT: r = n(a); break;
            case SymbolTag::AND: r = aig_->aig_and(a, b); break;
            case SymbolTag::OR: r = n(aig_->aig_and(n(a), n(b))); break;
            // An iff is (a and b) or (not a and not b), written with and and not. With a true and
            // b false both conjunctions are false, their negations true, and the outer negation
            // gives false.
            default: r = n(aig_->aig_and(n(aig_->aig_and(a, b)), n(aig_->aig_and(n(a), n(b))))); break;
            }
        } else {
            r = aig_var(x);
        }
        stack.pop_back();
        cache[x] = r;
    }
    return cache.find(t)->second;
}

const Term_ *TermAigSimplifier::aig2term(unsigned long e)
{
    // Keyed by edge, not node, so an edge and its complement have separate entries.
    hsh::HashMap<unsigned long, const Term_ *> cache;
    cache[aig_->aig_true()] = mgr_->true_term;
    cache[aig_->aig_false()] = mgr_->false_term;
    std::vector<unsigned long> stack(1, e);
    while (!stack.empty()) {
        unsigned long f = stack.back();
        if (cache.find(f) != cache.end()) {
            stack.pop_back();
            continue;
        }
        const Term_ *r;
        AigManager::Node *node = AigManager::node_of(f);
        if (AigManager::is_complemented(f)) {
            unsigned long p = AigManager::aig_not(f);
            // The plain edge is built first and its term then negated, so f stays on the stack
            // until p is cached.
            auto it = cache.find(p);
            if (it == cache.end()) {
                stack.push_back(p);
                continue;
            }
            const Term_ *u = it->second;
            // The test looks at the finished term, since make_and may return something other than
            // a conjunction. If u is (and (not x) (not y)), the result is built as (or x y).
            if (u->symbol == mgr_->and_symbol && u->children[0]->symbol == mgr_->not_symbol &&
                u->children[1]->symbol == mgr_->not_symbol) {
                // De Morgan: a negated conjunction of negations is a disjunction.
                r = mgr_->make_or(u->children[0]->children[0], u->children[1]->children[0]);
            } else {
                r = mgr_->make_not(u);
            }
        } else if (AigManager::is_input(node)) {
            // An input node keeps its variable index in left. The index must come from this
            // simplifier's aig_var, as aig_term returns null for an unknown one.
            r = aig_term(static_cast<int>(node->left));
        } else {
            // Both operands are edges that may be complemented, so an and of negations passes
            // through the branch above for each side first.
            auto l = cache.find(node->left), rr = cache.find(node->right);
            if (l == cache.end() || rr == cache.end()) {
                if (l == cache.end()) stack.push_back(node->left);
                if (rr == cache.end()) stack.push_back(node->right);
                continue;
            }
            r = mgr_->make_and(l->second, rr->second);
        }
        stack.pop_back();
        cache[f] = r;
    }
    return cache.find(e)->second;
}

std::string TermAigSimplifier::aig2str(unsigned long e) const
{
    std::ostringstream out;
    out << aig_->aig2str(e) << "\n";
    // Lists every atom numbered so far, not just those that occur in e.
    for (auto &v : var2term_) {
        out << v.first << " --> " << v.second->to_shallow_str() << "\n";
    }
    return out.str();
}

} // namespace trux
