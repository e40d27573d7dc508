// Pivot recycling over a binary view of the proof DAG.
#include "smt/dpll/proofsimplifier.h"

#include "smt/dpll/dpllproof.h"
#include "smt/utils/exception.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

namespace trux {
namespace proof {

using dpll::Lit;
using dpll::proof::BooleanResolutionChain;

namespace {

// One binary resolution on the positive literal v: neg holds not v, pos
// holds v. Leaves have no premises and point to their proof node.
struct Node {
    Proof *leaf = nullptr;
    Lit v = 0;
    int neg = -1, pos = -1;
    bool cut_neg = false, cut_pos = false;
};

std::set<Lit> clause_of(Proof *leaf)
{
    const dpll::Clause *c = nullptr;
    if (auto *h = dynamic_cast<dpll::proof::ClauseHyp *>(leaf))
        c = h->get_clause();
    else if (auto *l = dynamic_cast<dpll::proof::TheoryLemma *>(leaf))
        c = l->get_clause();
    if (!c)
        throw Exception("unknown proof node", false);
    return std::set<Lit>(c->begin(), c->end());
}

} // namespace

Proof *ProofSimplifier::simplify(Proof *root)
{
    if (!root || !dynamic_cast<BooleanResolutionChain *>(root))
        return share(root);
    // Binary form, children before parents.
    std::vector<Node> nodes;
    std::unordered_map<Proof *, int> index;
    std::vector<Proof *> stack{root};
    while (!stack.empty()) {
        Proof *p = stack.back();
        if (index.count(p)) {
            stack.pop_back();
            continue;
        }
        auto *ch = dynamic_cast<BooleanResolutionChain *>(p);
        if (!ch) {
            stack.pop_back();
            Node n;
            n.leaf = p;
            index[p] = static_cast<int>(nodes.size());
            nodes.push_back(n);
            continue;
        }
        bool ready = true;
        if (!index.count(ch->get_start())) {
            stack.push_back(ch->get_start());
            ready = false;
        }
        for (const auto &s : ch->get_steps()) {
            if (!index.count(s.second)) {
                stack.push_back(s.second);
                ready = false;
            }
        }
        if (!ready)
            continue;
        stack.pop_back();
        int cur = index[ch->get_start()];
        for (const auto &s : ch->get_steps()) {
            Node n;
            int q = index[s.second];
            if (!dpll::sign(s.first)) {
                n.v = s.first;
                n.neg = cur;
                n.pos = q;
            } else {
                n.v = dpll::neg(s.first);
                n.neg = q;
                n.pos = cur;
            }
            cur = static_cast<int>(nodes.size());
            nodes.push_back(n);
        }
        index[p] = cur;
    }
    int top = index[root];
    // Parents come after their premises in nodes, so the reverse order
    // visits every node after all its parents.
    std::vector<std::set<Lit>> safe(nodes.size());
    std::vector<char> reached(nodes.size(), 0);
    reached[top] = 1;
    bool changed = false;
    auto pass = [&](int child, const std::set<Lit> &s, Lit edge) {
        std::set<Lit> with(s);
        with.insert(edge);
        if (!reached[child]) {
            reached[child] = 1;
            safe[child] = with;
        } else {
            std::set<Lit> r;
            std::set_intersection(safe[child].begin(), safe[child].end(), with.begin(), with.end(),
                                  std::inserter(r, r.begin()));
            safe[child].swap(r);
        }
    };
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
        Node &n = nodes[i];
        if (!reached[i] || n.leaf)
            continue;
        const std::set<Lit> &s = safe[i];
        if (s.count(n.v)) {
            n.cut_neg = true;
            changed = true;
        } else if (s.count(dpll::neg(n.v))) {
            n.cut_pos = true;
            changed = true;
        }
        if (!n.cut_neg)
            pass(n.neg, s, dpll::neg(n.v));
        if (!n.cut_pos)
            pass(n.pos, s, n.v);
    }
    if (!changed)
        return share(root);
    // Rebuild, premises first; each live node gets a proof and its clause.
    std::vector<Proof *> rebuilt(nodes.size(), nullptr);
    std::vector<std::set<Lit>> clause(nodes.size());
    std::vector<uint64_t> size(nodes.size(), 0);
    std::vector<Proof *> made;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!reached[i])
            continue;
        Node &n = nodes[i];
        if (n.leaf) {
            rebuilt[i] = n.leaf;
            clause[i] = clause_of(n.leaf);
            size[i] = 1;
            continue;
        }
        int N = n.cut_neg ? -1 : n.neg, P = n.cut_pos ? -1 : n.pos;
        size[i] = 1 + (N >= 0 ? size[N] : 0) + (P >= 0 ? size[P] : 0);
        int take = -2;
        if (N < 0) {
            take = P;
        } else if (P < 0) {
            take = N;
        } else {
            bool a = clause[N].count(dpll::neg(n.v)) != 0, c = clause[P].count(n.v) != 0;
            if (a && c) {
                auto *ch = new BooleanResolutionChain(share(rebuilt[N]));
                ch->add_to_chain(n.v, share(rebuilt[P]));
                made.push_back(ch);
                rebuilt[i] = ch;
                std::set<Lit> u(clause[N]);
                u.insert(clause[P].begin(), clause[P].end());
                u.erase(n.v);
                u.erase(dpll::neg(n.v));
                clause[i].swap(u);
            } else if (c) {
                take = N;
            } else if (a) {
                take = P;
            } else {
                take = size[N] < size[P] ? N : P;
            }
        }
        if (take >= 0) {
            rebuilt[i] = rebuilt[take];
            clause[i] = clause[take];
        }
    }
    Proof *result = share(rebuilt[top]);
    for (size_t i = made.size(); i-- > 0;)
        release(made[i]);
    return result;
}

} // namespace proof
} // namespace trux
